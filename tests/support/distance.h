#pragma once

// How far apart two machine positions are, for tests that check where motion ends without asking
// a planner.

#include <cmath>
#include <cstddef>

#include <korvath/motion/axes.h>

namespace korvath::testing {

// Over all nine axes.
inline double Distance(const AxisPosition& a, const AxisPosition& b) {
  double sum = 0.0;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) sum += (b[axis] - a[axis]) * (b[axis] - a[axis]);
  return std::sqrt(sum);
}

}  // namespace korvath::testing
