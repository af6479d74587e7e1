#pragma once

// Which planner runs a tour, with its own settings: what the command line's and the bench's
// choice of planner makes.

#include <memory>
#include <string>

#include <korvath/motion/motion_planner.h>
#include <korvath/planner/blend_planner.h>
#include <korvath/smooth/smooth_planner.h>

namespace korvath {

enum class PlannerKind : int {
  Blend,   // straight lines, blended corners of a set length, the backward look-ahead
  Smooth,  // corners turned within a tolerance, every limit kept by construction
};

struct PlannerChoice {
  PlannerKind kind = PlannerKind::Blend;
  BlendSettings blend;
  SmoothSettings smooth;
};

inline PlannerChoice ChooseBlend(const BlendSettings& settings) {
  PlannerChoice choice;
  choice.blend = settings;
  return choice;
}
inline PlannerChoice ChooseSmooth(const SmoothSettings& settings) {
  PlannerChoice choice;
  choice.kind = PlannerKind::Smooth;
  choice.smooth = settings;
  return choice;
}

// Which of the chosen planner's settings breaks its rule.
enum class PlannerCheck : int { Ok, BadBlendLength, BadTolerance, BadCycleTime };
PlannerCheck CheckPlanner(const PlannerChoice& choice);
// The rule as a person reads it ("CV must be a finite number, 0 or more (it is -1)."); empty for Ok.
std::string DescribePlannerCheck(const PlannerChoice& choice, PlannerCheck check);

// Both: empty when the settings hold.
std::string CheckPlannerChoice(const PlannerChoice& choice);

// The chosen planner runs arcs and fitted curves as they are (MotionPlanner::TakesCurves).
inline bool TakesCurves(const PlannerChoice& choice) { return choice.kind == PlannerKind::Smooth; }

std::unique_ptr<MotionPlanner> MakePlanner(const PlannerChoice& choice);

}  // namespace korvath
