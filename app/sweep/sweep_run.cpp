#include "app/sweep/sweep_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <korvath/analysis/motion_report.h>
#include <korvath/tour/sweep_points.h>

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
  return SweepPoints(from, to, count, logarithmic);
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
  ValueProgress(const SweepPointControl& control, std::size_t total) : control_(control), total_(total) {}
  void Planned(std::size_t place) { Tell(planned_ = place, stepped_); }
  void Stepped(const JobPlace& place) {
    if (total_ > 0) return Tell(std::max(planned_, Place(place)), stepped_ = Place(place));
    if (control_.progress && plannedTime_ > 0.0) control_.progress(std::min(1.0, place.time / plannedTime_));
  }
  void Started(const JobStart& start) { plannedTime_ = start.plannedTime; }

 private:
  static std::size_t Place(const JobPlace& place) { return place.sourceLine != 0 ? place.sourceLine : place.move + 1; }
  void Tell(std::size_t planned, std::size_t stepped) const {
    if (!control_.progress || total_ == 0) return;
    const double share = 0.5 * static_cast<double>(planned + stepped) / static_cast<double>(total_);
    control_.progress(std::min(1.0, share));
  }

  const SweepPointControl& control_;
  std::size_t total_;  // lines of a G-code program, moves of a moves file; 0 for the square
  std::size_t planned_ = 0;
  std::size_t stepped_ = 0;
  double plannedTime_ = 0.0;  // s, the square's, known before its first sample
};

// Runs out of moves once the sweep is cancelled, so that the run ends at once instead of planning
// the rest of the program, and tells the progress of every move it hands on.
class StoppableMoves final : public MoveSource {
 public:
  StoppableMoves(std::unique_ptr<MoveSource> moves, const SweepPointControl& control, ValueProgress& progress)
      : moves_(std::move(moves)), control_(control), progress_(progress) {}
  bool Next(ProgramMove& move) override {
    if (Cancelled(control_) || !moves_->Next(move)) return false;
    progress_.Planned(move.sourceLine != 0 ? move.sourceLine : ++pulled_);
    return true;
  }
  std::string Error() const override { return Cancelled(control_) ? "Cancelled." : moves_->Error(); }

 private:
  std::unique_ptr<MoveSource> moves_;
  const SweepPointControl& control_;
  ValueProgress& progress_;
  std::size_t pulled_ = 0;
};

// The motion report's sink, and the square's planned time for the progress.
struct SweepSink {
  MotionAnalysis& analysis;
  ValueProgress& progress;

  void operator()(const JobStart& start) { progress.Started(start); }
  void operator()(const MovePlan& move) { analysis(move); }
  void operator()(const MotionSample& sample) { analysis(sample); }
};

std::size_t ProgramLength(const ReadInputs& inputs) {
  if (!inputs.program) return 0;
  return inputs.program->moves.empty() ? inputs.program->targets.size() : inputs.program->moves.back().sourceLine;
}

}  // namespace

SweepPoint RunSweepPoint(const ReadInputs& base, SweptSetting setting, double value, const SweepPointControl& control) {
  SweepPoint point;
  point.planner = base.planner;
  point.value = value;
  const ReadInputs inputs = WithSweptValue(base, setting, value);
  ValueProgress progress(control, ProgramLength(inputs));
  Job job = JobFor(inputs);
  if (job.openMoves)
    job.openMoves = [open = std::move(job.openMoves), &control, &progress](bool curves) -> std::unique_ptr<MoveSource> {
      return std::make_unique<StoppableMoves>(open(curves), control, progress);
    };
  JobControl watch;
  watch.cancel = control.cancel;
  watch.every = kProgressSamples;
  watch.progress = [&progress](const JobPlace& place) {
    progress.Stepped(place);
    return true;
  };
  MotionAnalysis analysis;
  const JobOutcome outcome = Run(job, SweepSink{analysis, progress}, watch);
  if (outcome.cancelled || Cancelled(control)) {
    point.stopped = true;
    return point;
  }
  if (!outcome.ok()) {
    point.error = outcome.error();
    return point;
  }
  const MotionReport report = analysis.Finish();
  point.time = report.totals.totalTime;
  for (Quantity q : {Quantity::PathSpeed, Quantity::PathAccel, Quantity::PathJerk})
    point.worstShare = std::max(point.worstShare, report.limit(q).share());
  return point;
}

}  // namespace korvath
