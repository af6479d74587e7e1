#pragma once

// The motion report's verdict on the limits, less what the rounding of its own quotients makes up.
// A sample's velocity, acceleration and jerk are the first, second and third differences of
// positions over the cycle, so a position's rounding comes back multiplied by up to 2ⁿ/Tⁿ: at
// 100 mm one ulp is 1.4e-14 mm, which a third difference over 1 ms turns into 1.1e-4 units/s³,
// above the report's 0.1 % of a jerk limit of 0.1. The excess the report finds is allowed that
// much, and no more. Also where a run must end: on its last target, within rounding.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <korvath/motion/message_number.h>
#include <korvath/analysis/motion_report.h>

namespace korvath::fuzzing {

// Rows the report keeps at first; a target measures a run again keeping every violation where it
// had more.
inline constexpr std::size_t kReportRows = 1000;

// How far off its exact value a computed position may lie, in ulps of its largest coordinate: a
// start plus an offset, each rounded, the offset carrying the rounding of where on its path it is.
inline constexpr double kPositionUlps = 2.0;

// A cycle that runs from one move into the next moves at both moves' speeds, and the report judges
// its average by the later move's feedrate. Where the feedrate drops, a planner that reaches the
// lower one exactly at the join reads above it on that cycle: such a sample, alone over the limit,
// is judged by the fastest feedrate of the moves the cycle ran on.
struct Crossing {
  double time = 0.0;      // s, of the sample
  double feedrate = 0.0;  // the fastest of the moves the cycle ran on
};

// Empty when every violation in `report` (made with kReportRows) lies within the rounding of the
// positions its quotients came from, a crossing's speed within the feedrate it ran at; else the
// violations as the report formats them, and why.
inline std::string LimitsBroken(const MotionReport& report, const std::vector<Crossing>& crossings = {}) {
  if (report.limitsHeld()) return {};
  if (report.totals.violations > report.violations.size())
    return "more violations than the report keeps:\n" + FormatViolations(report);
  const double cycle = report.settings.cycleTime;
  for (const Violation& v : report.violations) {
    double magnitude = 0.0;
    for (double x : v.worst.place.position.value) magnitude = std::max(magnitude, std::fabs(x));
    // Over the four samples a third difference spans, the coordinates change by far less than
    // themselves; twice the largest covers them.
    const double ulp = std::nextafter(2.0 * magnitude, std::numeric_limits<double>::infinity()) - 2.0 * magnitude;
    const int order = static_cast<int>(LimitOf(v.quantity)) + 1;
    // Every axis of the nine may err so; their norm is at most 3 times one.
    const double rounding = 3.0 * std::pow(2.0 / cycle, order) * kPositionUlps * ulp;
    double limit = v.limit;
    if (v.quantity == Quantity::PathSpeed && v.samples == 1)
      for (const Crossing& c : crossings)
        if (c.time == v.start) limit = std::max(limit, c.feedrate);
    if (!(v.worst.value <= limit * (1.0 + kLimitTolerance) + rounding))
      return "limits broken beyond the rounding of the report's quotients (" + std::string(QuantityName(v.quantity)) +
             " " + ExactNumber(v.worst.value) + " against " + ExactNumber(v.limit) + ", rounding " +
             ExactNumber(rounding) + "):\n" + FormatViolations(report);
  }
  return {};
}

// Rounding of a run's last sample against the target it is set to.
inline constexpr double kEndTolerance = 1e-9;

// Empty when the run's last position lies on its last target; else the axis and both numbers.
inline std::string EndsOffTarget(const AxisPosition& last, const AxisPosition& target) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (!(std::fabs(last[axis] - target[axis]) <= kEndTolerance * (1.0 + std::fabs(target[axis]))))
      return "the run ends off its last target on axis " + std::to_string(axis + 1) + ": " + ExactNumber(last[axis]) +
             " for " + ExactNumber(target[axis]);
  return {};
}

}  // namespace korvath::fuzzing
