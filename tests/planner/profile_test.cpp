// Planned profiles of every shape, each checked for the invariants every plan must hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <korvath/planner/profile/velocity_profile.h>
#include "profile_checks.h"

namespace korvath {
namespace {

using testing::CheckProfile;
using testing::PlannedProfile;
using testing::ProfileInputs;

constexpr double kAccel = 400.0;
constexpr double kJerk = 1000.0;

// How far the plan gets: the top of the table, and whether the higher end speed is reached.
enum class Top { kMaxSpeed, kBelowMaxSpeed, kEndSpeed };

struct ShapeCase {
  const char* name;
  ProfileInputs in;
  int phaseCount;  // pins the branch: start state + the phases of that shape
  Top top;
  bool reachesEnds;
};

// Limits 400 / 1000 throughout: a full ramp pair lasts 2·0.628 s and gains 251.3 units/s.
const ShapeCase kShapes[] = {
    {"constant speed", {10, 50, kAccel, kJerk, 50, 50}, 2, Top::kEndSpeed, true},
    {"constant speed, maxSpeed below it", {10, 30, kAccel, kJerk, 50, 50}, 2, Top::kEndSpeed, true},
    {"one full change and cruise", {1000, 300, kAccel, kJerk, 0, 300}, 5, Top::kEndSpeed, true},
    {"one short change and cruise", {500, 100, kAccel, kJerk, 0, 100}, 4, Top::kEndSpeed, true},
    {"one full change, too short to reach the end", {180, 400, kAccel, kJerk, 0, 400}, 4, Top::kBelowMaxSpeed,
     false},
    {"one short change, too short to reach the end", {5, 200, kAccel, kJerk, 0, 200}, 3, Top::kBelowMaxSpeed,
     false},
    {"short climb from a moving start, too short", {40, 200, kAccel, kJerk, 30, 200}, 3, Top::kBelowMaxSpeed,
     false},
    {"plateau with full climb and descent", {2000, 300, kAccel, kJerk, 0, 0}, 8, Top::kMaxSpeed, true},
    {"plateau with short climb and descent", {1000, 200, kAccel, kJerk, 0, 0}, 6, Top::kMaxSpeed, true},
    {"plateau, full climb, short descent", {2000, 300, kAccel, kJerk, 0, 100}, 7, Top::kMaxSpeed, true},
    {"peak below, both sides full changes", {600, 1000, kAccel, kJerk, 0, 0}, 7, Top::kBelowMaxSpeed, true},
    {"peak below, short peak after a full-descent test", {200, 1000, kAccel, kJerk, 0, 0}, 5,
     Top::kBelowMaxSpeed, true},
    {"peak below, short peak after a short-descent test", {50, 200, kAccel, kJerk, 0, 0}, 5,
     Top::kBelowMaxSpeed, true},
    {"peak below between unequal speeds, cruise at the peak", {60, 200, kAccel, kJerk, 20, 60}, 6,
     Top::kBelowMaxSpeed, true},
    {"start faster than end, plateau", {300, 200, kAccel, kJerk, 150, 20}, 6, Top::kMaxSpeed, true},
    {"start faster than end, full change", {1000, 300, kAccel, kJerk, 300, 0}, 5, Top::kEndSpeed, true},
    {"start faster than end, too short to slow down", {5, 200, kAccel, kJerk, 200, 0}, 3, Top::kBelowMaxSpeed,
     false},
    // u + A·Tr − A·Tr/2 rounds an ulp below u + A·Tr/2 at this speed: the plan must still take
    // the short-peak branch, not the one for peaks a full ramp pair above both ends.
    {"equal end speeds where the ramp-pair gap rounds", {250, 1000, kAccel, kJerk, 0.5065, 0.5065}, 5,
     Top::kBelowMaxSpeed, true},
};

TEST(ProfilePlan, EveryShapeHoldsTheInvariants) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    const VelocityProfile p = PlannedProfile(c.in);
    EXPECT_EQ(CheckProfile(c.in, p), "") << testing::Describe(c.in);
    EXPECT_EQ(p.phaseCount, c.phaseCount);

    const double higher = std::max(c.in.startSpeed, c.in.endSpeed);
    switch (c.top) {
      case Top::kMaxSpeed:
        EXPECT_DOUBLE_EQ(p.peakSpeed, c.in.maxSpeed);
        break;
      case Top::kBelowMaxSpeed:
        EXPECT_LT(p.peakSpeed, c.in.maxSpeed);
        break;
      case Top::kEndSpeed:
        EXPECT_DOUBLE_EQ(p.peakSpeed, higher);
        break;
    }
    const bool climbing = c.in.startSpeed <= c.in.endSpeed;
    const double reached = climbing ? p.highSpeed : p.lowSpeed;
    if (c.reachesEnds)
      EXPECT_NEAR(reached, higher, 1e-9 * (higher + 1));  // the closed forms round in the last digits
    else
      EXPECT_LT(reached, higher);
  }
}

// Distances below the short-peak procedure's tolerances (1e-4 and 1e-5) used to plan no phase at
// all: the move covered its distance in no time and a synchronised one divided by that zero.
TEST(ProfilePlan, MicroDistancesStillPlanARestToRestMotion) {
  const ProfileInputs cases[] = {
      {1.5e-4, 1000, kAccel, kJerk, 0, 0},
      {1.5e-5, 200, kAccel, kJerk, 0, 0},
      {1e-6, 200, kAccel, kJerk, 0, 0},
      {1e-5, 1000, 100, 1000, 0, 0},
  };
  for (const ProfileInputs& in : cases) {
    SCOPED_TRACE(testing::Describe(in));
    const VelocityProfile p = PlannedProfile(in);
    EXPECT_GT(p.phaseCount, 1);
    EXPECT_GT(p.duration, 0.0);
    EXPECT_EQ(CheckProfile(in, p), "");
  }
}

TEST(ProfilePlan, ConstantSpeedTakesDistanceOverSpeed) {
  const VelocityProfile p = PlannedProfile({10, 30, kAccel, kJerk, 50, 50});
  EXPECT_EQ(p.duration, 10.0 / 50.0);
  EXPECT_EQ(p.peakSpeed, 50.0);
}

TEST(ProfilePlan, SlowingDownIsTheMirroredSpeedingUp) {
  const ProfileInputs down{300, 200, kAccel, kJerk, 150, 20};
  const ProfileInputs up{300, 200, kAccel, kJerk, 20, 150};
  const VelocityProfile a = PlannedProfile(down);
  const VelocityProfile b = PlannedProfile(up);
  ASSERT_EQ(a.phaseCount, b.phaseCount);
  const int n = a.phaseCount;
  EXPECT_FALSE(a.reversed);
  EXPECT_EQ(a.lowSpeed, 150.0);
  EXPECT_EQ(a.highSpeed, 20.0);
  EXPECT_EQ(a.duration, b.duration);
  for (int i = 0; i < n; ++i) {
    const ProfilePhase& image = b.phases[n - 1 - i];
    EXPECT_EQ(a.phases[i].speed, image.speed) << i;
    EXPECT_EQ(a.phases[i].accel, -image.accel) << i;
    EXPECT_NEAR(a.phases[i].time, b.duration - image.time, 4e-16 * b.duration) << i;  // one rounding of T − t
    EXPECT_NEAR(a.phases[i].position, b.distance - image.position, 4e-16 * b.distance) << i;
  }
}

TEST(ProfilePlan, RestToRestPeakIsSymmetric) {
  // Too short to reach maxSpeed: the climb and the descent take equal time and equal distance.
  for (const double d : {50.0, 200.0, 600.0}) {
    const VelocityProfile p = PlannedProfile({d, 1000, kAccel, kJerk, 0, 0});
    int top = 0;
    for (int i = 0; i < p.phaseCount; ++i)
      if (p.phases[i].speed == p.peakSpeed) top = i;  // the last entry at the peak ends any cruise
    const double descentTime = p.duration - p.phases[top].time;
    const double descentDistance = p.distance - p.phases[top].position;
    int firstTop = 0;
    while (p.phases[firstTop].speed != p.peakSpeed) ++firstTop;
    EXPECT_NEAR(p.phases[firstTop].time, descentTime, 1e-9 * p.duration) << d;
    // Both sides come from the same closed forms between the same speeds, rounded apart.
    EXPECT_NEAR(p.phases[firstTop].position, descentDistance, 1e-9 * d) << d;
  }
}

// A profile re-planned after it was evaluated (a running move whose corner changes) must evaluate
// its new table at the same time, not the old table's phase at a negative offset.
TEST(ProfilePlan, ReplanningRestartsTheCursorAndRebuildsTheTable) {
  VelocityProfile p = PlannedProfile({1000, 200, kAccel, kJerk, 0, 0});
  const double t = 0.95 * p.duration;  // in the descent, far into the table
  p.Evaluate(t);
  ASSERT_GT(p.phaseCursor, 3);
  p.endSpeed = 150.0;
  p.Plan();
  EXPECT_EQ(p.phaseCursor, 0);
  EXPECT_EQ(p.highSpeed, 150.0);
  EXPECT_EQ(testing::CheckTable(p), "");
  VelocityProfile fresh = PlannedProfile({1000, 200, kAccel, kJerk, 0, 150.0});
  EXPECT_EQ(p.Evaluate(t), fresh.Evaluate(t));
}

TEST(ProfilePlan, PlateauPositionsLeaveTheCruiseWhatTheChangesDoNotUse) {
  const ProfileInputs in{5000, 200, kAccel, kJerk, 0, 0};
  const VelocityProfile p = PlannedProfile(in);
  int cruise = 0;
  for (int i = 1; i < p.phaseCount; ++i)
    if (p.phases[i].speed == 200.0 && p.phases[i - 1].speed == 200.0) cruise = i;
  ASSERT_GT(cruise, 0);
  VelocityProfile scratch = p;
  const double change = scratch.ShortChangeDistance(0.0, 200.0);
  EXPECT_NEAR(p.phases[cruise].position - p.phases[cruise - 1].position, 5000 - 2 * change, 1e-9);
  EXPECT_NEAR(p.phases[cruise].duration, (5000 - 2 * change) / 200.0, 1e-12);
}

}  // namespace
}  // namespace korvath
