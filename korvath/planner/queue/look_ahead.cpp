#include <korvath/planner/queue/trajectory_planner.h>

#include <korvath/planner/blending/blend_moves.h>

namespace korvath {

void TrajectoryPlanner::LookAheadPass() { WalkCorners(false); }

void TrajectoryPlanner::WalkCorners(bool stopWhenSettled) {
  const std::size_t n = moves.size();
  // The end corner of a move that has produced a sample is left as it is: planning that move again
  // would move its position within a cycle.
  const std::size_t firstCorner = frontSampled_ ? 1 : 0;
  if (n < firstCorner + 2) return;
  // Marked corners from firstCorner up to the one in hand; the last move has no corner to mark.
  std::size_t markedInFront = moves.MarkCount() - (firstCorner == 1 && moves.IsMarked(0) ? 1 : 0);

  // Backwards, so that a corner lowered here can in turn lower the one before it.
  bool moveAfterReplanned = false;
  for (std::size_t i = n - 1; i-- > firstCorner;) {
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

// Given the last queued move and the new one as BlendMoves left them (`blended` is what it
// returned), replays on copies what AddMove's walk would do, as far as it would go, and tells
// whether the blend and the walk would plan the front move again: by blending into it, or by
// reaching its end corner
// from a move it has just planned again and finding that corner too fast. The corner's own mark
// does not count: a walk that may not change the front could not settle it anyway.
bool TrajectoryPlanner::BlendWouldReplanSampledMove(const WayPoint& blendedLast, const WayPoint& blendedNew,
                                                    bool blended) const {
  const std::size_t queued = moves.size();
  // A blend writes the corner into the move before it (its corner speed limit, which a move still
  // last in the queue has at zero, among others): blending into the front always changes it.
  if (queued == 1) return blended;
  WayPoint trial[2] = {blendedLast, blendedNew};

  // As WalkCorners counts them, but without the marks AddMove sets on the two corners it visits anyway.
  std::size_t markedInFront = moves.MarkCount() - (moves.IsMarked(0) ? 1 : 0);
  std::size_t b = 0;  // trial[b] is the move before corner i, trial[b ^ 1] the move after it
  for (std::size_t i = queued - 1;; --i) {
    WayPoint& before = trial[b];
    WayPoint& after = trial[b ^ 1];
    const bool tooFast = before.blendOutTime != 0.0 && before.cornerSpeed > after.pathProfile.lowSpeed;
    if (i == 0) return tooFast;
    if (tooFast) ReplanForEndSpeed(before, after, after.pathProfile.lowSpeed);
    markedInFront -= moves.IsMarked(i) ? 1 : 0;
    const bool walkGoesOn = tooFast || i + 1 == queued || markedInFront > 0;
    if (!walkGoesOn) return false;
    b ^= 1;
    trial[b] = moves[i - 1];
  }
}

}  // namespace korvath
