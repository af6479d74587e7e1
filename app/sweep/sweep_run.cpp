#include "app/sweep/sweep_run.h"

#include <algorithm>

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

SweepPoint RunSweepPoint(const ReadInputs& base, SweptSetting setting, double value, const JobControl& control) {
  SweepPoint point;
  point.planner = base.planner;
  point.value = value;
  MotionAnalysis analysis;
  const JobOutcome outcome = Run(JobFor(WithSweptValue(base, setting, value)), analysis, control);
  if (!outcome.ok() || outcome.cancelled) {
    point.error = outcome.cancelled ? "Stopped before the end." : outcome.error();
    return point;
  }
  const MotionReport report = analysis.Finish();
  point.time = report.totals.totalTime;
  for (Quantity q : {Quantity::PathSpeed, Quantity::PathAccel, Quantity::PathJerk})
    point.worstShare = std::max(point.worstShare, report.limit(q).share());
  return point;
}

}  // namespace korvath
