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

SweepPoint RunSweepPoint(const ReadInputs& base, SweptSetting setting, double value) {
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
  TourOutcome outcome;
  if (inputs.program && planner->TakesCurves()) {
    CurveMoves moves(*inputs.program, request, inputs.tolerance);
    outcome = StreamTour(*planner, request, moves.Source(), kProgramWindow, analysis);
  } else if (inputs.program && !inputs.program->moves.empty()) {
    MoveList moves(inputs.program->moves);
    outcome = StreamTour(*planner, request, moves, kProgramWindow, analysis);
  } else {
    outcome = StreamTour(*planner, request, inputs.program ? kProgramWindow : 0, analysis);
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
