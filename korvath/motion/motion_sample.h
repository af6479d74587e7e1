#pragma once

// What one control cycle of a planner produced.

#include <cstddef>
#include <cstdint>

#include <korvath/motion/axes.h>

namespace korvath {

// The commanded position of a cycle, every axis's velocity and acceleration as difference
// quotients over the cycle, the speed and acceleration over all nine axes, and where the sample
// belongs: its move and the program line the move came from.
struct MotionSample {
  double time = 0.0;  // s since the planner was reset
  AxisPosition position;
  AxisValues velocity{};
  AxisValues accel{};
  double pathSpeed = 0.0;
  double pathAccel = 0.0;
  std::uint64_t move = 0;      // the move's place in queuing order since the last reset, from 0
  std::size_t sourceLine = 0;  // 0 when the move came from no program
  bool dwell = false;          // held at the move's target by a dwell after it
  bool startsMove = false;     // the first sample of its move
};

}  // namespace korvath
