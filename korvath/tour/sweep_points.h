#pragma once

// The values a sweep runs a job at: `count` of them from `from` to `to`, evenly apart or, on a log
// scale, in an even ratio. Both ends are exactly as given, and a point that lies on a short decimal
// (a decade, a power of two) is that decimal to the last bit, so that it prints as a person typed it
// and equals a single run given that number.

#include <cstddef>
#include <vector>

namespace korvath {

std::vector<double> SweepPoints(double from, double to, std::size_t count, bool logarithmic);

// `value`, or the double nearest the decimal of at most kSnapDigits significant digits that lies
// within kSnapUlps of it: pow's few ulps of error taken back off a point that should be round.
inline constexpr int kSnapDigits = 10;
inline constexpr int kSnapUlps = 4;
double SnapToShortDecimal(double value);

}  // namespace korvath
