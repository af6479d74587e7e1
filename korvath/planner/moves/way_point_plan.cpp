/*
 * Plans a straight move over nine axis values as two motions, each with its own rest-to-rest
 * velocity profile: the path through the first three axes, and the other six folded into one
 * length. SetUp resets the object and fills in geometry and limits; ReplanProfiles then works from
 * those lengths and may slow the path to suit the other motion. Plan runs both, whereas
 * SetUpToQueue leaves the profile of a move without auxiliary length unplanned.
 */
#include <cmath>

#include <korvath/planner/moves/way_point.h>

namespace korvath {
namespace {

Vector3 AxesFrom(const AxisPosition& p, std::size_t first) { return {p[first], p[first + 1], p[first + 2]}; }

void SetLimits(VelocityProfile& profile, double feed, double accel, double jerk) {
  profile.maxSpeed = feed;
  profile.maxAccel = accel;
  profile.maxJerk = jerk;
  profile.startSpeed = 0.0;
  profile.endSpeed = 0.0;
}

}  // namespace

// The reset wipes the whole object first, so start and target must not refer to positions stored
// in this one.
WayPoint& WayPoint::SetUp(SyncMode mode, const AxisPosition& start, const AxisPosition& target, double feed,
                          double accel, double jerk) {
  *this = WayPoint{};
  syncMode = mode;
  pathType = PathType::Line;
  replanPending = true;
  handedOver = false;
  lastPosition = start;
  startPoint = ToVector3(start);
  endPoint = ToVector3(target);
  SetLimits(pathProfile, feed, accel, jerk);
  time = 0.0;
  blendInTime = 0.0;
  blendOutTime = 0.0;
  lastStep = kNoStepYet;
  pathProfile.distance = Length(endPoint - startPoint);

  aux1Start = AxesFrom(start, 3);
  aux1End = AxesFrom(target, 3);
  aux2Start = AxesFrom(start, 6);
  aux2End = AxesFrom(target, 6);
  aux1Delta = aux1End - aux1Start;
  aux1Length = Length(aux1Delta);
  aux2Delta = aux2End - aux2Start;
  aux2Length = Length(aux2Delta);
  pathLength = pathProfile.distance;

  auxLength = 0.0;
  if (aux1Length + aux2Length > 0.0) {
    const double squares = aux1Length * aux1Length + aux2Length * aux2Length;
    // Tiny lengths can have a positive sum while their squares underflow to 0, as 1e-200 does; the
    // move then counts as having no auxiliary motion.
    auxLength = squares == 0.0 ? 0.0 : std::sqrt(squares);
  }
  if (auxLength != 0.0) {
    SetLimits(auxProfile, feed, accel, jerk);  // the same limits, read in the further axes' units
    auxProfile.distance = auxLength;
  }
  if (pathLength == 0.0) pathType = PathType::AuxOnly;
  return *this;
}

WayPoint& WayPoint::Plan(SyncMode mode, const AxisPosition& start, const AxisPosition& target, double feed,
                         double accel, double jerk) {
  SetUp(mode, start, target, feed, accel, jerk);
  ReplanProfiles();
  return *this;
}

WayPoint& WayPoint::SetUpToQueue(SyncMode mode, const AxisPosition& start, const AxisPosition& target, double feed,
                                 double accel, double jerk) {
  SetUp(mode, start, target, feed, accel, jerk);
  if (auxLength > 0.0) ReplanProfiles();
  return *this;
}

void WayPoint::ReplanProfiles() {
  if (pathLength > 0.0) pathProfile.Plan();
  if (auxLength > 0.0) auxProfile.Plan();
  // Re-time the path to the auxiliary motion once that motion would take most of the move.
  if (pathLength > 0.0 && auxLength > 0.0 && kSyncThreshold * pathProfile.duration < auxProfile.duration) {
    syncMode = SyncMode::Synchronised;
    // Twice the duration means half the speed: a peak of 100 with 2 s against 4 s caps the path at
    // 50. The cap stays in pathProfile, so a later replan starts from it.
    pathProfile.maxSpeed = pathProfile.peakSpeed / (auxProfile.duration / pathProfile.duration);
    pathProfile.Plan();
  }
}

}  // namespace korvath
