#pragma once

// Checks of a fitted curve made apart from the fitter's own: its distance from the programmed
// points and lines, measured on a much denser sampling, and its curvature as a planner sees it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <korvath/fit/curve_fit_source.h>
#include <korvath/fit/spline_fit.h>
#include <korvath/program/gcode/gcode_reader.h>

namespace korvath::fit_test {

inline double SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a, ap = p - a;
  const double squared = Dot(ab, ab);
  const double f = squared > 0.0 ? std::clamp(Dot(ap, ab) / squared, 0.0, 1.0) : 0.0;
  return Length(ap - ab * f);
}

struct Deviation {
  double pointsFromCurve = 0.0;  // mm, the largest distance of a programmed point from the curve
  double linesFromCurve = 0.0;   // mm, of a curve point from the programmed lines
};

// Samples the curve every 0.002 mm of its parameter at least and 32 times per piece between
// points, so that the chords between samples lie within about 1e-7 mm of it wherever its radius
// is above 0.005 mm; each distance is looked for within 1 mm of parameter of where it belongs.
inline Deviation MeasureDeviation(const SplinePath& curve, std::span<const Vector3> points) {
  std::vector<double> u(points.size(), 0.0);
  for (std::size_t k = 1; k < points.size(); ++k) u[k] = u[k - 1] + Length(points[k] - points[k - 1]);
  std::vector<double> su;
  std::vector<Vector3> sp;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const double length = u[k + 1] - u[k];
    const std::size_t n = std::max<std::size_t>(32, static_cast<std::size_t>(std::ceil(length / 0.002)));
    for (std::size_t j = 0; j < n; ++j) {
      const double at = u[k] + length * static_cast<double>(j) / static_cast<double>(n);
      su.push_back(at);
      sp.push_back(EvaluateSpline(curve, at).point);
    }
  }
  su.push_back(u.back());
  sp.push_back(EvaluateSpline(curve, u.back()).point);
  constexpr double kWindow = 1.0;
  Deviation d;
  std::size_t lo = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    while (lo + 1 < su.size() && su[lo + 1] < u[k] - kWindow) ++lo;
    double best = INFINITY;
    for (std::size_t j = lo; j + 1 < su.size() && su[j] <= u[k] + kWindow; ++j)
      best = std::min(best, SegmentDistance(points[k], sp[j], sp[j + 1]));
    if (k + 1 == points.size()) best = std::min(best, Length(points[k] - sp.back()));
    d.pointsFromCurve = std::max(d.pointsFromCurve, best);
  }
  std::size_t first = 0;
  for (std::size_t j = 0; j < su.size(); ++j) {
    while (first + 1 < u.size() && u[first + 1] < su[j] - kWindow) ++first;
    double best = INFINITY;
    for (std::size_t k = first; k + 1 < points.size() && u[k] <= su[j] + kWindow; ++k)
      best = std::min(best, SegmentDistance(sp[j], points[k], points[k + 1]));
    d.linesFromCurve = std::max(d.linesFromCurve, best);
  }
  return d;
}

struct Curvature {
  double least = INFINITY, most = 0.0;  // 1/mm
  double steepest = 0.0;                // 1/mm², the largest |dκ/ds| between neighbouring samples
};

inline Curvature MeasureCurvature(const SplinePath& curve, std::size_t perSpan = 64) {
  Curvature c;
  double lastKappa = 0.0;
  Vector3 lastPoint;
  bool first = true;
  for (std::size_t i = 3; i + 4 < curve.knots.size(); ++i) {
    const double a = curve.knots[i], b = curve.knots[i + 1];
    if (b <= a) continue;
    for (std::size_t j = 0; j <= perSpan; ++j) {
      const CurvePoint p = EvaluateSpline(curve, a + (b - a) * static_cast<double>(j) / static_cast<double>(perSpan));
      const double speed = Length(p.first);
      const double kappa = Length(Cross(p.first, p.second)) / (speed * speed * speed);
      c.least = std::min(c.least, kappa);
      c.most = std::max(c.most, kappa);
      if (!first) {
        const double ds = Length(p.point - lastPoint);
        if (ds > 0.0) c.steepest = std::max(c.steepest, std::abs(kappa - lastKappa) / ds);
      }
      first = false;
      lastKappa = kappa;
      lastPoint = p.point;
    }
  }
  return c;
}

inline std::string Fixture(const std::string& name) { return std::string(KORVATH_GCODE_FIXTURES) + "/" + name; }

// A fixture's moves as the reader hands them to a planner.
inline std::vector<ProgramMove> FixtureMoves(const std::string& name) {
  GcodeProgram program = ReadGcodeFile(Fixture(name));
  return program.moves;
}

// Everything a fit source hands out for `moves`.
inline std::vector<ProgramMove> FitAll(std::span<const ProgramMove> moves, const FitSettings& settings,
                                       FitStats* stats = nullptr) {
  MoveList list(moves);
  CurveFitSource source(list, settings);
  std::vector<ProgramMove> out;
  ProgramMove move;
  while (source.Next(move)) out.push_back(move);
  if (stats != nullptr) *stats = source.Stats();
  return out;
}

}  // namespace korvath::fit_test
