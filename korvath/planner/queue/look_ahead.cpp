#include <korvath/planner/queue/trajectory_planner.h>

#include <korvath/planner/blending/blend_moves.h>

namespace korvath {

void TrajectoryPlanner::LookAheadPass() { WalkCorners(false); }

void TrajectoryPlanner::WalkCorners(bool stopWhenSettled) {
  const std::size_t n = moves.size();
  if (n < 2) return;
  // Corners of moves already dropped are gone.
  unsettledCorners_.erase(unsettledCorners_.begin(), unsettledCorners_.lower_bound(moves.SerialOf(0)));

  // Backwards, so that a corner lowered here can in turn lower the one before it.
  bool moveAfterReplanned = false;
  for (std::size_t i = n - 1; i-- > 0;) {
    const std::uint64_t serial = moves.SerialOf(i);
    const bool unsettledInFront = !unsettledCorners_.empty() && *unsettledCorners_.begin() <= serial;
    if (stopWhenSettled && !moveAfterReplanned && !unsettledInFront) return;

    WayPoint& move = moves[i];
    WayPoint& next = moves[i + 1];
    moveAfterReplanned = false;
    if (move.blendOutTime != 0.0) {
      const double nextStart = next.pathProfile.lowSpeed;
      if (move.cornerSpeed > nextStart) {
        ReplanForEndSpeed(move, next, nextStart);
        moveAfterReplanned = true;
      }
    }
    if (move.blendOutTime != 0.0 && move.cornerSpeed > next.pathProfile.lowSpeed)
      unsettledCorners_.insert(serial);
    else
      unsettledCorners_.erase(serial);
  }
}

}  // namespace korvath
