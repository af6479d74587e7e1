// The test bench's Read, from pressing the button to a drawn plot, on Qt's offscreen platform: the
// default tour and one of about a minute of motion, in each view; and a long part program opened
// and read in the dialog, with the longest time the dialog's event loop did not run.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/dialog/korvath_planner_dlg.h"
#include "app/graph/ntgraph_ctrl.h"
#include "app/read/read_command.h"
#include "app/render/render_views.h"
#include "tests/support/cam_program.h"

namespace korvath {
namespace {

// The default square at a feedrate that makes it last about a minute.
constexpr double kMinuteTourFeedrate = 7.0;
// Lines of the generated raster that make 3.15 M samples at the dialog's limits; KORVATH_RASTER_LINES
// gives another length.
constexpr std::size_t kRasterLines = 17824;

void ReadToDrawnPlot(benchmark::State& state, int plotMode, double feedrate) {
  PlotView plot;
  ShowAsDialogGraph(plot);
  CNtgraphctrl1 graph;
  graph.Attach(&plot);
  ReadInputs inputs;
  inputs.plotMode = plotMode;
  inputs.feedrate = feedrate;
  BlendPlanner planner(PlannerChoiceFor(inputs).blend);

  ReadOutcome outcome;
  for (auto _ : state) {
    outcome = RunReadCommand(planner, inputs, graph);
    plot.CommitPoints();
    QPixmap drawn = plot.grab();
    benchmark::DoNotOptimize(drawn);
  }
  if (!outcome.tour.ok()) state.SkipWithError(outcome.tour.error.c_str());
  state.counters["motion_s"] = outcome.tour.totalTime;
  state.counters["samples"] = static_cast<double>(outcome.tour.samples);
}

// The longest stretch between two turns of the event loop: a timer of interval 0 fires on every
// turn, so a gap is time in which the dialog could not repaint or take a click.
class EventLoopGaps {
 public:
  EventLoopGaps() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
    timer_.start(0);
  }
  void Begin() {
    clock_.start();
    last_ = 0;
    longest_ = 0;
  }
  double EndMs() {
    Turn();
    return static_cast<double>(longest_) / 1e6;
  }

 private:
  void Turn() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// A generated CAM program of `lines` lines, written to a temporary file named from `stem`.
std::filesystem::path WriteCamProgramFile(const std::string& stem, std::size_t lines) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / (stem + std::to_string(lines) + ".ngc");
  std::ofstream out(path);
  testing::WriteCamProgram(out, lines);
  return path;
}

// A CAM-style part program of `lines` lines opened in the dialog ("Open Program…") and read in the
// velocity view to a drawn plot, at the dialog's limits. The longest event-loop gap is what a user
// feels as a freeze. At those limits the 1.2 mm raster of 100 000 lines needs about 17 700 s of
// motion, 17.7 million samples: the Read runs them all, each curve thinning what it stores past its
// budget, which is the heaviest plot the dialog draws. `korvath-tour --report --max-samples 100000000` on
// the same file is the yardstick for its time.
void OpenAndReadProgram(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path path = WriteCamProgramFile("korvath-read-bench-", lines);
  CKorvathPlannerDlg dialog;
  std::string message;
  dialog.SetMessageFunction([&](QWidget*, const QString& text) { message = text.toStdString(); });
  dialog.show();
  QApplication::processEvents();

  EventLoopGaps gaps;
  double longestOpenMs = 0.0;
  double longestReadMs = 0.0;
  for (auto _ : state) {
    gaps.Begin();
    const bool opened = dialog.OpenProgram(QString::fromStdString(path.string()));
    longestOpenMs = std::max(longestOpenMs, gaps.EndMs());
    if (!opened) break;
    gaps.Begin();
    dialog.OnRead();
    QPixmap drawn = dialog.grab();
    benchmark::DoNotOptimize(drawn);
    longestReadMs = std::max(longestReadMs, gaps.EndMs());
  }
  std::filesystem::remove(path);
  state.SetLabel(message);
  state.counters["longest_gap_open_ms"] = longestOpenMs;
  state.counters["longest_gap_read_ms"] = longestReadMs;
}
BENCHMARK(OpenAndReadProgram)->ArgName("lines")->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A part program from a file, already open in the dialog, read in the velocity view to a drawn plot
// at the dialog's limits: the figure held against `korvath-tour --gcode FILE --report` on the same
// file. KORVATH_READ_PROGRAM names the file. `warm`: a Read before the timed ones, as a user's
// second Read finds the storage of the first.
void ReadProgramFile(benchmark::State& state, std::string path, bool warm) {
  CKorvathPlannerDlg dialog;
  std::string message;
  dialog.SetMessageFunction([&](QWidget*, const QString& text) { message = text.toStdString(); });
  dialog.show();
  QApplication::processEvents();
  if (!dialog.OpenProgram(QString::fromStdString(path))) {
    state.SkipWithError(("cannot open " + path + ": " + message).c_str());
    return;
  }
  if (warm) dialog.OnRead();
  for (auto _ : state) {
    dialog.OnRead();
    QPixmap drawn = dialog.grab();
    benchmark::DoNotOptimize(drawn);
  }
  if (!message.empty()) state.SkipWithError(message.c_str());
  if (dialog.LastReport()) {
    state.counters["motion_s"] = dialog.LastReport()->totals.totalTime;
    state.counters["samples"] = static_cast<double>(dialog.LastReport()->totals.samples);
  }
}

// Resident memory of this process, in MB.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0.0, resident = 0.0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The generated finishing raster of 17 824 lines, 3 151 750 samples at the dialog's limits (the
// heaviest program a user was seen to tune on), read in one view: a first Read in a new dialog, then
// Reads again in the same view, each keeping the one before as its ghost. The memory is the
// process's after opening, after the first Read and after five (KORVATH_READS gives another count),
// the figure that must not grow with Reads. `korvath-tour --gcode FILE --report` and the velocity
// view are the yardsticks; each view must stay within twice the velocity view.
void ReadRasterInView(benchmark::State& state, int plotMode, ExtraView extra, std::size_t lines) {
  const std::filesystem::path path = WriteCamProgramFile("korvath-read-bench-raster-", lines);
  CKorvathPlannerDlg dialog;
  std::string message;
  dialog.SetMessageFunction([&](QWidget*, const QString& text) { message = text.toStdString(); });
  dialog.show();
  QApplication::processEvents();
  const bool opened = dialog.OpenProgram(QString::fromStdString(path.string()));
  std::filesystem::remove(path);
  if (!opened) {
    state.SkipWithError(("cannot open the raster: " + message).c_str());
    return;
  }
  dialog.findChild<QAbstractButton*>(plotMode == kVelocityView ? "velocityView"
                                     : plotMode == kAccelView  ? "accelView"
                                                               : "positionView")
      ->click();
  if (extra != ExtraView::kNone) dialog.ChooseExtraView(extra);
  state.counters["resident_mb_open"] = ResidentMegabytes();
  QElapsedTimer first;
  first.start();
  dialog.OnRead();
  dialog.m_graph.View()->CommitPoints();
  QPixmap firstDrawn = dialog.grab();
  benchmark::DoNotOptimize(firstDrawn);
  state.counters["first_read_s"] = static_cast<double>(first.nsecsElapsed()) / 1e9;
  state.counters["resident_mb_after_1"] = ResidentMegabytes();
  int reads = 1;
  for (auto _ : state) {
    dialog.OnRead();
    dialog.m_graph.View()->CommitPoints();
    QPixmap drawn = dialog.grab();
    benchmark::DoNotOptimize(drawn);
    ++reads;
  }
  const int total = qEnvironmentVariableIsSet("KORVATH_READS") ? qEnvironmentVariableIntValue("KORVATH_READS") : 5;
  while (reads < total) {
    dialog.OnRead();
    ++reads;
  }
  QApplication::processEvents();
  state.counters["resident_mb_after_5"] = ResidentMegabytes();
  if (!message.empty()) state.SkipWithError(message.c_str());
  if (dialog.LastReport()) state.counters["samples"] = static_cast<double>(dialog.LastReport()->totals.samples);
}

void RegisterReadBenchmarks() {
  if (const QString program = qEnvironmentVariable("KORVATH_READ_PROGRAM"); !program.isEmpty())
    benchmark::RegisterBenchmark("ReadProgramFile", ReadProgramFile, program.toStdString(), true)
        ->Unit(benchmark::kMillisecond);
  // The first Read in a new dialog, as a user's first one: nothing of an earlier run to reuse.
  if (const QString program = qEnvironmentVariable("KORVATH_READ_PROGRAM"); !program.isEmpty())
    benchmark::RegisterBenchmark("ReadProgramFile/first", ReadProgramFile, program.toStdString(), false)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

  const struct {
    const char* name;
    int plotMode;
    ExtraView extra;
  } rasterViews[] = {{"Velocity", kVelocityView, ExtraView::kNone},
                     {"Accel", kAccelView, ExtraView::kNone},
                     {"Position", kPositionView, ExtraView::kNone},
                     {"Jerk", kVelocityView, ExtraView::kJerk},
                     {"PositionOverTime", kVelocityView, ExtraView::kPositionOverTime}};
  const int lines = qEnvironmentVariableIntValue("KORVATH_RASTER_LINES");
  for (const auto& view : rasterViews)
    benchmark::RegisterBenchmark((std::string("ReadRasterInView/") + view.name).c_str(), ReadRasterInView,
                                 view.plotMode, view.extra, lines >= 8 ? static_cast<std::size_t>(lines) : kRasterLines)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);

  const struct {
    const char* name;
    int plotMode;
  } views[] = {{"Velocity", kVelocityView}, {"Accel", kAccelView}, {"Position", kPositionView}};
  for (const auto& view : views) {
    benchmark::RegisterBenchmark((std::string("ReadToDrawnPlot/DefaultTour/") + view.name).c_str(), ReadToDrawnPlot,
                                 view.plotMode, ReadInputs{}.feedrate)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("ReadToDrawnPlot/MinuteTour/") + view.name).c_str(), ReadToDrawnPlot,
                                 view.plotMode, kMinuteTourFeedrate)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace korvath

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  korvath::RegisterReadBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
