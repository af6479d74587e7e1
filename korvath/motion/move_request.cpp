#include <korvath/motion/move_request.h>

#include <charconv>
#include <cmath>

namespace korvath {
namespace {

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

}  // namespace

const char* AxisLetter(std::size_t axis) {
  static constexpr const char* kLetters[] = {"X", "Y", "Z", "A"};
  return axis < 4 ? kLetters[axis] : nullptr;
}

MoveVerdict CheckMove(const MoveRequest& request, const AxisPosition& from) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (!std::isfinite(request.target[axis])) return {MoveCheck::NonFiniteTarget, axis, request.target[axis]};
  const double squares = SquaredDistance(from, request.target);
  if (!std::isfinite(squares)) return {MoveCheck::DistanceOverflows, 0, squares};
  if (!PositiveFinite(request.feedrate)) return {MoveCheck::BadFeedrate, 0, request.feedrate};
  if (!PositiveFinite(request.accel)) return {MoveCheck::BadAccel, 0, request.accel};
  if (!PositiveFinite(request.jerk)) return {MoveCheck::BadJerk, 0, request.jerk};
  if (request.tolerance && !PositiveFinite(*request.tolerance))
    return {MoveCheck::BadTolerance, 0, *request.tolerance};
  if (squares == 0.0) return {MoveCheck::ZeroLength};
  return {};
}

MoveVerdict CheckDwell(double seconds) {
  if (std::isfinite(seconds) && seconds >= 0.0) return {};
  return {MoveCheck::BadDwell, 0, seconds};
}

std::string NumberText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string DescribeVerdict(const MoveVerdict& verdict) {
  const std::string it = " (it is " + NumberText(verdict.value) + ")";
  switch (verdict.check) {
    case MoveCheck::Queued:
    case MoveCheck::ZeroLength:
      return {};
    case MoveCheck::NonFiniteTarget: {
      const char* letter = AxisLetter(verdict.axis);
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
  }
  return {};
}

}  // namespace korvath
