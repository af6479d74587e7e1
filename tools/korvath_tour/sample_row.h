#pragma once

// A sample as the row of numbers that the CSV and the NumPy file hold, in the order of the CSV's
// header: time, then position, velocity and acceleration of every axis, then path speed and
// acceleration.

#include <array>
#include <cstddef>

#include <korvath/motion/motion_sample.h>

namespace korvath {

inline constexpr std::size_t kSampleColumns = 1 + 3 * kAxisCount + 2;

using SampleRow = std::array<double, kSampleColumns>;

inline SampleRow RowOf(const MotionSample& sample) {
  SampleRow row;
  auto* next = row.begin();
  *next++ = sample.time;
  for (double value : sample.position.value) *next++ = value;
  for (double value : sample.velocity) *next++ = value;
  for (double value : sample.accel) *next++ = value;
  *next++ = sample.pathSpeed;
  *next = sample.pathAccel;
  return row;
}

}  // namespace korvath
