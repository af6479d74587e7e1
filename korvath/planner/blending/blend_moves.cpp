#include <korvath/planner/blending/blend_moves.h>

#include <cmath>

namespace korvath {
namespace {

bool CanBlend(const WayPoint& previous, const WayPoint& next) {
  return previous.pathLength != 0.0 && next.pathLength != 0.0 && previous.syncMode != SyncMode::Synchronised &&
         next.syncMode != SyncMode::Synchronised;
}

// The curve's rows: incoming line B0 + 2·d1·u, outgoing line through B2 with slope 2·d2, so both
// pass the corner at u = 0.5.
void WriteBlendRows(WayPoint& previous, WayPoint& next, const Vector3& b0, const Vector3& b2, const Vector3& d1,
                    const Vector3& d2) {
  const double start[3] = {b0.x, b0.y, b0.z};
  const double end[3] = {b2.x, b2.y, b2.z};
  const double in[3] = {d1.x, d1.y, d1.z};
  const double out[3] = {d2.x, d2.y, d2.z};
  for (std::size_t k = 0; k < 3; ++k) {
    const BlendRow row{start[k], end[k] - 2.0 * out[k], 2.0 * in[k], 2.0 * out[k]};
    previous.blendOut[k] = row;
    next.blendIn[k] = row;
  }
}

}  // namespace

double BlendCornerSpeed(double theta, double x, const WayPoint& previous) {
  const double length = x < kMinCornerSpeedLength ? kMinCornerSpeedLength : x;
  const double a = previous.pathProfile.maxAccel;
  const double j = previous.pathProfile.maxJerk;
  const double accelBound = std::sqrt(kCornerAccelShare * a * length / std::sqrt((1.0 + std::cos(theta)) / 2.0));
  const double jerkBound = std::pow(2.0 * j * (length * length) / (8.0 * std::cos(theta / 2.0)), 0.3333333333333333);
  return jerkBound < accelBound ? jerkBound : accelBound;
}

bool BlendMoves(WayPoint& previous, WayPoint& next, double blendLength) {
  if (!CanBlend(previous, next)) return false;  // a sharp corner with a full stop

  // A move gives at most a third of its line to each blend.
  double x = blendLength;
  if (previous.pathProfile.distance / 3.0 < x) x = previous.pathProfile.distance / 3.0;
  if (next.pathProfile.distance / 3.0 < x) x = next.pathProfile.distance / 3.0;
  previous.blendOutLength = x;

  const Vector3 corner = previous.endPoint;
  const double theta = AngleAt(corner, previous.startPoint, next.endPoint);
  double v = BlendCornerSpeed(theta, x, previous);
  if (v > previous.pathProfile.maxSpeed) v = previous.pathProfile.maxSpeed;
  // Nor faster than the new move's own feedrate: a slower move entered at the corner speed would
  // cruise above its feedrate.
  if (v > next.pathProfile.maxSpeed) v = next.pathProfile.maxSpeed;
  previous.cornerSpeedLimit = v;
  previous.cornerSpeed = v;
  previous.blendOutTime = x / v;
  next.blendInTime = previous.blendOutTime;

  const Vector3 inLine = previous.endPoint - previous.startPoint;
  const Vector3 b0 = previous.startPoint + inLine * (1.0 - x / Length(inLine));
  const Vector3 outLine = next.endPoint - next.startPoint;
  const Vector3 b2 = next.startPoint + outLine * (x / Length(outLine));
  previous.blendStartPoint = b0;
  previous.blendEndPoint = b2;

  const Vector3 d1 = corner - b0;
  const Vector3 d2 = b2 - corner;
  previous.cornerApproach = d1;
  previous.cornerDeparture = d2;
  WriteBlendRows(previous, next, b0, b2, d1, d2);

  previous.endPoint = b0;
  next.startPoint = b2;
  previous.pathProfile.endSpeed = v;
  next.pathProfile.startSpeed = v;
  next.pathProfile.distance -= x;
  previous.pathProfile.distance -= x;

  if (previous.blendOutTime == 0.0) return true;  // a blend length of 0: the moves meet at the corner

  next.ReplanProfiles();
  previous.ReplanProfiles();

  // Once only: lower the corner to what the freshly planned profiles really reach.
  const double nextStart = next.pathProfile.lowSpeed;
  const double previousEnd = previous.pathProfile.highSpeed;
  const double reachable = previousEnd < nextStart ? previousEnd : nextStart;
  if (std::fabs(previous.cornerSpeed - reachable) <= kCornerSpeedTolerance) return true;
  ReplanForEndSpeed(previous, next, reachable < previous.cornerSpeed ? reachable : previous.cornerSpeed);
  return true;
}

void ReplanForEndSpeed(WayPoint& move, WayPoint& next, double speed) {
  if (move.blendOutTime == 0.0) return;
  move.cornerSpeed = speed;
  // The blend keeps its path; a lower corner speed only makes it last longer.
  const double blendTime = move.blendOutLength / speed;
  move.blendOutTime = blendTime;
  next.blendInTime = blendTime;
  move.pathProfile.endSpeed = move.cornerSpeed;
  next.pathProfile.startSpeed = move.cornerSpeed;
  next.ReplanProfiles();
  move.ReplanProfiles();
}

}  // namespace korvath
