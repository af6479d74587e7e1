/*
 * Measures a move's straight line, builds a section from it, and lengthens or shortens the last
 * section. LineSection takes its rates and direction from MeasureLine, and RunsOn compares them
 * with those of the last section to tell whether Extend may be used instead of a new section.
 * CutLast takes the end off again.
 */
#include <algorithm>
#include <cmath>

#include <korvath/smooth/internal/path/path.h>

namespace korvath::smooth {

bool SameRate(const AxisValues& a, const AxisValues& b, std::size_t first) {
  for (std::size_t axis = first; axis < kAxisCount; ++axis)
    if (std::abs(a[axis] - b[axis]) > kCollinear * (std::abs(a[axis]) + std::abs(b[axis])) + 1e-300) return false;
  return true;
}

LineMeasure MeasureLine(const AxisPosition& from, const AxisPosition& to) {
  LineMeasure m;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) m.delta[axis] = to[axis] - from[axis];
  const Vector3 path = ToVector3(m.delta);
  m.pathLength = Length(path);
  m.auxLength = FurtherAxesLength(from, to);
  m.length = m.pathLength > 0.0 ? m.pathLength : m.auxLength;
  m.direction = m.pathLength > 0.0 ? path * (1.0 / m.pathLength) : Vector3{};
  return m;
}

Section LineSection(const AxisPosition& from, const MoveRequest& request, const LineMeasure& measure) {
  const double length = measure.length;
  Section line;
  line.line.from = from;
  line.line.to = request.target;
  line.line.length = length;
  line.length = length;
  line.programmed = length;
  // Length must be above zero here. With X and Y moving 3 and 4, it is 5 and the rates are 0.6 and
  // 0.8.
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) line.rate[axis] = measure.delta[axis] / length;
  line.direction = measure.direction;  // zero for further axes alone: those compare by their rate
  line.feedrate = request.feedrate;
  line.moveAccel = request.accel;
  line.moveJerk = request.jerk;
  const Limits limits = LineLimits(MoveLimitsOf(request), measure.pathLength, measure.auxLength);
  line.cap = limits.cap;
  line.accel = limits.accel;
  line.jerk = limits.jerk;
  line.mergeLimit = MergeLimit(limits);
  return line;
}

bool RunsOn(const Section& last, const Section& line, const MoveRequest& request, double pathLength) {
  const bool sameLimits =
      last.feedrate == request.feedrate && last.moveAccel == request.accel && last.moveJerk == request.jerk;
  // Rates are compared as well as headings, so a further axis that changes its rate keeps the
  // lines apart.
  const bool collinear = SameRate(last.rate, line.rate) &&
                         (pathLength == 0.0 || TurnBetween(last.direction, line.direction) <= kCollinear);
  return sameLimits && collinear && last.IsLine() && last.programmed < last.mergeLimit;
}

// Rates, direction and limits stay as they are, which holds only once RunsOn has agreed.
void Extend(Section& last, const AxisPosition& to, double length) {
  last.line.to = to;
  last.line.length += length;
  last.length += length;
  last.programmed += length;
}

// The programmed length is kept, because PlanTurn allows each corner half of it: a line of 10 that
// gave 5 at its start can still give 5 here.
void CutLast(Section& last, const CutBack& cut) {
  last.line.to = cut.to;
  last.line.length = cut.lineLength;
  last.length = cut.length;
}

}  // namespace korvath::smooth
