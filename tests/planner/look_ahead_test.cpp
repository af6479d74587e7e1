// AddMove's look-ahead stops early where no corner in front can change; these programs check that
// it leaves every queued record exactly as the whole walk does, also while stepping and after
// GetTotalTime's re-plans.

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <korvath/planner/blending/blend_moves.h>
#include <korvath/planner/queue/trajectory_planner.h>
#include "same_record.h"

namespace korvath {
namespace {

using testing::SameBits;
using testing::SameRecord;

bool SameProfile(const VelocityProfile& a, const VelocityProfile& b) {
  if (a.phaseCount != b.phaseCount || a.phaseCursor != b.phaseCursor) return false;
  for (int i = 0; i < a.phaseCount; ++i)
    if (!SameBits(a.phases[i], b.phases[i])) return false;
  return SameBits(a.duration, b.duration) && SameBits(a.lowSpeed, b.lowSpeed) && SameBits(a.highSpeed, b.highSpeed) &&
         SameBits(a.maxSpeed, b.maxSpeed) && SameBits(a.startSpeed, b.startSpeed) &&
         SameBits(a.endSpeed, b.endSpeed) && SameBits(a.distance, b.distance);
}

bool SameRawMove(const WayPoint& a, const WayPoint& b) {
  return SameProfile(a.pathProfile, b.pathProfile) && SameProfile(a.auxProfile, b.auxProfile) &&
         SameBits(a.cornerSpeed, b.cornerSpeed) && SameBits(a.blendOutTime, b.blendOutTime) &&
         SameBits(a.blendInTime, b.blendInTime) && SameBits(a.time, b.time) && a.syncMode == b.syncMode &&
         a.replanPending == b.replanPending;
}

// AddMove leaves the path of a move that nothing has planned yet (not blended, no further axes) to
// the re-plan pending before its first read, where the reference planned it at once: such moves
// are compared as they will run, each planned on a copy.
bool SameMove(const WayPoint& fast, const WayPoint& whole) {
  if (fast.pathLength == 0.0 || fast.pathProfile.phaseCount > 0) return SameRawMove(fast, whole);
  if (fast.replanPending != whole.replanPending) return false;
  WayPoint settledFast = fast;
  WayPoint settledWhole = whole;
  settledFast.GetDuration();
  settledWhole.GetDuration();
  return SameRawMove(settledFast, settledWhole);
}

bool TooFast(const MoveQueue& moves, std::size_t corner) {
  const WayPoint& move = moves[corner];
  return move.blendOutTime != 0.0 && move.cornerSpeed > moves[corner + 1].pathProfile.lowSpeed;
}

// Every corner from the back down to `firstCorner`, as the pass is defined.
void WalkEveryCorner(MoveQueue& moves, std::size_t firstCorner) {
  for (std::size_t i = moves.size() - 1; i-- > firstCorner;)
    if (TooFast(moves, i)) ReplanForEndSpeed(moves[i], moves[i + 1], moves[i + 1].pathProfile.lowSpeed);
}

// AddMove with the whole backward walk after every blended move. A front move that has produced a
// sample keeps its plan: the walk leaves its end corner alone, and where the blend or the walk
// would plan it again (blending into it, or having planned the move after it again, finding its
// corner too fast) the new move is queued unblended instead.
// Returns what it did.
enum class Queued { kAsBefore, kUnblendedNextToRunning, kUnblendedBeforeCascade };
Queued AddMoveWalkingEverything(TrajectoryPlanner& p, bool frontSampled, const AxisPosition& target, double feed,
                              double accel) {
  if (AxisDistance(p.lastTarget, target) == 0.0) return Queued::kAsBefore;
  const std::size_t queued = p.moves.size();
  WayPoint move;
  move.Plan(SyncMode::Independent, p.lastTarget, target, feed, accel, p.jerkLimit);
  p.lastTarget = target;
  if (!p.blendingEnabled || queued == 0) {
    p.moves.push_back(move);
    return Queued::kAsBefore;
  }
  if (!frontSampled) {
    BlendMoves(p.moves[queued - 1], move, p.blendLength);
    p.moves.push_back(move);
    WalkEveryCorner(p.moves, 0);
    return Queued::kAsBefore;
  }
  MoveQueue blended = p.moves;  // a trial, kept only if it leaves the running move alone
  WayPoint next = move;
  BlendMoves(blended[queued - 1], next, p.blendLength);
  blended.push_back(next);
  WalkEveryCorner(blended, frontSampled ? 1 : 0);
  const bool blendsIntoFront = !SameRecord(blended[0], p.moves[0]);
  const bool cascadeReachesFront = queued >= 2 && !SameRecord(blended[1], p.moves[1]) && TooFast(blended, 0);
  if (blendsIntoFront || cascadeReachesFront) {
    p.moves.push_back(move);
    return blendsIntoFront ? Queued::kUnblendedNextToRunning : Queued::kUnblendedBeforeCascade;
  }
  p.moves = std::move(blended);
  return Queued::kAsBefore;
}

double LogUniform(std::mt19937_64& rng, double lo, double hi) {
  return std::pow(10.0, std::uniform_real_distribution<>(std::log10(lo), std::log10(hi))(rng));
}

TEST(LookAhead, EarlyStopMatchesTheWholeWalk) {
  std::mt19937_64 rng(20261217);
  int loweredCorners = 0;  // the programs must really exercise the pass, cascades included
  int unblended[3] = {};  // and the corners left sharp not to plan the running move again, by cause
  for (int program = 0; program < 120; ++program) {
    TrajectoryPlanner fast, whole;
    bool frontSampled = false;
    // Every third program is fed as a controller does, keeping at most this many moves queued
    // behind the running one.
    const std::size_t window = program % 3 == 0 ? 1 + rng() % 4 : 0;
    const double jerk = LogUniform(rng, 10.0, 1e5);
    const double cv = std::uniform_real_distribution<>(0.0, 20.0)(rng);
    for (TrajectoryPlanner* p : {&fast, &whole}) {
      p->Reset({}, jerk);
      p->blendLength = cv;
      p->blendingEnabled = true;
    }

    AxisPosition at, before;
    const int moves = 5 + static_cast<int>(rng() % 150);
    for (int k = 0; k < moves; ++k) {
      AxisPosition target = at;
      const double reach = rng() % 4 == 0 ? 50.0 : (rng() % 2 ? 0.5 : 3.0);  // long moves, then short chains
      if (window > 0 && rng() % 2 == 0) {
        // On along the last line, so that fast corners follow one another and the look-ahead cascades.
        const double factor = std::uniform_real_distribution<>(0.1, 2.0)(rng);
        for (std::size_t axis = 0; axis < 3; ++axis) target[axis] += factor * (at[axis] - before[axis]);
      } else {
        for (std::size_t axis = 0; axis < 3; ++axis)
          target[axis] += std::uniform_real_distribution<>(-reach, reach)(rng);
      }
      if (rng() % 10 == 0) target[3] += std::uniform_real_distribution<>(-5.0, 5.0)(rng);
      if (rng() % 15 == 0) target = at;
      const double feed = LogUniform(rng, 1.0, 1000.0);
      const double accel = LogUniform(rng, 1.0, 1e4);

      std::vector<double> corners;
      for (std::size_t i = 0; i < whole.moves.size(); ++i) corners.push_back(whole.moves[i].cornerSpeed);
      fast.AddMove(target, feed, accel);
      ++unblended[static_cast<int>(AddMoveWalkingEverything(whole, frontSampled, target, feed, accel))];
      for (std::size_t i = 0; i < corners.size() && i < whole.moves.size(); ++i)
        loweredCorners += corners[i] != whole.moves[i].cornerSpeed;
      if (!(target == at)) before = at;
      at = target;

      // Moves added while the planner runs.
      int steps = rng() % 7 == 0 ? static_cast<int>(rng() % 300) : 0;
      if (window > 0) steps = 2000;
      for (; steps > 0 && fast.moves.size() > window; --steps) {
        frontSampled = fast.Step();
        ASSERT_EQ(frontSampled, whole.Step());
      }
      if (rng() % 13 == 0) {
        const double a = fast.GetTotalTime();
        const double b = whole.GetTotalTime();
        ASSERT_TRUE(SameBits(a, b));
      }
      ASSERT_EQ(fast.moves.size(), whole.moves.size());
      for (std::size_t i = 0; i < fast.moves.size(); ++i)
        ASSERT_TRUE(SameMove(fast.moves[i], whole.moves[i])) << "program " << program << ", move " << i;
    }
    // A copy's planned time bounds the run-out; the planners under test keep their pending re-plans.
    const double cycles = TrajectoryPlanner(whole).GetTotalTime() / whole.cycleTime;
    double steps = 0.0;
    for (bool running = true; running; ++steps) {
      ASSERT_LE(steps, cycles + 10) << "program " << program << ": stepping runs past the planned time";
      running = fast.Step();
      ASSERT_EQ(running, whole.Step());
      ASSERT_EQ(fast.currentPosition, whole.currentPosition);
    }
  }
  EXPECT_GT(loweredCorners, 100);
  EXPECT_GT(unblended[static_cast<int>(Queued::kUnblendedNextToRunning)], 20);
  EXPECT_GT(unblended[static_cast<int>(Queued::kUnblendedBeforeCascade)], 20);
}

}  // namespace
}  // namespace korvath
