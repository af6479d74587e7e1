#pragma once

// The shape of a move between its start (where the move queued before it ends) and its target:
// a straight line unless it says otherwise. Arcs and fitted curves reach only a planner that runs
// them as they are (MotionPlanner::TakesCurves); a source hands every other planner chords.

#include <cstddef>
#include <memory>
#include <vector>

#include <korvath/motion/axes.h>

namespace korvath {

// A circular arc in a coordinate plane, or a helix along the axis normal to it. The radius goes
// evenly with the angle from the start's distance to the centre to the target's (programs round
// their end points), the normal axis and every further axis evenly from start to target.
struct ArcPath {
  std::size_t first = 0, second = 1, normal = 2;  // axis indices: the plane (X Y, Z X or Y Z) and its normal
  double centreFirst = 0.0, centreSecond = 0.0;   // the centre in the plane's axes
  // rad, whole turns included: positive turns from the first axis towards the second (G3 in the
  // XY plane), negative the other way.
  double sweep = 0.0;
};

// A cubic B-spline through X, Y, Z, clamped: its first control point is the start, its last the
// target. The further axes go evenly with the curve's length from start to target.
struct SplinePath {
  std::vector<double> knots;    // non-decreasing, four equal at each end; points.size() + 4 of them
  std::vector<Vector3> points;  // control points
  std::size_t firstLine = 0, lastLine = 0;  // the program lines of the short moves it replaces
  std::size_t moves = 0;                    // how many
};

// The spline's point at `t` on knot span `span` (knots[span] ≤ t ≤ knots[span + 1], from 3 to the
// last control point's index), by de Boor's algorithm: every point of a spline is taken this way.
Vector3 SplinePoint(const SplinePath& spline, std::size_t span, double t);

enum class PathShape : int { Line, Arc, Spline };

struct MovePath {
  PathShape shape = PathShape::Line;
  ArcPath arc;                                // for Arc
  std::shared_ptr<const SplinePath> spline;  // for Spline; shared, so that copying a request stays cheap

  bool IsLine() const { return shape == PathShape::Line; }
};

}  // namespace korvath
