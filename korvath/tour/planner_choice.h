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

// The settings' rules as a person reads them ("CV must be a finite number, 0 or more (it is -1).");
// empty when they hold.
std::string CheckPlannerChoice(const PlannerChoice& choice);

std::unique_ptr<MotionPlanner> MakePlanner(const PlannerChoice& choice);

}  // namespace korvath
