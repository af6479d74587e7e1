#include <korvath/planner/queue/trajectory_planner.h>

#include <korvath/planner/blending/blend_moves.h>

namespace korvath {

void TrajectoryPlanner::LookAheadPass() { WalkCorners(false); }

void TrajectoryPlanner::WalkCorners(bool stopWhenSettled) {
  const std::size_t n = moves.size();
  if (n < 2) return;
  // Marked corners up to the one in hand; the last move has no corner to mark.
  std::size_t markedInFront = moves.MarkCount();

  // Backwards, so that a corner lowered here can in turn lower the one before it.
  bool moveAfterReplanned = false;
  for (std::size_t i = n - 1; i-- > 0;) {
    if (stopWhenSettled && !moveAfterReplanned && markedInFront == 0) return;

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
    markedInFront -= moves.IsMarked(i) ? 1 : 0;
    moves.SetMark(i, move.blendOutTime != 0.0 && move.cornerSpeed > next.pathProfile.lowSpeed);
  }
}

}  // namespace korvath
