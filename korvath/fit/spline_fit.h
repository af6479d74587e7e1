#pragma once

// One run of programmed points fitted by a cubic B-spline: least squares over the points with a
// small penalty on the curve's third derivative, so that it follows the shape and not the
// program's rounding, and knots added where it strays until every point and every line between
// them lies within the fit's share of the tolerance. The curve is parametrised by chord length
// (mm along the polyline), so that a run continued from another's end can take over its first
// and second derivative as they are.

#include <cstddef>
#include <span>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_path.h>

namespace korvath {

struct FitSettings {
  // mm, the path tolerance of moves that carry none (G64 P); the smooth planner's own default.
  double tolerance = 0.01;
  // Of the tolerance, what the fit may use. The rest is the planner's: it rounds the joins at a
  // run's ends within the tolerance, measured from the curve it joins, so the two deviations can
  // add up there; half each keeps the path within the tolerance of the program.
  double share = 0.5;
  // mm: a longer line is meant as a line, not a piece of a curve (chords that long lie within
  // 0.005 mm of a curve only where its radius is 100 mm or more), and ends a run.
  double longestLine = 2.0;
  // rad: a turn sharper than this between two pieces is a corner, however short the pieces.
  double cornerAngle = 0.35;  // 20°
  // Moves in one curve at most; a longer run goes on in the next curve, joined with equal first and
  // second derivative, so that memory stays bounded.
  std::size_t maxRun = 2000;
  // Programmed points per knot span to start with; knots are added where the fit strays.
  std::size_t pointsPerSpan = 16;
  // Point spacings: wiggles shorter than about 2π times this many are damped by a penalty on the
  // curve's third derivative, which its curvature changes with.
  double smoothing = 0.5;
  std::size_t maxRounds = 12;  // of adding knots before a run counts as not fitting
};

// Where a curve must start when it continues another: the end of that one, and its first and
// second derivative by chord length.
struct FitStart {
  Vector3 point, first, second;
};

struct FitResult {
  bool held = false;       // every point and line within the share of the tolerance
  SplinePath path;         // control points and knots; set when held
  double deviation = 0.0;  // mm, the largest distance found either way
  std::size_t rounds = 0;  // solves it took
};

// Fits `points` (the run's start, then every move's target; at least 2, no two equal in a row)
// within `allowed` mm. The curve starts and ends on the first and last point exactly; with
// `start`, it also starts with its derivatives.
FitResult FitPoints(std::span<const Vector3> points, double allowed, const FitSettings& settings,
                    const FitStart* start = nullptr);

// A point of a curve (SplinePoint's) and its first and second derivative by its parameter.
struct CurvePoint {
  Vector3 point, first, second;
};

// Evaluates a clamped cubic B-spline at `u`, which is clamped to its knots' range.
CurvePoint EvaluateSpline(const SplinePath& path, double u);

// The derivatives at its end, as a curve continuing it must start.
FitStart EndOf(const SplinePath& path);

}  // namespace korvath
