#pragma once

// The defaults that the command line, the test bench and the examples share: the limits a run
// starts with, the cycle, the streaming window and the bench's square.

#include <array>
#include <cstddef>

namespace korvath {

inline constexpr double kCycleTime = 0.001;  // s, one sample per cycle

struct MotionLimits {
  double feedrate = 200.0;  // units/s
  double accel = 400.0;     // units/s²
  double jerk = 1000.0;     // units/s³
};

inline constexpr double kDefaultBlendLength = 10.0;  // units before and after every blended corner

// Moves kept queued behind the running one while a program streams through a planner: enough for
// a look-ahead to see well past any corner, bounded so memory stays flat for long programs.
inline constexpr std::size_t kDefaultWindow = 1000;

// A tour asking for more samples than this is refused: about 33 minutes of motion.
inline constexpr std::size_t kDefaultMaxSamples = 2'000'000;

// The default tour: X, Y, Z and A of three waypoints, visited from the origin and back to it; a
// 100 × 100 square in X and Y.
using TourWaypoint = std::array<double, 4>;
inline constexpr std::array<TourWaypoint, 3> kDefaultWaypoints = {{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}};

}  // namespace korvath
