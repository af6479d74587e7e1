// Moves added while the planner runs, as a controller feeds it: the commanded position never jumps,
// and a move that has produced a sample is never planned again.

#include <korvath/planner/queue/trajectory_planner.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace korvath {
namespace {

constexpr double kFeed = 200.0;
constexpr double kAccel = 400.0;
constexpr double kJerk = 1000.0;
constexpr double kCycle = 0.001;

AxisPosition At(double x, double y = 0, double z = 0) { return {{x, y, z}}; }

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

bool SameBytes(const WayPoint& a, const WayPoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
        EXPECT_TRUE(SameBytes(planner.moves.front(), running)) << c.name << ": the running move was planned again";
        EXPECT_EQ(planner.moves[1].blendInTime, 0.0) << c.name;
        EXPECT_EQ(planner.moves[1].pathProfile.startSpeed, 0.0) << c.name << ": the new move starts from rest";
      }
    }
    EXPECT_TRUE(added) << c.name;
    EXPECT_LE(longestCycle, kCycleTravel) << c.name;
    EXPECT_NEAR(previous[0], 200.0, 1e-3) << c.name;  // the last cycle crawls into the target
  }
}

}  // namespace
}  // namespace korvath
