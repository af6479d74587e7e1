#pragma once

// The limits the planner's tests run under, the test bench's defaults, and the short way to write a
// target.

#include <korvath/motion/axes.h>

namespace korvath::testing {

inline constexpr double kFeed = 200.0;   // units/s
inline constexpr double kAccel = 400.0;  // units/s²
inline constexpr double kJerk = 1000.0;  // units/s³
inline constexpr double kCycle = 0.001;  // s

// A target on the first five axes; the others stay at 0.
inline AxisPosition At(double x, double y = 0, double z = 0, double a = 0, double b = 0) {
  return AxisPosition{{x, y, z, a, b}};
}

}  // namespace korvath::testing
