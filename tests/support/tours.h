#pragma once

// Tours that several tests step: the dialog's square and a look-ahead cascade, and the short way to
// write a request.

#include <utility>
#include <vector>

#include <korvath/tour/tour.h>

#include "support/planner_defaults.h"

namespace korvath::testing {

inline TourRequest Request(std::vector<AxisPosition> targets, MotionLimits limits = {}, bool blending = true) {
  TourRequest request;
  request.limits = limits;
  request.targets = std::move(targets);
  request.blending = blending;
  return request;
}

// The dialog's default square, closed back to the origin.
inline std::vector<AxisPosition> Square() {
  return ClosedTourTargets({TourWaypoint{100, 0, 0, 0}, TourWaypoint{100, 100, 0, 0}, TourWaypoint{0, 100, 0, 0}});
}

// A run-up, then short collinear moves whose corners only maxSpeed limits, then a sharp reversal:
// the reversal's slow corner lowers the chain before it, one corner after another.
inline std::vector<AxisPosition> Cascade() {
  std::vector<AxisPosition> targets = {At(100)};
  for (int k = 1; k <= 8; ++k) targets.push_back(At(100 + 1.5 * k));
  targets.push_back(At(100, 1));
  return targets;
}

}  // namespace korvath::testing
