// The test bench's Read, from pressing the button to a drawn plot, on Qt's offscreen platform: the
// default tour and one of about a minute of motion, in each view.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include "app/graph/ntgraph_ctrl.h"
#include "app/read/read_command.h"
#include "app/render/render_views.h"

namespace korvath {
namespace {

// The default square at a feedrate that makes it last about a minute.
constexpr double kMinuteTourFeedrate = 7.0;

void ReadToDrawnPlot(benchmark::State& state, int plotMode, double feedrate) {
  PlotView plot;
  ShowAsDialogGraph(plot);
  CNtgraphctrl1 graph;
  graph.Attach(&plot);
  TrajectoryPlanner planner;
  ReadInputs inputs;
  inputs.plotMode = plotMode;
  inputs.feedrate = feedrate;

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

void RegisterReadBenchmarks() {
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
