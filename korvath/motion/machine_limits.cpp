/*
 * Turns a machine's per-axis limits into limits along a path, and checks positions against each
 * axis's travel. CapByAxes runs SlowestAxisCap once for each kind of limit, and that divides each
 * moving axis's limit by its rate and keeps the smallest quotient. CheckTravel stops at the first
 * fault and returns a verdict, which DescribeTravel puts into words. No state is kept between
 * calls.
 */
#include <korvath/motion/machine_limits.h>

#include <algorithm>
#include <cmath>

#include <korvath/motion/message_number.h>

namespace korvath {
namespace {

constexpr const char* kAxisNames[kAxisCount] = {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"};

// limit / rate, one step down when the product rounds above the limit. The quotient is within half
// an ulp of the true one, so a single step lands at or below it.
double KeptQuotient(double limit, double rate) {
  // A limit of 250 at rate 0.5 gives 500, kept because 500 * 0.5 does not exceed 250. An infinite
  // limit stays infinite.
  const double cap = limit / rate;
  return cap * rate > limit ? std::nextafter(cap, 0.0) : cap;
}

}  // namespace

const char* MachineAxisName(std::size_t axis) { return axis < kAxisCount ? kAxisNames[axis] : nullptr; }

std::size_t MachineAxisIndex(std::string_view name) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (name == kAxisNames[axis]) return axis;
  return kAxisCount;
}

double LimitOf(const AxisLimits& limits, AxisLimitKind kind) {
  switch (kind) {
    case AxisLimitKind::Velocity:
      return limits.velocity;
    case AxisLimitKind::Accel:
      return limits.accel;
    case AxisLimitKind::Jerk:
      return limits.jerk;
  }
  // Reached only by a value outside the enumerators; infinity then bounds nothing.
  return kNoLimit;
}

AxisCap SlowestAxisCap(const MachineLimits& machine, const AxisValues& rates, AxisLimitKind kind) {
  AxisCap cap;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    const AxisLimits& limits = machine.axis[axis];
    const double rate = std::fabs(rates[axis]);
    // A zero rate must not reach the division; the negated test skips a NaN as well.
    if (!limits.present || !(rate > 0.0)) continue;
    const double value = KeptQuotient(LimitOf(limits, kind), rate);
    // With limits 250 on X and 100 on Z at rates 0.6 and 0.8, the quotients are about 417 and 125,
    // so Z sets the cap. The strict comparison leaves a tie with the earlier axis, and an infinite
    // quotient never names an axis.
    if (value < cap.value) cap = {value, axis};
  }
  return cap;
}

MotionLimits CapByAxes(const MotionLimits& path, const MachineLimits& machine, const AxisValues& rates) {
  // An infinite cap leaves the path's own value in place.
  return {std::min(path.feedrate, SlowestAxisCap(machine, rates, AxisLimitKind::Velocity).value),
          std::min(path.accel, SlowestAxisCap(machine, rates, AxisLimitKind::Accel).value),
          std::min(path.jerk, SlowestAxisCap(machine, rates, AxisLimitKind::Jerk).value)};
}

TravelVerdict CheckTravel(const MachineLimits& machine, const AxisPosition& position) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    const AxisLimits& limits = machine.axis[axis];
    const double value = position[axis];
    if (!limits.present) {
      // Negative zero compares equal to 0.0 and passes.
      if (value != 0.0) return {TravelCheck::AbsentAxis, axis, value, 0.0};
    } else if (value < limits.travelMin) {
      return {TravelCheck::BelowMin, axis, value, limits.travelMin};
    } else if (value > limits.travelMax) {
      return {TravelCheck::AboveMax, axis, value, limits.travelMax};
    }
  }
  return {};
}

std::string DescribeTravel(const TravelVerdict& verdict) {
  const char* found = MachineAxisName(verdict.axis);
  // Past the named axes the number is one-based: index 9 reads "axis 10".
  const std::string name = found ? found : "axis " + std::to_string(verdict.axis + 1);
  const std::string at = name + " " + ExactNumber(verdict.value);
  switch (verdict.check) {
    case TravelCheck::Within:
      return {};
    case TravelCheck::BelowMin:
      return at + " is below its travel's lower end " + ExactNumber(verdict.limit);
    case TravelCheck::AboveMax:
      return at + " is above its travel's upper end " + ExactNumber(verdict.limit);
    case TravelCheck::AbsentAxis:
      return at + ": the machine has no " + name + " axis";
  }
  return {};
}

}  // namespace korvath
