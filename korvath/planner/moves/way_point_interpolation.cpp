#include <korvath/planner/moves/way_point.h>

#include <korvath/planner/moves/internal/cycle_motion.h>

namespace korvath {

namespace {

// Quintic smooth step between the two lines of the corner, with a correction weight that keeps
// the curve's second derivative zero where it meets them. Inlined into the cycle.
[[gnu::always_inline]] inline Vector3 BlendCurvePoint(const BlendRows& rows, double u) {
  const double u2 = u * u;
  const double u3 = u2 * u;
  const double u4 = u3 * u;
  const double u5 = u4 * u;
  const double u6 = u5 * u;
  const double smooth = 6.0 * u5 - 15.0 * u4 + 10.0 * u3;
  const double correction = 7.5 * (u6 - 3.0 * u5 + 3.0 * u4 - u3);
  double point[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const BlendRow& r = rows[k];
    const double in = r.c0 + r.c2 * u;
    const double out = r.c1 + r.c3 * u;
    point[k] = in + smooth * (out - in) - correction * (r.c3 - r.c2);
  }
  return {point[0], point[1], point[2]};
}

}  // namespace

double WayPoint::Duration() const {
  if (pathLength != 0.0) return blendInTime + pathProfile.duration + blendOutTime;
  return auxProfile.duration;
}

// A re-plan re-applies the synchronisation rule, which shifts a synchronised move's duration; it
// must therefore happen once, or the reported duration is not the one the move keeps.
void WayPoint::ReplanIfPending() {
  if (!replanPending) return;
  ReplanProfiles();
  replanPending = false;
}

double WayPoint::GetDuration() {
  ReplanIfPending();
  return Duration();
}

bool WayPoint::Advance(double step) {
  if (!handedOver) time = time + step;
  lastStep = step;
  handedOver = false;
  // The clock is tested against the duration the move will run with: a re-plan still pending
  // would otherwise move the end after this test has let the clock past it.
  ReplanIfPending();
  if (pathLength > 0.0) {
    const double end = Duration();
    if (end < time) {
      overrun = time - end;
      return false;
    }
  } else if (pathLength == 0.0 && auxProfile.duration < time) {
    overrun = time - auxProfile.duration;
    return false;
  }
  return true;
}

void WayPoint::HandOver(const WayPoint& finished) {
  pathSpeed = finished.pathSpeed;
  axisAccel = finished.axisAccel;
  axisVelocity = finished.axisVelocity;
  lastPosition = finished.lastPosition;
  time = finished.overrun;
  handedOver = true;
}

// The further axes are timed by the whole move, blends included.
double WayPoint::AuxDistance() {
  return auxLength > 0.0 ? auxProfile.Evaluate(time / Duration() * auxProfile.duration) : 0.0;
}

// The position of the cycle, the further axes placed by their share of auxLength; the sample
// fields then follow from the position before it.
[[gnu::always_inline]] inline void WayPoint::RecordMotion(const Vector3& p, double auxDistance,
                                                          AxisPosition& position) {
  // X Y | Z A | axes 5 6 | 7 8 | 9: the further axes from the second lane of the second pair on.
  DoublePair aux[4] = {{0.0, aux1Start.x}, {aux1Start.y, aux1Start.z}, {aux2Start.x, aux2Start.y}, {aux2Start.z, 0.0}};
  if (auxLength > 0.0) {
    const double share = auxDistance / auxLength;
    const DoublePair delta[4] = {
        {0.0, aux1Delta.x}, {aux1Delta.y, aux1Delta.z}, {aux2Delta.x, aux2Delta.y}, {aux2Delta.z, 0.0}};
    for (std::size_t k = 0; k < 4; ++k) aux[k] = aux[k] + delta[k] * share;
  }
  const CyclePosition q{{{p.x, p.y}, {p.z, aux[0][1]}, aux[1], aux[2]}, aux[3][0]};
  RecordCycleMotion(q, lastStep, {lastPosition, axisVelocity, axisAccel, pathSpeed, pathAccel});
  q.StoreTo(position);
}

// Evaluate's work, inlined into AdvanceAndEvaluate so that a cycle is one call.
[[gnu::always_inline]] inline void WayPoint::EvaluateInto(AxisPosition& position) {
  ReplanIfPending();
  const double t = time;

  if (!(pathLength > 0.0)) {
    RecordMotion(startPoint, auxProfile.Evaluate(t), position);
    return;
  }

  const double lineTime = pathProfile.duration;
  const double tb = blendInTime;
  Vector3 p;
  if (tb <= t && t <= tb + lineTime) {
    const double s = pathProfile.Evaluate(t - tb);
    const double share = s / pathProfile.distance;  // of the line as shortened by the blends
    p = {startPoint.x + share * (endPoint.x - startPoint.x), startPoint.y + share * (endPoint.y - startPoint.y),
         startPoint.z + share * (endPoint.z - startPoint.z)};
  } else if (t < tb) {
    blendPoint = BlendCurvePoint(blendIn, t / (2.0 * tb) + 0.5);
    p = blendPoint;
  } else {
    blendPoint = BlendCurvePoint(blendOut, (t - tb - lineTime) / (2.0 * blendOutTime));
    p = blendPoint;
  }
  RecordMotion(p, AuxDistance(), position);
}

AxisPosition WayPoint::RecordSample(AxisPosition q) {
  RecordMotion(ToVector3(q), AuxDistance(), q);
  return q;
}

AxisPosition WayPoint::Evaluate() {
  AxisPosition q;
  EvaluateInto(q);
  return q;
}

bool WayPoint::AdvanceAndEvaluate(double step, AxisPosition& position) {
  if (!Advance(step)) return false;
  EvaluateInto(position);
  return true;
}

Vector3 WayPoint::EvaluateBlend(const BlendRows& rows, double u) { return BlendCurvePoint(rows, u); }

}  // namespace korvath
