/*
 * Evaluates a cubic B-spline at one parameter by repeated interpolation between four control
 * points.
 */
#include <korvath/motion/move_path.h>

namespace korvath {

Vector3 SplinePoint(const SplinePath& spline, std::size_t span, double t) {
  Vector3 d[4];
  for (std::size_t j = 0; j < 4; ++j) d[j] = spline.points[j + span - 3];
  // j runs downwards so that d[j - 1] still holds the previous round's value.
  for (std::size_t r = 1; r <= 3; ++r)
    for (std::size_t j = 3; j >= r; --j) {
      const double low = spline.knots[j + span - 3], high = spline.knots[j + 1 + span - r];
      const double alpha = high > low ? (t - low) / (high - low) : 0.0;
      d[j] = d[j - 1] * (1.0 - alpha) + d[j] * alpha;
    }
  return d[3];
}

}  // namespace korvath
