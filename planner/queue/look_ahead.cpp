#include "planner/queue/trajectory_planner.h"

namespace korvath {

void TrajectoryPlanner::LookAheadPass() {
  const std::size_t n = moves.size();
  if (n < 2) return;
  // Backwards, so that a corner lowered here can in turn lower the one before it.
  for (std::size_t i = n - 1; i-- > 0;) {
    WayPoint& move = moves[i];
    if (move.blendOutTime == 0.0) continue;
    WayPoint& next = moves[i + 1];
    const double nextStart = next.pathProfile.lowSpeed;
    if (move.cornerSpeed > nextStart) ReplanForEndSpeed(move, next, nextStart);
  }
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
