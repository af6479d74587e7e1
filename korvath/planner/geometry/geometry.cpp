#include <korvath/planner/geometry/geometry.h>

#include <cmath>
#include <limits>

namespace korvath {

void Normalize(Vector3& v) {
  if (Length(v) == 0.0) return;
  // The divisor is taken again from squares rounded to double; should those underflow to zero
  // while the first length did not, the vector saturates instead of dividing by zero.
  const double divisor = Length(v);
  if (divisor == 0.0) {
    const double huge = std::numeric_limits<double>::max();
    v = {huge, huge, huge};
    return;
  }
  v = {v.x / divisor, v.y / divisor, v.z / divisor};
}

double AngleAt(const Vector3& vertex, const Vector3& p1, const Vector3& p2) {
  const double l1 = Length(vertex - p1);
  if (l1 == 0.0) return 0.0;
  const double l2 = Length(vertex - p2);
  if (l2 == 0.0) return 0.0;
  const double c = Dot(p1 - vertex, p2 - vertex) / (l2 * l1);
  if (c <= -1.0) return kPi;
  if (c >= 1.0) return 0.0;
  return std::acos(c);
}

double AxisDistance(const AxisPosition& a, const AxisPosition& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    const double d = b[i] - a[i];
    sum += d * d;
  }
  return LengthFromSquares(sum);
}

}  // namespace korvath
