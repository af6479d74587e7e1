/*
 * Carries out a Read: JobFor turns the dialog's inputs into a job, and RunReadCommand runs it with
 * a ReadSink that receives the start, each move and each sample. The start resets the graph and
 * sets up its curves, and samples then go to the plot, the motion analysis and, if wanted, the
 * path deviation. The sink writes the peak speed and the plotted flag straight into the outcome.
 * ViewOf settles which view is drawn, and the ranges, captions and plotted values all follow it.
 */
#include "app/read/read_command.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/program/program_plane.h"
#include "app/read/read_path_deviation.h"

namespace korvath {
namespace {

// A program's extent, widened a little; the square's fixed window otherwise.
QRectF PositionWindow(const ReadInputs& inputs) {
  if (!inputs.program) return QRectF(QPointF(kPositionMin, kPositionMin), QPointF(kPositionMax, kPositionMax));
  const QRectF b = BoundsInPlane(*inputs.program, inputs.plane);
  // The longer side sets the margin for both directions, so a straight program still gets a window
  // with some height: 100 by 0 becomes 110 by 10.
  const double margin = kProgramMargin * std::max(b.width(), b.height());
  return b.adjusted(-margin, -margin, margin, margin);
}

// Over time, a program shows all its axes' extent; the square its fixed window.
std::pair<double, double> PositionOverTimeRange(const ReadInputs& inputs) {
  if (!inputs.program) return {kPositionMin, kPositionMax};
  // Starting from 0 keeps the origin in the range. Targets between -20 and 80 give a margin of 5
  // and a range of -25 to 85.
  double low = 0.0, high = 0.0;
  for (const AxisPosition& t : ProgramTargets(*inputs.program))
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      low = std::min(low, t[axis]);
      high = std::max(high, t[axis]);
    }
  const double margin = kProgramMargin * (high - low);
  return {low - margin, high + margin};
}

// The extra views name their quantity; the three keep their captions.
const char* VerticalCaptionOf(ReadView view) {
  switch (view) {
    case ReadView::kJerk: return "jerk";
    case ReadView::kPositionOverTime: return "position";
    default: return "vel";
  }
}

// For a program this runs twice: at the start with the planned time, and after the run with the
// time of the last sample.
void SetRanges(GraphControl& graph, const ReadInputs& inputs, double totalTime) {
  switch (ViewOf(inputs)) {
    case ReadView::kVelocity:
      graph.SetAxisRanges(0.0, totalTime, kVelocityFloor, kHeadroom * inputs.feedrate);
      break;
    case ReadView::kAccel:
      graph.SetAxisRanges(0.0, totalTime, -kHeadroom * inputs.accel, kHeadroom * inputs.accel);
      break;
    case ReadView::kJerk:
      graph.SetAxisRanges(0.0, totalTime, -kHeadroom * inputs.jerk, kHeadroom * inputs.jerk);
      break;
    case ReadView::kPositionOverTime: {
      const auto [low, high] = PositionOverTimeRange(inputs);
      graph.SetAxisRanges(0.0, totalTime, low, high);
      break;
    }
    case ReadView::kPosition: {
      const QRectF window = PositionWindow(inputs);
      // The window's top is its smallest value, so it goes in as the lower limit.
      graph.SetAxisRanges(window.left(), window.right(), window.top(), window.bottom());
      break;
    }
  }
}

void SetUpGraph(GraphControl& graph, const ReadInputs& inputs, const FurtherAxes& further, double totalTime) {
  graph.ResetPlot();
  graph.SetVerticalCaption(VerticalCaptionOf(ViewOf(inputs)));
  graph.SetHorizontalCaption("Time");
  SetRanges(graph, inputs, totalTime);
  const int curves = kCurveCount + static_cast<int>(further.count);
  // Appends one curve fewer than the loop below colours, since curve 0 is taken to exist after the
  // reset.
  for (int k = 1; k < curves; ++k) graph.AppendCurve();
  for (int k = 0; k < curves; ++k) {
    graph.ActiveCurve(static_cast<std::int16_t>(k));
    // The further axes' tables start at B, hence the offset: axis 5, which is C, takes colour 1.
    graph.CurveColour(k < kCurveCount ? kCurveColours[k] : kFurtherAxisColours[further.axis[k - kCurveCount] - kFirstFurtherAxis]);
  }
}

// The Read's sink: sets the graph up once the run is accepted, plots each sample and hands it, with
// each move's record, to the motion report.
struct ReadSink {
  // The references point into RunReadCommand's locals and arguments, so the sink must not outlive
  // that call.
  GraphControl& graph;
  const ReadInputs& inputs;
  MotionAnalysis& analysis;
  double& peakPathSpeed;
  bool& plotted;
  ReadPathDeviation* deviation = nullptr;  // when measured
  FurtherAxes further{};
  MotionSample previous{};  // at rest before the first sample
  double lastTime = 0.0;

  void operator()(const JobStart& start) {
    SetUpGraph(graph, inputs, further, start.plannedTime);
    // Set only here, so a job that never starts leaves it false and RunReadCommand knows the old
    // plot still stands.
    plotted = true;
  }
  void operator()(const MovePlan& move) { analysis(move); }
  void operator()(const MotionSample& sample);
};

// The five curves' values, then each further axis's from `axes` (one value per axis), at `t`.
void PlotValues(GraphControl& graph, double t, const double (&values)[kCurveCount], const AxisValues& axes,
                const FurtherAxes& further, bool absolute) {
  double all[kCurveCount + kFurtherAxisCount];
  std::copy(std::begin(values), std::end(values), all);
  for (std::size_t i = 0; i < further.count; ++i) {
    // Only the further axes get their sign removed here; a caller that wants magnitudes passes the
    // five values already made positive.
    const double v = axes[further.axis[i]];
    all[kCurveCount + i] = absolute ? std::fabs(v) : v;
  }
  graph.AddPoints(t, all, static_cast<std::int16_t>(kCurveCount + further.count));
}

// Curve order: X, Y, path, Z, A, then the further axes moved. Over time the path has no position of
// its own: its curve stays empty.
void PlotSample(GraphControl& graph, const ReadInputs& inputs, const FurtherAxes& further, const MotionSample& s,
                const MotionSample& previous) {
  switch (ViewOf(inputs)) {
    case ReadView::kVelocity:
      return PlotValues(graph, s.time,
                        {std::fabs(s.velocity[0]), std::fabs(s.velocity[1]), std::fabs(s.pathSpeed),
                         std::fabs(s.velocity[2]), std::fabs(s.velocity[3])},
                        s.velocity, further, true);
    case ReadView::kAccel:
      return PlotValues(graph, s.time, {s.accel[0], s.accel[1], s.pathAccel, s.accel[2], s.accel[3]}, s.accel, further,
                        false);
    case ReadView::kJerk: {
      // Jerk is worked out from two neighbouring samples, and the first one is compared with a
      // sample at rest.
      const SampleJerk j = JerkOf(previous, s, kCycleTime);
      return PlotValues(graph, s.time, {j.axis[0], j.axis[1], j.path, j.axis[2], j.axis[3]}, j.axis, further, false);
    }
    case ReadView::kPositionOverTime:
      // Curve 2 is the path's and is skipped, so the curves after it sit one above their axis:
      // curve 3 plots axis 2 (Z) and curve 4 plots axis 3 (A).
      for (int k : {0, 1, 3, 4})
        graph.AddPoint(s.time, s.position[static_cast<std::size_t>(k < 2 ? k : k - 1)], static_cast<std::int16_t>(k));
      for (std::size_t i = 0; i < further.count; ++i)
        graph.AddPoint(s.time, s.position[further.axis[i]], static_cast<std::int16_t>(kCurveCount + i));
      return;
    case ReadView::kPosition:
      // Only a selected Position button draws the path; with none selected the plot stays empty.
      if (inputs.plotMode == kPositionView) {
        const PlaneAxes axes = AxesOf(inputs.plane);
        graph.AddPoint(s.position[axes.first], s.position[axes.second], 0);
      }
      return;
  }
}

void ReadSink::operator()(const MotionSample& sample) {
  peakPathSpeed = std::fmax(peakPathSpeed, std::fabs(sample.pathSpeed));
  lastTime = sample.time;
  PlotSample(graph, inputs, further, sample, previous);
  analysis(sample);
  if (deviation) (*deviation)(sample);
  // Must stay last: PlotSample needs the sample before this one for the jerk.
  previous = sample;
}

}  // namespace

PlannerChoice PlannerChoiceFor(const ReadInputs& inputs) {
  PlannerChoice choice;
  choice.kind = inputs.planner;
  choice.blend.blendLength = inputs.cv;
  choice.smooth.tolerance = inputs.tolerance;
  return choice;
}

// Builds one of three jobs: the closed tour through the waypoints, a moves file's targets, or a
// G-code program's moves opened on demand. The same job serves both the settings check and the
// run, so the two can't disagree.
Job JobFor(const ReadInputs& inputs) {
  Job job;
  job.request.limits = {inputs.feedrate, inputs.accel, inputs.jerk};
  job.planner = PlannerChoiceFor(inputs);
  job.mode = JobMode::Report;
  if (!inputs.program) {
    job.request.targets = ClosedTourTargets(inputs.waypoints);
    job.targetNoun = "Waypoint";
    return job;
  }
  // A program streams, and runs to its end however long; the user can stop it.
  job.window = kProgramWindow;
  // Lifts the sample bound, so a long program isn't cut short.
  job.request.maxSamples = std::numeric_limits<std::size_t>::max();
  job.targetNoun = "Move";
  if (inputs.program->moves.empty()) {
    job.source = JobSource::Targets;
    job.request.targets = inputs.program->targets;
    return job;
  }
  job.source = JobSource::Moves;
  // A planner that runs arcs gets them whole.
  job.openMoves = [program = inputs.program](bool curves) {
    return std::make_unique<MoveList>(curves ? program->wholeArcMoves : program->moves);
  };
  return job;
}

std::string CheckReadSettings(const ReadInputs& inputs) {
  const Job job = JobFor(inputs);
  return DescribeJobCheck(job, CheckJobSettings(job));
}

ReadOutcome RunReadCommand(MotionPlanner& planner, const ReadInputs& inputs, GraphControl& graph,
                           const RunProgress& progress) {
  ReadOutcome outcome;
  ReportSettings settings;
  settings.rowsKept = kReadReportRows;
  MotionAnalysis analysis(settings);
  // Declared before the sink, which keeps a plain pointer to it; it must stay in place until the
  // run is over.
  std::optional<ReadPathDeviation> deviation;
  if (inputs.measurePathDeviation) deviation.emplace(inputs);
  ReadSink sink{graph, inputs, analysis, outcome.peakPathSpeed, outcome.plotted, deviation ? &*deviation : nullptr,
                FurtherAxesOf(inputs)};
  JobControl control;
  control.every = kProgressSamples;
  if (progress) {
    const BenchProgram* program = inputs.program.get();
    // The total has the same unit as the place reported below: source lines for G-code, targets
    // for a moves file. For G-code it is the line of the last move, so comments after that line
    // don't hold the share below 1.
    const std::size_t length =
        !program ? 0 : program->moves.empty() ? program->targets.size() : program->moves.back().sourceLine;
    control.progress = [&progress, length](const JobPlace& place) {
      // A place without a source line counts moves instead; the index starts at 0, so move 4 of 10
      // reports 5 done and a share of 0.5.
      return progress({place.time, place.sourceLine != 0 ? place.sourceLine : place.move + 1, length});
    };
  }
  // A rejected job reaches no sink: the plot stays as it was.
  const JobOutcome ran = Run(planner, JobFor(inputs), sink, control);
  outcome.tour = ran.tour;
  outcome.cancelled = ran.cancelled;
  if (!outcome.plotted) return outcome;
  if (inputs.program) SetRanges(graph, inputs, sink.lastTime);  // the time is known now: up to the last sample
  // A cancelled run gets no report, though its deviation up to the stop is still returned below.
  if (!outcome.cancelled) outcome.report = analysis.Finish();
  if (deviation) outcome.pathDeviation = deviation->Largest();
  return outcome;
}

ReadView ViewOf(const ReadInputs& inputs) {
  // An extra view wins over the plot mode, which is looked at only when none is chosen.
  switch (inputs.extraView) {
    case ExtraView::kJerk: return ReadView::kJerk;
    case ExtraView::kPositionOverTime: return ReadView::kPositionOverTime;
    case ExtraView::kNone: break;
  }
  if (inputs.plotMode == kVelocityView) return ReadView::kVelocity;
  if (inputs.plotMode == kAccelView) return ReadView::kAccel;
  return ReadView::kPosition;
}

QStringList CurveNamesFor(ReadView view, const FurtherAxes& further) {
  if (view == ReadView::kPosition) return {"X-Y path"};
  // The order must match the values PlotSample sends, with the path third, between Y and Z.
  QStringList names{"X", "Y", "path", "Z", "A"};
  for (std::size_t i = 0; i < further.count; ++i) names << kFurtherAxisNames[further.axis[i] - kFirstFurtherAxis];
  return names;
}

FurtherAxes FurtherAxesOf(const ReadInputs& inputs) {
  FurtherAxes further;
  if (!inputs.program) return further;
  std::array<bool, kAxisCount> moved{};
  const auto mark = [&](const AxisPosition& target) {
    // A single target away from 0 is enough to mark an axis; one that stays at 0 throughout gets
    // no curve.
    for (std::size_t axis = kFirstFurtherAxis; axis < kAxisCount; ++axis)
      moved[axis] = moved[axis] || target[axis] != 0.0;
  };
  // A loaded program fills only one of these two lists, so walking both covers either kind.
  for (const ProgramMove& move : inputs.program->moves) mark(move.target);
  for (const AxisPosition& target : inputs.program->targets) mark(target);
  // Collects in axis order, whatever order the program moved them in: W first and B later still
  // gives axes 4 and 8, with a count of 2.
  for (std::size_t axis = kFirstFurtherAxis; axis < kAxisCount; ++axis)
    if (moved[axis]) further.axis[further.count++] = axis;
  return further;
}

}  // namespace korvath
