#pragma once

// Nine-axis machine positions and three-dimensional vectors: the plain values every planner and
// every caller exchange. Nothing here allocates or fails.

#include <array>
#include <cmath>
#include <cstddef>

namespace korvath {

inline constexpr std::size_t kAxisCount = 9;  // X, Y, Z, A and five further axes
inline constexpr std::size_t kPathAxes = 3;   // X, Y, Z: the path; the rest are further axes

// One double per axis, for per-axis velocities and accelerations.
using AxisValues = std::array<double, kAxisCount>;

// A full machine position in user units; the first four axes are X, Y, Z and A.
struct AxisPosition {
  AxisValues value{};

  double& operator[](std::size_t axis) { return value[axis]; }
  double operator[](std::size_t axis) const { return value[axis]; }
  friend bool operator==(const AxisPosition&, const AxisPosition&) = default;
};

// A point, displacement or direction in X, Y, Z.
struct Vector3 {
  double x = 0.0, y = 0.0, z = 0.0;

  friend bool operator==(const Vector3&, const Vector3&) = default;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& v, double k) { return {v.x * k, v.y * k, v.z * k}; }
inline double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3 ToVector3(const AxisPosition& p) { return {p[0], p[1], p[2]}; }
inline Vector3 ToVector3(const Vector3& v) { return v; }
inline AxisPosition ToAxisPosition(const Vector3& v) { return {{v.x, v.y, v.z, 0, 0, 0, 0, 0, 0}}; }

inline constexpr double kPi = 3.141592653589793;

inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The one length rule of the planners: 0 for an exact zero sum of squares, else sqrt(|sum|).
inline double LengthFromSquares(double sumOfSquares) {
  return sumOfSquares == 0.0 ? 0.0 : std::sqrt(std::fabs(sumOfSquares));
}

inline double Length(const Vector3& v) { return LengthFromSquares(Dot(v, v)); }

// How far the further axes (A on) travel between two positions, by the same rule.
inline double FurtherAxesLength(const AxisPosition& from, const AxisPosition& to) {
  double squares = 0.0;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) squares += (to[axis] - from[axis]) * (to[axis] - from[axis]);
  return LengthFromSquares(squares);
}

// How a message names an axis: X, Y, Z, A, then "axis 5" to "axis 9".
const char* AxisLetter(std::size_t axis);  // "X", "Y", "Z", "A", or nullptr past A

}  // namespace korvath
