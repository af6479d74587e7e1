/*
 * Checks move and dwell requests and puts a refusal into words. CheckMove runs its tests in a
 * fixed order and returns at the first failure, so a verdict names one fault even when a request
 * has several. The target is found finite before the distance and the shape are computed from it.
 * DescribeVerdict reads the axis and value stored with the verdict, and the functions keep no
 * state between calls.
 */
#include <korvath/motion/move_request.h>

#include <korvath/motion/message_number.h>

#include <charconv>
#include <cmath>

namespace korvath {
namespace {

// The finite test is needed beside the sign test because infinity is greater than 0 too.
bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

// The sum of squares over all nine axes, as every distance is measured.
double SquaredDistance(const AxisPosition& a, const AxisPosition& b) {
  double sum = 0.0;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    const double d = b[axis] - a[axis];
    sum += d * d;
  }
  return sum;
}

// An arc needs a plane of distinct path axes, a finite centre off both ends and a sweep; a curve
// needs its control points and knots, and its ends on the move's.
bool ShapeRuns(const MovePath& path, const AxisPosition& from, const AxisPosition& to) {
  switch (path.shape) {
    case PathShape::Line:
      return true;
    case PathShape::Arc: {
      const ArcPath& arc = path.arc;
      if (arc.first >= kPathAxes || arc.second >= kPathAxes || arc.normal >= kPathAxes || arc.first == arc.second ||
          arc.first == arc.normal || arc.second == arc.normal)
        return false;
      if (!std::isfinite(arc.centreFirst) || !std::isfinite(arc.centreSecond) || !std::isfinite(arc.sweep) ||
          arc.sweep == 0.0)
        return false;
      // The two radii need not agree: with the centre at (3, 4), a start at (0, 0) gives 5 and a
      // target at (6, 8.1) gives about 5.08, which passes.
      const double r0 = std::hypot(from[arc.first] - arc.centreFirst, from[arc.second] - arc.centreSecond);
      const double r1 = std::hypot(to[arc.first] - arc.centreFirst, to[arc.second] - arc.centreSecond);
      return r0 > 0.0 && r1 > 0.0 && std::isfinite(r0) && std::isfinite(r1);
    }
    case PathShape::Spline: {
      const SplinePath* spline = path.spline.get();
      if (spline == nullptr || spline->points.size() < 4 || spline->knots.size() != spline->points.size() + 4)
        return false;
      // Written as a negated >= so that a NaN knot is refused too, since comparisons with NaN are
      // false. Equal neighbours pass, as the clamped ends need them.
      for (std::size_t k = 1; k < spline->knots.size(); ++k)
        if (!(spline->knots[k] >= spline->knots[k - 1])) return false;
      for (const Vector3& p : spline->points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
      // Exact comparison without a tolerance: the end control points must be the very coordinates
      // of the move's ends.
      return spline->points.front() == ToVector3(from) && spline->points.back() == ToVector3(to);
    }
  }
  return false;
}

}  // namespace

const char* AxisLetter(std::size_t axis) {
  static constexpr const char* kLetters[] = {"X", "Y", "Z", "A"};
  return axis < 4 ? kLetters[axis] : nullptr;
}

MoveVerdict CheckMove(const MoveRequest& request, const AxisPosition& from) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (!std::isfinite(request.target[axis])) return {MoveCheck::NonFiniteTarget, axis, request.target[axis]};
  // Finite axes can still overflow here: a difference of 1e200 squares to infinity. A start that
  // is not finite is refused by the same test.
  const double squares = SquaredDistance(from, request.target);
  if (!std::isfinite(squares)) return {MoveCheck::DistanceOverflows, 0, squares};
  if (!PositiveFinite(request.feedrate)) return {MoveCheck::BadFeedrate, 0, request.feedrate};
  if (!PositiveFinite(request.accel)) return {MoveCheck::BadAccel, 0, request.accel};
  if (!PositiveFinite(request.jerk)) return {MoveCheck::BadJerk, 0, request.jerk};
  if (request.tolerance && !PositiveFinite(*request.tolerance))
    return {MoveCheck::BadTolerance, 0, *request.tolerance};
  // Tested before zero length, so a broken arc or curve is refused even where its ends coincide.
  if (!ShapeRuns(request.path, from, request.target)) return {MoveCheck::BadShape};
  // A full circle or a closed curve ends where it starts and is still a move.
  if (squares == 0.0 && request.path.IsLine()) return {MoveCheck::ZeroLength};
  // A default verdict reads Queued, but here it only means that the request passed; queuing is
  // left to the caller.
  return {};
}

MoveVerdict CheckDwell(double seconds) {
  // Zero passes; NaN and infinity fail the first test.
  if (std::isfinite(seconds) && seconds >= 0.0) return {};
  return {MoveCheck::BadDwell, 0, seconds};
}

std::string DescribeVerdict(const MoveVerdict& verdict) {
  const std::string it = " (it is " + ExactNumber(verdict.value) + ")";
  switch (verdict.check) {
    case MoveCheck::Queued:
    case MoveCheck::ZeroLength:
      return {};
    case MoveCheck::NonFiniteTarget: {
      const char* letter = AxisLetter(verdict.axis);
      // Indices without a letter are shown counted from 1, so index 4 reads "axis 5".
      const std::string axis = letter ? letter : "axis " + std::to_string(verdict.axis + 1);
      return axis + " must be a finite number" + it;
    }
    case MoveCheck::DistanceOverflows:
      return "the distance from the position before it overflows";
    case MoveCheck::BadFeedrate:
      return "the feedrate must be a finite number greater than 0" + it;
    case MoveCheck::BadAccel:
      return "the acceleration must be a finite number greater than 0" + it;
    case MoveCheck::BadJerk:
      return "the jerk must be a finite number greater than 0" + it;
    case MoveCheck::BadDwell:
      return "the dwell must be a finite number of seconds, 0 or more" + it;
    case MoveCheck::BadTolerance:
      return "the path tolerance must be a finite number greater than 0" + it;
    case MoveCheck::BadShape:
      return "its arc or curve cannot be run: no radius, no sweep, or its ends are not the move's";
    case MoveCheck::ShapeNotTaken:
      return "this planner runs straight lines only: its arc or curve must come as chords";
  }
  return {};
}

}  // namespace korvath
