#include <korvath/tour/planner_choice.h>

#include <korvath/tour/tour.h>

namespace korvath {

std::string CheckPlannerChoice(const PlannerChoice& choice) {
  if (choice.kind == PlannerKind::Smooth) {
    switch (CheckSmoothSettings(choice.smooth)) {
      case SmoothSettingsCheck::Ok:
        return {};
      case SmoothSettingsCheck::BadTolerance:
        return "Tolerance must be a finite number greater than 0 (it is " + MessageNumber(choice.smooth.tolerance) +
               ").";
      case SmoothSettingsCheck::BadCycleTime:
        return "The cycle time must be a finite number greater than 0 (it is " +
               MessageNumber(choice.smooth.cycleTime) + ").";
    }
    return {};
  }
  switch (CheckBlendSettings(choice.blend)) {
    case BlendSettingsCheck::Ok:
      return {};
    case BlendSettingsCheck::BadBlendLength:
      return "CV must be a finite number, 0 or more (it is " + MessageNumber(choice.blend.blendLength) + ").";
    case BlendSettingsCheck::BadCycleTime:
      return "The cycle time must be a finite number greater than 0 (it is " + MessageNumber(choice.blend.cycleTime) +
             ").";
  }
  return {};
}

std::unique_ptr<MotionPlanner> MakePlanner(const PlannerChoice& choice) {
  if (choice.kind == PlannerKind::Smooth) return std::make_unique<SmoothPlanner>(choice.smooth);
  return std::make_unique<BlendPlanner>(choice.blend);
}

}  // namespace korvath
