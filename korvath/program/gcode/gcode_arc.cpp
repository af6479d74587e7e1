/*
 * Turns the numbers of a circular move into a centre, radii, a start angle, a signed sweep and a
 * chord count, and gives points along the result. BuildArc works in the two axes that AxesOf picks
 * and reports failure as a non-empty text, by which time the arc may be partly filled. PointOnArc
 * combines a finished arc with the start and end of its motion.
 */
#include <korvath/program/gcode/gcode_arc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace korvath {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kLongestChordAngle = std::numbers::pi / 2.0;

std::string Shown(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

// The centre of an arc by radius: on the perpendicular bisector of start and end, to the left of
// the way from start to end for a counterclockwise arc of at most half a turn; a negative radius
// (the larger arc) or a clockwise arc takes the other side.
std::string CentreFromRadius(const ArcInputs& in, double s1, double s2, double e1, double e2, double& c1, double& c2) {
  const double d1 = e1 - s1, d2 = e2 - s2;
  const double chord = std::hypot(d1, d2);
  if (chord == 0.0)
    return "an arc by R needs an end that differs from its start in the plane; a full circle takes I J K";
  const double r = std::abs(in.radius);
  const double half = chord / 2.0;
  if (r < half - in.radiusTolerance)
    return "R " + Shown(r) + " is too small for the arc: its end is " + Shown(chord) + " away from its start";
  // A radius short of half the chord by no more than the tolerance gets this far; its rise is 0
  // and the centre is the midpoint. Chord 6 with R 5 gives √(2·8) = 4.
  const double rise = r > half ? std::sqrt((r - half) * (r + half)) : 0.0;
  // From (0, 0) to (6, 0) counterclockwise, R 5 puts the centre at (3, 4) and R -5 at (3, -4);
  // clockwise swaps the two.
  const double side = (in.clockwise ? -1.0 : 1.0) * (in.radius > 0.0 ? 1.0 : -1.0);
  c1 = s1 + d1 / 2.0 - side * rise * d2 / chord;
  c2 = s2 + d2 / 2.0 + side * rise * d1 / chord;
  return {};
}

}  // namespace

// The pairs follow cyclic axis order, so a positive sweep is a right-handed turn about the
// remaining axis; {0, 2} for ZX would reverse its arcs.
PlaneAxes AxesOf(GcodePlane plane) {
  switch (plane) {
    case GcodePlane::ZX:
      return {2, 0, 1};
    case GcodePlane::YZ:
      return {1, 2, 0};
    case GcodePlane::XY:
      break;
  }
  return {0, 1, 2};
}

double ChordsFor(double sweep, double radius, double tolerance) {
  double step = kLongestChordAngle;
  // Solves radius·(1 − cos(step/2)) = tolerance for the step. Radius 10 and tolerance 0.001 give
  // about 0.0283 rad, so 223 chords for a full turn. Tolerance 0 gives infinity, which BuildArc
  // can still compare with its limit because the count is a double.
  if (tolerance < radius) step = std::min(step, 2.0 * std::acos(1.0 - tolerance / radius));
  return std::max(1.0, std::ceil(std::abs(sweep) / step));
}

std::string BuildArc(const ArcInputs& in, ProgramArc& arc) {
  const PlaneAxes axes = AxesOf(in.plane);
  const double s1 = in.start[axes.first], s2 = in.start[axes.second];
  const double e1 = in.end[axes.first], e2 = in.end[axes.second];
  arc.plane = in.plane;
  arc.centreFirst = in.centreFirst;
  arc.centreSecond = in.centreSecond;
  if (in.byRadius) {
    if (std::string error = CentreFromRadius(in, s1, s2, e1, e2, arc.centreFirst, arc.centreSecond); !error.empty())
      return error;
  }
  arc.startRadius = std::hypot(s1 - arc.centreFirst, s2 - arc.centreSecond);
  arc.endRadius = std::hypot(e1 - arc.centreFirst, e2 - arc.centreSecond);
  // NaN would slip through the comparisons below, so it has to stop here along with overflow.
  if (!std::isfinite(arc.startRadius) || !std::isfinite(arc.endRadius)) return "the arc is too large to compute";
  if (arc.startRadius == 0.0) return "the arc's centre is its start point";
  if (arc.endRadius == 0.0) return "the arc's centre is its end point";
  const double off = std::abs(arc.endRadius - arc.startRadius);
  // At the default tolerance the share takes over above radius 10: radius 50 allows 0.005 mm.
  const double allowed = std::max(in.radiusTolerance, kRelativeRadiusTolerance * arc.startRadius);
  if (!in.byRadius && off > allowed)
    return "the arc's end is not on its circle: it lies " + Shown(off) + " mm off the radius " +
           Shown(arc.startRadius) + " mm (at most " + Shown(allowed) + " mm allowed)";

  arc.startAngle = std::atan2(s2 - arc.centreSecond, s1 - arc.centreFirst);
  const double endAngle = std::atan2(e2 - arc.centreSecond, e1 - arc.centreFirst);
  double sweep = endAngle - arc.startAngle;
  // An end at the start makes a full turn; else the sweep runs the way of the arc, short of a turn.
  const bool closed = s1 == e1 && s2 == e2;
  if (in.clockwise) {
    while (sweep >= 0.0) sweep -= kTurn;
    if (closed) sweep = -kTurn;
  } else {
    while (sweep <= 0.0) sweep += kTurn;
    if (closed) sweep = kTurn;
  }
  // The subtraction is unsigned, so turns must be at least 1.
  sweep += (in.clockwise ? -kTurn : kTurn) * static_cast<double>(in.turns - 1);
  arc.sweep = sweep;

  const double chords = ChordsFor(sweep, std::max(arc.startRadius, arc.endRadius), in.chordTolerance);
  if (chords > kMaxChordsPerArc)
    return "the arc needs " + Shown(chords) + " chords at an arc tolerance of " + Shown(in.chordTolerance) +
           " mm, more than " + Shown(kMaxChordsPerArc) + "; allow a larger arc tolerance";
  arc.chords = static_cast<std::size_t>(chords);
  return {};
}

AxisPosition PointOnArc(const ProgramMotion& motion, double fraction) {
  if (fraction >= 1.0) return motion.end;
  const ProgramArc& arc = motion.arc;
  AxisPosition point;
  // Every axis moves linearly first, which carries the axes outside the plane; the plane's two are
  // then overwritten.
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    point[axis] = motion.start[axis] + (motion.end[axis] - motion.start[axis]) * fraction;
  const PlaneAxes axes = AxesOf(arc.plane);
  const double angle = arc.startAngle + arc.sweep * fraction;
  // Blending the radii spreads a small mismatch along the arc instead of leaving a jump at its
  // end.
  const double radius = arc.startRadius + (arc.endRadius - arc.startRadius) * fraction;
  point[axes.first] = arc.centreFirst + radius * std::cos(angle);
  point[axes.second] = arc.centreSecond + radius * std::sin(angle);
  return point;
}

}  // namespace korvath
