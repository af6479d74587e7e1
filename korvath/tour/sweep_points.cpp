#include <korvath/tour/sweep_points.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvath {
namespace {

// How many doubles lie between a and b, both finite and of the same sign.
double UlpsApart(double a, double b) {
  const double ulp = std::nextafter(std::fabs(a), INFINITY) - std::fabs(a);
  return std::fabs(a - b) / ulp;
}

// The double nearest `value` written with `digits` significant digits.
double Rounded(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return std::strtod(text, nullptr);
}

}  // namespace

double SnapToShortDecimal(double value) {
  if (!std::isfinite(value) || value == 0.0) return value;
  for (int digits = 1; digits <= kSnapDigits; ++digits) {
    const double decimal = Rounded(value, digits);
    if (UlpsApart(value, decimal) <= kSnapUlps) return decimal;
  }
  return value;
}

std::vector<double> SweepPoints(double from, double to, std::size_t count, bool logarithmic) {
  std::vector<double> values(count);
  const double steps = count > 1 ? static_cast<double>(count - 1) : 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / steps;
    values[i] = logarithmic ? SnapToShortDecimal(from * std::pow(to / from, t)) : from + (to - from) * t;
  }
  if (count > 0) values.front() = from;
  if (count > 1) values.back() = to;
  return values;
}

}  // namespace korvath
