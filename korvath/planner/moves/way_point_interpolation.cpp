#include <korvath/planner/moves/way_point.h>

namespace korvath {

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

AxisPosition WayPoint::Evaluate() {
  ReplanIfPending();
  const double t = time;

  if (!(pathLength > 0.0)) {
    AxisPosition q = ToAxisPosition(startPoint);
    SetAuxAxes(q, auxProfile.Evaluate(t));
    return RecordMotion(q);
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
    blendPoint = EvaluateBlend(blendIn, t / (2.0 * tb) + 0.5);
    p = blendPoint;
  } else {
    blendPoint = EvaluateBlend(blendOut, (t - tb - lineTime) / (2.0 * blendOutTime));
    p = blendPoint;
  }
  return RecordSample(ToAxisPosition(p));
}

// Quintic smooth step between the two lines of the corner, with a correction weight that keeps
// the curve's second derivative zero where it meets them.
Vector3 WayPoint::EvaluateBlend(const BlendRows& rows, double u) {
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

void WayPoint::SetAuxAxes(AxisPosition& q, double auxDistance) const {
  if (auxLength > 0.0) {
    const double share = auxDistance / auxLength;
    q[3] = aux1Start.x + aux1Delta.x * share;
    q[4] = aux1Start.y + aux1Delta.y * share;
    q[5] = aux1Start.z + aux1Delta.z * share;
    q[6] = aux2Start.x + aux2Delta.x * share;
    q[7] = aux2Start.y + aux2Delta.y * share;
    q[8] = aux2Start.z + aux2Delta.z * share;
  } else {
    q[3] = aux1Start.x;
    q[4] = aux1Start.y;
    q[5] = aux1Start.z;
    q[6] = aux2Start.x;
    q[7] = aux2Start.y;
    q[8] = aux2Start.z;
  }
}

AxisPosition WayPoint::RecordSample(AxisPosition q) {
  // The further axes are timed by the whole move, blends included.
  const double auxDistance = auxLength > 0.0 ? auxProfile.Evaluate(time / Duration() * auxProfile.duration) : 0.0;
  SetAuxAxes(q, auxDistance);
  return RecordMotion(q);
}

// Velocities and accelerations are plain difference quotients over the last step.
AxisPosition WayPoint::RecordMotion(const AxisPosition& q) {
  const double speed = AxisDistance(lastPosition, q) / lastStep;
  pathAccel = (speed - pathSpeed) / lastStep;
  pathSpeed = speed;
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    const double v = (q[i] - lastPosition[i]) / lastStep;
    axisAccel[i] = (v - axisVelocity[i]) / lastStep;
    axisVelocity[i] = v;
  }
  lastPosition = q;
  return q;
}

}  // namespace korvath
