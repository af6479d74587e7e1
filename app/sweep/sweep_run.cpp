#include "app/sweep/sweep_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <korvath/analysis/motion_report.h>

namespace korvath {

const char* SweptSettingName(SweptSetting setting) {
  switch (setting) {
    case SweptSetting::Accel:
      return "Accel";
    case SweptSetting::Jerk:
      return "Jerk";
    case SweptSetting::Feedrate:
      return "Feedrate";
    case SweptSetting::Cv:
      return "CV";
    case SweptSetting::Tolerance:
      return "Tolerance";
  }
  return "?";
}

std::vector<PlannerKind> PlannersOf(SweptPlanners planners) {
  switch (planners) {
    case SweptPlanners::Blend:
      return {PlannerKind::Blend};
    case SweptPlanners::Smooth:
      return {PlannerKind::Smooth};
    case SweptPlanners::Both:
      break;
  }
  return {PlannerKind::Blend, PlannerKind::Smooth};
}

// With both planners the other one's line stays flat: a yardstick, not a mistake.
std::string CheckSweptSetting(SweptPlanners planners, SweptSetting setting) {
  if (setting == SweptSetting::Cv && planners == SweptPlanners::Smooth)
    return "CV is the blending planner's setting: choose Blend or Both.";
  if (setting == SweptSetting::Tolerance && planners == SweptPlanners::Blend)
    return "Tolerance is the smooth planner's setting: choose Smooth or Both.";
  return {};
}

std::vector<double> SweptValues(double from, double to, std::size_t count, bool logarithmic) {
  std::vector<double> values(count);
  const double steps = count > 1 ? static_cast<double>(count - 1) : 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / steps;
    values[i] = logarithmic ? from * std::pow(to / from, t) : from + (to - from) * t;
  }
  if (count > 1) values.back() = to;
  return values;
}

ReadInputs WithSweptValue(ReadInputs inputs, SweptSetting setting, double value) {
  switch (setting) {
    case SweptSetting::Accel:
      inputs.accel = value;
      break;
    case SweptSetting::Jerk:
      inputs.jerk = value;
      break;
    case SweptSetting::Feedrate:
      inputs.feedrate = value;
      break;
    case SweptSetting::Cv:
      inputs.cv = value;
      break;
    case SweptSetting::Tolerance:
      inputs.tolerance = value;
      break;
  }
  return inputs;
}

namespace {

bool Cancelled(const SweepPointControl& control) {
  return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

// How far a value's run has gone, told to the control. A program: half for the moves planned, half
// for the samples stepped, so that the share moves while the first window of moves is planned as
// well as while the last one steps out. The square, queued whole first: its time stepped.
class ValueProgress {
 public:
  ValueProgress(const SweepPointControl& control, const MotionPlanner& planner, std::size_t total)
      : control_(control), planner_(planner), total_(total) {}
  void Planned(std::size_t place) { Tell(planned_ = place, stepped_); }
  void Stepped(const MotionSample& sample) {
    if (total_ > 0) return Tell(planned_, stepped_ = sample.sourceLine != 0 ? sample.sourceLine : sample.move + 1);
    const double time = planner_.PlannedTime();
    if (control_.progress && time > 0.0) control_.progress(std::min(1.0, sample.time / time));
  }

 private:
  void Tell(std::size_t planned, std::size_t stepped) const {
    if (!control_.progress || total_ == 0) return;
    const double share = 0.5 * static_cast<double>(planned + stepped) / static_cast<double>(total_);
    control_.progress(std::min(1.0, share));
  }

  const SweepPointControl& control_;
  const MotionPlanner& planner_;
  std::size_t total_;  // lines of a G-code program, moves of a moves file; 0 for the square
  std::size_t planned_ = 0;
  std::size_t stepped_ = 0;
};

// Runs out of moves once the sweep is cancelled: the tour then ends at once with the reason, instead
// of planning the rest of the program.
class StoppableMoves final : public MoveSource {
 public:
  StoppableMoves(MoveSource& moves, const SweepPointControl& control, ValueProgress& progress)
      : moves_(moves), control_(control), progress_(progress) {}
  bool Next(ProgramMove& move) override {
    if (Cancelled(control_) || !moves_.Next(move)) return false;
    progress_.Planned(move.sourceLine != 0 ? move.sourceLine : ++pulled_);
    return true;
  }
  std::string Error() const override { return Cancelled(control_) ? std::string(kStoppedReason) : moves_.Error(); }

  static constexpr char kStoppedReason[] = "Cancelled.";

 private:
  MoveSource& moves_;
  const SweepPointControl& control_;
  ValueProgress& progress_;
  std::size_t pulled_ = 0;
};

// The motion report's sink, which looks at the control every kProgressSamples samples and takes no
// more once cancelled: the moves already queued step out quickly.
struct SweepSink {
  MotionAnalysis& analysis;
  const SweepPointControl& control;
  ValueProgress& progress;
  std::size_t count = 0;
  bool stopped = false;

  void operator()(const MovePlan& move) {
    if (!stopped) analysis(move);
  }
  void operator()(const MotionSample& sample) {
    if (stopped) return;
    if (++count % kProgressSamples == 0) {
      if (Cancelled(control)) {
        stopped = true;
        return;
      }
      progress.Stepped(sample);
    }
    analysis(sample);
  }
};

}  // namespace

SweepPoint RunSweepPoint(const ReadInputs& base, SweptSetting setting, double value, const SweepPointControl& control) {
  SweepPoint point;
  point.planner = base.planner;
  point.value = value;
  const ReadInputs inputs = WithSweptValue(base, setting, value);
  TourRequest request;
  request.limits = {inputs.feedrate, inputs.accel, inputs.jerk};
  request.targets = inputs.program ? inputs.program->targets : ClosedTourTargets(inputs.waypoints);
  if (inputs.program) request.maxSamples = std::numeric_limits<std::size_t>::max();
  const PlannerChoice choice = PlannerChoiceFor(inputs);
  if (const TourCheck check = CheckTourLimits(request.limits); !check.ok()) {
    point.error = DescribeTourCheck(check);
    return point;
  }
  if (point.error = CheckPlannerChoice(choice); !point.error.empty()) return point;
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(choice);
  MotionAnalysis analysis;
  const std::size_t programLength = !inputs.program                ? 0
                                    : inputs.program->moves.empty() ? inputs.program->targets.size()
                                                                    : inputs.program->moves.back().sourceLine;
  ValueProgress progress(control, *planner, programLength);
  SweepSink sink{analysis, control, progress};
  TourOutcome outcome;
  if (inputs.program && planner->TakesCurves()) {
    CurveMoves moves(*inputs.program, request, inputs.tolerance);
    StoppableMoves stoppable(moves.Source(), control, progress);
    outcome = StreamTour(*planner, request, stoppable, kProgramWindow, sink);
  } else if (inputs.program && !inputs.program->moves.empty()) {
    MoveList moves(inputs.program->moves);
    StoppableMoves stoppable(moves, control, progress);
    outcome = StreamTour(*planner, request, stoppable, kProgramWindow, sink);
  } else if (inputs.program) {
    // As StreamTour does with the request's targets: checked whole first, then streamed.
    if (StartTour(*planner, CheckTourInputs(request), outcome)) {
      TourTargetMoves targets(request);
      StoppableMoves stoppable(targets, control, progress);
      outcome = StreamTour(*planner, request, stoppable, kProgramWindow, sink);
    }
  } else {
    outcome = StreamTour(*planner, request, 0, sink);
  }
  if (sink.stopped || Cancelled(control)) {
    point.stopped = true;
    return point;
  }
  if (!outcome.ok()) {
    point.error = outcome.error;
    return point;
  }
  const MotionReport report = analysis.Finish();
  point.time = report.totals.totalTime;
  for (Quantity q : {Quantity::PathSpeed, Quantity::PathAccel, Quantity::PathJerk})
    point.worstShare = std::max(point.worstShare, report.limit(q).share());
  return point;
}

}  // namespace korvath
