/*
 * Checks, words and builds the planner that a choice names. The choice carries settings for both
 * kinds, but only the chosen kind's are looked at, so a bad blend length does not matter to a
 * smooth planner. MakePlanner passes the settings on unchecked, so CheckPlanner has to come first.
 */
#include <korvath/tour/planner_choice.h>

#include <korvath/tour/tour.h>

namespace korvath {

PlannerCheck CheckPlanner(const PlannerChoice& choice) {
  if (choice.kind == PlannerKind::Smooth) {
    switch (CheckSmoothSettings(choice.smooth)) {
      case SmoothSettingsCheck::Ok:
        return PlannerCheck::Ok;
      case SmoothSettingsCheck::BadTolerance:
        return PlannerCheck::BadTolerance;
      case SmoothSettingsCheck::BadCycleTime:
        return PlannerCheck::BadCycleTime;
    }
    // Only a value without a case above gets here and it counts as Ok, so a new
    // SmoothSettingsCheck rule needs its own case or its setting would pass.
    return PlannerCheck::Ok;
  }
  switch (CheckBlendSettings(choice.blend)) {
    case BlendSettingsCheck::Ok:
      return PlannerCheck::Ok;
    case BlendSettingsCheck::BadBlendLength:
      return PlannerCheck::BadBlendLength;
    case BlendSettingsCheck::BadCycleTime:
      return PlannerCheck::BadCycleTime;
  }
  return PlannerCheck::Ok;
}

std::string DescribePlannerCheck(const PlannerChoice& choice, PlannerCheck check) {
  switch (check) {
    case PlannerCheck::Ok:
      return {};
    case PlannerCheck::BadBlendLength:
      return "CV must be a finite number, 0 or more (it is " + MessageNumber(choice.blend.blendLength) + ").";
    case PlannerCheck::BadTolerance:
      return "Tolerance must be a finite number greater than 0 (it is " + MessageNumber(choice.smooth.tolerance) + ").";
    case PlannerCheck::BadCycleTime:
      // Both kinds have a cycle time, so the kind picks the number to quote, matching the one
      // CheckPlanner looked at.
      return "The cycle time must be a finite number greater than 0 (it is " +
             MessageNumber(choice.kind == PlannerKind::Smooth ? choice.smooth.cycleTime : choice.blend.cycleTime) +
             ").";
  }
  return {};
}

std::string CheckPlannerChoice(const PlannerChoice& choice) {
  return DescribePlannerCheck(choice, CheckPlanner(choice));
}

std::unique_ptr<MotionPlanner> MakePlanner(const PlannerChoice& choice) {
  if (choice.kind == PlannerKind::Smooth) return std::make_unique<SmoothPlanner>(choice.smooth);
  return std::make_unique<BlendPlanner>(choice.blend);
}

}  // namespace korvath
