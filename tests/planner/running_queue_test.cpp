// Moves added while the planner runs, as a controller feeds it: the commanded position never jumps,
// and a move that has produced a sample is never planned again.

#include <korvath/planner/queue/trajectory_planner.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "same_record.h"
#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

TrajectoryPlanner MakePlanner(double blendLength = 10.0) {
  TrajectoryPlanner planner;
  planner.Reset(AxisPosition{}, kJerk);
  planner.cycleTime = kCycle;
  planner.blendingEnabled = true;
  planner.blendLength = blendLength;
  return planner;
}

// The most a cycle may travel: the feedrate, raised by the synchronisation at most to
// feedrate / kSyncThreshold; the factor covers rounding only.
constexpr double kCycleTravel = kFeed / kSyncThreshold * kCycle * (1.0 + 1e-9);

double DistanceXYZ(const AxisPosition& a, const AxisPosition& b) {
  return Length(ToVector3(b) - ToVector3(a));
}

using testing::SameRecord;

TEST(MovesAddedWhileRunning, CollinearMoveAddedLateDoesNotJump) {
  struct Case {
    const char* name;
    double addedAt;  // s, after the sample of this time
  };
  const Case cases[] = {
      {"after the first sample", 0.001},
      {"while cruising", 0.5},
      {"while braking", 1.0},
      {"close to the stop", 1.6},
  };
  for (const Case& c : cases) {
    TrajectoryPlanner planner = MakePlanner();
    planner.AddMove(At(100), kFeed, kAccel);
    AxisPosition previous;
    double longestCycle = 0.0;
    bool added = false;
    for (int cycle = 0; cycle < 10'000 && planner.Step(); ++cycle) {
      longestCycle = std::max(longestCycle, DistanceXYZ(previous, planner.currentPosition));
      previous = planner.currentPosition;
      if (!added && planner.elapsedTime >= c.addedAt - kCycle / 2) {
        const WayPoint running = planner.moves.front();
        planner.AddMove(At(200), kFeed, kAccel);
        added = true;
        ASSERT_EQ(planner.moves.size(), 2u) << c.name;
        EXPECT_TRUE(SameRecord(planner.moves.front(), running)) << c.name << ": the running move was planned again";
        EXPECT_EQ(planner.moves[1].blendInTime, 0.0) << c.name;
        EXPECT_EQ(planner.moves[1].pathProfile.startSpeed, 0.0) << c.name << ": the new move starts from rest";
      }
    }
    EXPECT_TRUE(added) << c.name;
    EXPECT_LE(longestCycle, kCycleTravel) << c.name;
    EXPECT_NEAR(previous[0], 200.0, 1e-3) << c.name;  // the last cycle crawls into the target
  }
}

// Steps to the end, checking every cycle against the bound; returns the last position.
AxisPosition StepToTheEndWithoutJump(TrajectoryPlanner& planner, AxisPosition previous, const char* name) {
  for (int cycle = 0; cycle < 100'000 && planner.Step(); ++cycle) {
    EXPECT_LE(DistanceXYZ(previous, planner.currentPosition), kCycleTravel) << name << ", t = " << planner.elapsedTime;
    previous = planner.currentPosition;
  }
  EXPECT_TRUE(planner.moves.empty()) << name;
  return previous;
}

void ExpectSameQueue(const MoveQueue& a, const MoveQueue& b, const char* name) {
  ASSERT_EQ(a.size(), b.size()) << name;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameRecord(a[i], b[i])) << name << ", move " << i;
}

// With a move queued ahead of the running one, its corner with the new move is blended, and the
// look-ahead works, exactly as when all three were queued before the first step.
TEST(MovesAddedWhileRunning, CornerAheadOfTheRunningMoveBlendsAsBefore) {
  const std::vector<AxisPosition> square = {At(100), At(100, 100), At(0, 100)};
  TrajectoryPlanner queuedFirst = MakePlanner();
  for (const AxisPosition& t : square) queuedFirst.AddMove(t, kFeed, kAccel);
  TrajectoryPlanner fed = MakePlanner();
  fed.AddMove(square[0], kFeed, kAccel);
  fed.AddMove(square[1], kFeed, kAccel);

  for (int cycle = 0; cycle < 10; ++cycle) {
    ASSERT_TRUE(queuedFirst.Step());
    ASSERT_TRUE(fed.Step());
  }
  const WayPoint running = fed.moves.front();
  fed.AddMove(square[2], kFeed, kAccel);
  EXPECT_TRUE(SameRecord(fed.moves.front(), running));
  EXPECT_GT(fed.moves[1].blendOutTime, 0.0);
  ExpectSameQueue(fed.moves, queuedFirst.moves, "square");
}

// A run-up, a short collinear move and a sharp reversal. Queued before the run, the reversal's slow
// corner lowers the short move's start, and with it the corner at the end of the run-up. Added
// while the run-up runs, it would have to plan the run-up again; the reversal's corner is left
// sharp instead, and the short move keeps the stop it ends with.
TEST(MovesAddedWhileRunning, CascadeThatWouldReachTheRunningMoveLeavesTheNewCornerSharp) {
  const AxisPosition reversal = At(100, 1);
  TrajectoryPlanner queuedFirst = MakePlanner();
  queuedFirst.AddMove(At(100), kFeed, kAccel);
  queuedFirst.AddMove(At(101.5), kFeed, kAccel);
  const double runUpCorner = queuedFirst.moves[0].cornerSpeed;
  queuedFirst.AddMove(reversal, kFeed, kAccel);
  ASSERT_GT(queuedFirst.moves[1].blendOutTime, 0.0);
  ASSERT_LT(queuedFirst.moves[0].cornerSpeed, runUpCorner) << "the cascade this case is about";

  TrajectoryPlanner fed = MakePlanner();
  fed.AddMove(At(100), kFeed, kAccel);
  fed.AddMove(At(101.5), kFeed, kAccel);
  for (int cycle = 0; cycle < 200; ++cycle) ASSERT_TRUE(fed.Step());
  const MoveQueue before = fed.moves;
  fed.AddMove(reversal, kFeed, kAccel);
  ASSERT_EQ(fed.moves.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(SameRecord(fed.moves[i], before[i])) << "move " << i;
  EXPECT_EQ(fed.moves[1].blendOutTime, 0.0);
  EXPECT_EQ(fed.moves[1].pathProfile.endSpeed, 0.0);
  EXPECT_EQ(fed.moves[2].blendInTime, 0.0);
  EXPECT_EQ(fed.moves[2].pathProfile.startSpeed, 0.0);

  // Moves added behind the sharp corner blend again.
  fed.AddMove(At(90, 1), kFeed, kAccel);
  EXPECT_GT(fed.moves[2].blendOutTime, 0.0);

  // The whole pass, too, leaves the running move alone, even where an edit from outside has made its
  // corner too fast for the move after it.
  WayPoint& next = fed.moves[1];
  next.pathProfile.startSpeed = 0.0;
  next.ReplanProfiles();
  ASSERT_GT(fed.moves[0].cornerSpeed, next.pathProfile.lowSpeed);
  const WayPoint running = fed.moves.front();
  fed.LookAheadPass();
  EXPECT_TRUE(SameRecord(fed.moves.front(), running));

  const AxisPosition end = StepToTheEndWithoutJump(fed, fed.currentPosition, "reversal fed while running");
  EXPECT_NEAR(end[0], 90.0, 1e-3);
  EXPECT_NEAR(end[1], 1.0, 1e-3);
}

}  // namespace
}  // namespace korvath
