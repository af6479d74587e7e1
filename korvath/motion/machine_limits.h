#pragma once

// A machine's own limits, axis by axis, and the rule that bounds a move by the axis that reaches
// its limit first. Axes are named as part programs name them: X Y Z A B C U V W are axes 1 to 9,
// in that order, so B, C, U, V and W are the further axes 5 to 9. Linear axes are in millimetres,
// rotary axes in degrees; every limit is in its axis' own units.

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include <korvath/motion/axes.h>
#include <korvath/motion/defaults.h>

namespace korvath {

inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

struct AxisLimits {
  bool present = false;   // an axis the machine lacks bounds nothing, and must not move
  bool rotary = false;    // degrees; otherwise millimetres
  double velocity = kNoLimit;  // units/s
  double accel = kNoLimit;     // units/s²
  double jerk = kNoLimit;      // units/s³
  double travelMin = -kNoLimit;  // units; a rotary axis without ends keeps the infinities
  double travelMax = kNoLimit;
};

struct MachineLimits {
  std::array<AxisLimits, kAxisCount> axis{};
};

// "X" to "W" for axes 0 to 8, nullptr past them.
const char* MachineAxisName(std::size_t axis);
// The axis named "X" to "W" (capitals only), or kAxisCount for any other name.
std::size_t MachineAxisIndex(std::string_view name);

enum class AxisLimitKind : int { Velocity, Accel, Jerk };

double LimitOf(const AxisLimits& limits, AxisLimitKind kind);

// The largest path value, and the axis that sets it; kAxisCount and kNoLimit when no present axis
// moves.
struct AxisCap {
  double value = kNoLimit;
  std::size_t axis = kAxisCount;
};

// `rates` are a move's axis rates per unit of its path parameter (a straight move's displacement
// over its length), finite. The cap is min over present axes with rateᵢ ≠ 0 of limitᵢ / |rateᵢ|,
// rounded down where needed so that cap · |rateᵢ| never exceeds limitᵢ in doubles either. On a
// straight move every axis' velocity, acceleration and jerk is the path's times its rate, so the
// caps keep each axis within its own limits; a curved path's rates change along it.
AxisCap SlowestAxisCap(const MachineLimits& machine, const AxisValues& rates, AxisLimitKind kind);

// `path` with its feedrate, acceleration and jerk each lowered to the slowest axis' cap.
MotionLimits CapByAxes(const MotionLimits& path, const MachineLimits& machine, const AxisValues& rates);

enum class TravelCheck : int {
  Within,
  BelowMin,    // under the axis' lower end
  AboveMax,    // over its upper end
  AbsentAxis,  // an axis the machine lacks, away from 0
};

struct TravelVerdict {
  TravelCheck check = TravelCheck::Within;
  std::size_t axis = 0;  // the first axis at fault, in axis order
  double value = 0.0;    // its position
  double limit = 0.0;    // the end it passes; 0 for an absent axis

  bool ok() const { return check == TravelCheck::Within; }
};

// Whether a finite position lies within every present axis' travel, ends included, with every
// absent axis at 0.
TravelVerdict CheckTravel(const MachineLimits& machine, const AxisPosition& position);

// "Z -120 is below its travel's lower end -100", "B 15: the machine has no B axis"; empty when
// within.
std::string DescribeTravel(const TravelVerdict& verdict);

}  // namespace korvath
