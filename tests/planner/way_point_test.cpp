// One move: its planning with the synchronisation rule, and its interpolation cycle by cycle.

#include <korvath/planner/moves/way_point.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "same_record.h"
#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

// The quintics meet the ramps only at phase boundaries: near a stop from 200 units/s they run past
// the end by about 1e-5 and step back by about 1e-6 a cycle (measured 8.6e-6 and 9.5e-7).
constexpr double kOvershoot = 1e-4;
constexpr double kSettleBack = 1e-5;

WayPoint Planned(const AxisPosition& start, const AxisPosition& target) {
  WayPoint w;
  w.Plan(SyncMode::Independent, start, target, kFeed, kAccel, kJerk);
  return w;
}

VelocityProfile RestToRest(double distance) {
  VelocityProfile p;
  p.distance = distance;
  p.maxSpeed = kFeed;
  p.maxAccel = kAccel;
  p.maxJerk = kJerk;
  p.Plan();
  return p;
}

// Cycles a lone move may take before its clock passes the end: its duration and a spare cycle. A
// copy is asked, so that the move under test keeps any pending re-plan for its first Advance.
double CycleBound(WayPoint w) { return w.GetDuration() / kCycle + 2; }

// Steps a lone move to its end the way the planner does, collecting every evaluated position.
std::vector<AxisPosition> StepAlone(WayPoint& w) {
  std::vector<AxisPosition> samples;
  const double bound = CycleBound(w);
  while (w.Advance(kCycle)) {
    if (static_cast<double>(samples.size()) > bound) {
      ADD_FAILURE() << "stepping runs past the move's duration";
      break;
    }
    samples.push_back(w.Evaluate());
  }
  return samples;
}

// The auxiliary distance whose rest-to-rest profile lasts `share` of the path profile's duration.
double AuxDistanceFor(double pathDistance, double share) {
  const double target = share * RestToRest(pathDistance).duration;
  double lo = 1e-6, hi = 1e4;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (RestToRest(mid).duration < target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(WayPointPlan, LineMoveFields) {
  const WayPoint w = Planned(At(0), At(100));
  EXPECT_EQ(w.pathLength, 100.0);
  EXPECT_EQ(w.auxLength, 0.0);
  EXPECT_EQ(w.pathType, PathType::Line);
  EXPECT_EQ(w.syncMode, SyncMode::Independent);
  EXPECT_EQ(w.pathProfile.distance, 100.0);
  EXPECT_EQ(w.pathProfile.lowSpeed, 0.0);
  EXPECT_EQ(w.pathProfile.highSpeed, 0.0);
  EXPECT_GT(w.pathProfile.phaseCount, 1);
  EXPECT_EQ(w.auxProfile.phaseCount, 0) << "no auxiliary motion, no auxiliary plan";
  EXPECT_EQ(w.lastPosition, At(0));
  EXPECT_EQ(w.time, 0.0);
  EXPECT_EQ(w.lastStep, kNoStepYet);
  EXPECT_EQ(w.blendInTime, 0.0);
  EXPECT_EQ(w.blendOutTime, 0.0);
  EXPECT_EQ(w.pathSpeed, 0.0);
  EXPECT_EQ(w.pathAccel, 0.0);
  EXPECT_EQ(w.axisVelocity, AxisValues{});
  EXPECT_EQ(w.axisAccel, AxisValues{});
  EXPECT_TRUE(w.replanPending);
}

TEST(WayPointPlan, LengthsOfPathAndAuxiliaryGroups) {
  EXPECT_EQ(Planned(At(0), At(3, 4)).pathLength, 5.0);

  const WayPoint aux = Planned(At(0), At(0, 0, 0, 90));
  EXPECT_EQ(aux.pathLength, 0.0);
  EXPECT_EQ(aux.pathType, PathType::AuxOnly);
  EXPECT_EQ(aux.auxLength, 90.0);
  EXPECT_EQ(aux.aux1Delta, (Vector3{90, 0, 0}));
  EXPECT_EQ(aux.pathProfile.phaseCount, 0) << "the path profile of an auxiliary-only move is never planned";
  EXPECT_EQ(aux.syncMode, SyncMode::Independent);

  AxisPosition target;
  target[3] = 3.0;
  target[6] = 4.0;
  const WayPoint both = Planned(At(0), target);
  EXPECT_EQ(both.aux1Length, 3.0);
  EXPECT_EQ(both.aux2Length, 4.0);
  EXPECT_EQ(both.auxLength, 5.0);
}

TEST(WayPointPlan, SynchronisationRule) {
  const double path = 100.0;
  const VelocityProfile alone = RestToRest(path);

  // Auxiliary motion longer than the path: the path slows to the auxiliary duration.
  const WayPoint longer = Planned(At(0), At(path, 0, 0, 300));
  EXPECT_EQ(longer.syncMode, SyncMode::Synchronised);
  EXPECT_LT(longer.pathProfile.maxSpeed, alone.peakSpeed);
  EXPECT_DOUBLE_EQ(longer.pathProfile.maxSpeed, alone.peakSpeed / (longer.auxProfile.duration / alone.duration));
  // Only the cruise speed is scaled, not the ramps: the path takes longer, not yet as long.
  EXPECT_GT(longer.pathProfile.duration, alone.duration);
  EXPECT_LT(longer.pathProfile.duration, longer.auxProfile.duration);

  // 0.9 of the path's duration: maxSpeed = first peak / 0.9, above the peak.
  const double aux09 = AuxDistanceFor(path, 0.9);
  const WayPoint near = Planned(At(0), At(path, 0, 0, aux09));
  EXPECT_EQ(near.syncMode, SyncMode::Synchronised);
  const double ratio = near.auxProfile.duration / alone.duration;
  EXPECT_NEAR(ratio, 0.9, 1e-9);  // the bisection's own precision
  EXPECT_DOUBLE_EQ(near.pathProfile.maxSpeed, alone.peakSpeed / ratio);
  EXPECT_GT(near.pathProfile.maxSpeed, alone.peakSpeed);

  // At most 0.8: nothing changes.
  const double aux08 = AuxDistanceFor(path, 0.79);
  const WayPoint apart = Planned(At(0), At(path, 0, 0, aux08));
  EXPECT_EQ(apart.syncMode, SyncMode::Independent);
  EXPECT_EQ(apart.pathProfile.maxSpeed, kFeed);
  EXPECT_EQ(apart.pathProfile.duration, alone.duration);
}

TEST(WayPointDuration, PendingReplanHappensOnce) {
  // A synchronised move's duration shifts with every application of the rule; the duration read
  // before running must be the one the move keeps.
  WayPoint w = Planned(At(0), At(100, 0, 0, 300));
  ASSERT_EQ(w.syncMode, SyncMode::Synchronised);
  const double first = w.GetDuration();
  EXPECT_FALSE(w.replanPending);
  EXPECT_EQ(w.GetDuration(), first);
  w.Advance(kCycle);
  w.Evaluate();
  EXPECT_EQ(w.GetDuration(), first);

  WayPoint v = Planned(At(0), At(100, 0, 0, 300));
  v.Advance(kCycle);
  v.Evaluate();  // Evaluate first: it takes the one re-plan instead
  EXPECT_FALSE(v.replanPending);
  EXPECT_EQ(v.GetDuration(), first);
}

// A path alone re-planned before its first read runs as if it had been planned at once: SetUp may
// leave the plan to that re-plan. A move with further axes is not left so (its plan decides its
// synchronisation), but the re-plan is the same rule for it too.
TEST(WayPointDuration, SetUpThenFirstReadRunsAsAPlanMadeAtOnce) {
  struct Case {
    const char* name;
    AxisPosition start, target;
    double startSpeed;  // as a blend of zero length leaves it, not planned again
  };
  const Case cases[] = {
      {"path from rest", At(0), At(100), 0.0},
      {"short path from rest", At(0), At(0.3, 0.4), 0.0},
      {"path from a corner", At(0), At(30, 40), 150.0},
      {"path with further axes", At(0), At(100, 0, 0, 30), 0.0},
      {"further axes alone", At(0), At(0, 0, 0, 90), 0.0},
  };
  for (const Case& c : cases) {
    WayPoint setUp, planned;
    setUp.SetUp(SyncMode::Independent, c.start, c.target, kFeed, kAccel, kJerk);
    planned.Plan(SyncMode::Independent, c.start, c.target, kFeed, kAccel, kJerk);
    for (WayPoint* w : {&setUp, &planned}) w->pathProfile.startSpeed = c.startSpeed;
    EXPECT_EQ(setUp.GetDuration(), planned.GetDuration()) << c.name;
    AxisPosition a, b;
    int cycles = 0;
    for (bool running = true; running; ++cycles) {
      running = setUp.AdvanceAndEvaluate(kCycle, a);
      ASSERT_EQ(running, planned.AdvanceAndEvaluate(kCycle, b)) << c.name << ", cycle " << cycles;
      ASSERT_TRUE(SameBits(a, b)) << c.name << ", cycle " << cycles;
      ASSERT_LT(cycles, 100'000) << c.name;
    }
    EXPECT_GT(cycles, 10) << c.name;
  }
}

TEST(WayPointInterpolation, SingleMoveRisesToItsEndAndOverrunsLessThanACycle) {
  WayPoint w = Planned(At(0), At(100));
  const double duration = w.GetDuration();
  std::vector<AxisPosition> samples;
  while (w.Advance(kCycle)) {
    ASSERT_LE(static_cast<double>(samples.size()), duration / kCycle + 2) << "the clock does not advance";
    ASSERT_LE(w.time, duration);
    samples.push_back(w.Evaluate());
  }
  EXPECT_GT(w.time, duration);
  EXPECT_GT(w.overrun, 0.0);
  EXPECT_LT(w.overrun, kCycle);
  EXPECT_NEAR(w.overrun, w.time - duration, 1e-15);
  EXPECT_NEAR(static_cast<double>(samples.size()), std::floor(duration / kCycle), 1.0);

  double previous = 0.0;
  for (const AxisPosition& q : samples) {
    // The last phase's quintic runs about 1e-5 past the end and settles back by about 1e-6 a cycle.
    ASSERT_GE(q[0], previous - kSettleBack);
    ASSERT_LE(q[0], 100.0 + kOvershoot);
    previous = q[0];
    for (std::size_t axis = 1; axis < kAxisCount; ++axis) ASSERT_EQ(q[axis], 0.0);
  }
  // One cycle from rest under a jerk limit moves next to nothing; the quintic's dip below 0 there
  // is returned as 0.
  EXPECT_GE(samples.front()[0], 0.0);
  EXPECT_LT(samples.front()[0], 1e-6);
  EXPECT_NEAR(samples.back()[0], 100.0, 1e-3);  // within a cycle of the stop, at a crawl
}

TEST(WayPointInterpolation, LineEndsAtItsPoints) {
  WayPoint w = Planned(At(0), At(30, 40));
  w.time = 0.0;
  w.lastStep = kCycle;
  EXPECT_EQ(w.Evaluate(), At(0)) << "t = blendInTime gives startPoint";
  w.time = w.pathProfile.duration;
  const AxisPosition end = w.Evaluate();
  EXPECT_NEAR(end[0], 30.0, 1e-9);  // the quintic meets the distance to its fit's rounding
  EXPECT_NEAR(end[1], 40.0, 1e-9);
}

TEST(WayPointInterpolation, EvaluateBlendEndsAndMiddle) {
  const BlendRows rows{{{1, 2, 3, 4}, {5, 6, 7, 8}, {-1, 0.5, 2, -3}}};
  const Vector3 atStart = WayPoint::EvaluateBlend(rows, 0.0);
  const Vector3 atEnd = WayPoint::EvaluateBlend(rows, 1.0);
  const Vector3 middle = WayPoint::EvaluateBlend(rows, 0.5);
  const double c0[3] = {1, 5, -1}, c1[3] = {2, 6, 0.5}, c2[3] = {3, 7, 2}, c3[3] = {4, 8, -3};
  const double got0[3] = {atStart.x, atStart.y, atStart.z};
  const double got1[3] = {atEnd.x, atEnd.y, atEnd.z};
  const double gotHalf[3] = {middle.x, middle.y, middle.z};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(got0[k], c0[k]);
    EXPECT_DOUBLE_EQ(got1[k], c1[k] + c3[k]);
    const double l1 = c0[k] + c2[k] * 0.5, l2 = c1[k] + c3[k] * 0.5;
    EXPECT_DOUBLE_EQ(gotHalf[k], l1 + (l2 - l1) / 2 + 7.5 / 64 * (c3[k] - c2[k]));
  }
}

TEST(WayPointInterpolation, HandOverCarriesTheOverrunAndTheLastSample) {
  WayPoint first = Planned(At(0), At(1));
  StepAlone(first);
  WayPoint next = Planned(At(1), At(2));
  next.HandOver(first);
  EXPECT_EQ(next.time, first.overrun);
  EXPECT_TRUE(next.handedOver);
  EXPECT_EQ(next.lastPosition, first.lastPosition);
  EXPECT_EQ(next.pathSpeed, first.pathSpeed);
  EXPECT_EQ(next.axisVelocity, first.axisVelocity);
  EXPECT_TRUE(next.Advance(kCycle));
  EXPECT_EQ(next.time, first.overrun) << "the step is already inside the overrun";
  EXPECT_EQ(next.lastStep, kCycle);
  EXPECT_FALSE(next.handedOver);
}

TEST(WayPointInterpolation, AuxiliaryAxes) {
  WayPoint still = Planned(At(0, 0, 0, 30), At(100, 0, 0, 30));
  EXPECT_EQ(still.auxLength, 0.0);
  for (const AxisPosition& q : StepAlone(still)) ASSERT_EQ(q[3], 30.0);

  WayPoint only = Planned(At(5, 6, 7), At(5, 6, 7, 90));
  EXPECT_EQ(only.GetDuration(), only.auxProfile.duration);
  const std::vector<AxisPosition> samples = StepAlone(only);
  ASSERT_FALSE(samples.empty());
  for (const AxisPosition& q : samples) {
    ASSERT_EQ(q[0], 5.0);
    ASSERT_EQ(q[1], 6.0);
    ASSERT_EQ(q[2], 7.0);
  }
  EXPECT_LT(samples.front()[3], 1e-3);
  EXPECT_NEAR(samples.back()[3], 90.0, 1e-3);

  AxisPosition target = At(10);
  target[3] = 3.0;
  target[6] = 4.0;
  WayPoint both = Planned(At(0), target);
  for (const AxisPosition& q : StepAlone(both)) ASSERT_NEAR(q[6], 4.0 / 3.0 * q[3], 1e-12);
  both.time = both.GetDuration();
  const AxisPosition end = both.Evaluate();
  EXPECT_NEAR(end[3], 3.0, 1e-9);
  EXPECT_NEAR(end[6], 4.0, 1e-9);
}

TEST(WayPointInterpolation, AuxiliaryProfileStretchedOverBlends) {
  // With blends of 0.1 s on either side, the auxiliary profile is read at t · Ta / D.
  WayPoint w = Planned(At(0), At(100, 0, 0, 5));
  ASSERT_EQ(w.syncMode, SyncMode::Independent);
  w.GetDuration();
  w.blendInTime = 0.1;
  w.blendOutTime = 0.1;  // rows stay zero: only the auxiliary axes are looked at here
  const double total = w.GetDuration();
  const double ta = w.auxProfile.duration;
  VelocityProfile reference = w.auxProfile;
  w.lastStep = kCycle;
  for (const double t : {0.05, 0.3, 0.5 * total, total - 0.05, total}) {
    w.time = t;
    const double expected = reference.Evaluate(t / total * ta) / w.auxLength * 5.0;
    EXPECT_DOUBLE_EQ(w.Evaluate()[3], expected) << t;
  }
  EXPECT_NEAR(w.lastPosition[3], 5.0, 1e-9);
}

TEST(WayPointSamples, VelocitiesAndAccelerationsAreDifferenceQuotients) {
  WayPoint w;  // a bare record: X moves 0.1 and A 0.1 within one step
  w.lastStep = kCycle;
  w.aux1Start = {0.1, 0, 0};
  const AxisPosition q = w.RecordSample(At(0.1));
  EXPECT_EQ(q, At(0.1, 0, 0, 0.1));
  EXPECT_DOUBLE_EQ(w.pathSpeed, std::sqrt(0.02) / kCycle);
  EXPECT_DOUBLE_EQ(w.pathAccel, std::sqrt(0.02) / kCycle / kCycle);
  EXPECT_DOUBLE_EQ(w.axisVelocity[0], 100.0);
  EXPECT_DOUBLE_EQ(w.axisAccel[3], 100.0 / kCycle);

  // pathAccel follows the change of pathSpeed over the last step.
  const double before = w.pathSpeed;
  w.RecordSample(At(0.15));
  EXPECT_DOUBLE_EQ(w.pathSpeed, 50.0);
  EXPECT_DOUBLE_EQ(w.pathAccel, (50.0 - before) / kCycle);
}

TEST(WayPointSamples, FirstEvaluationAgainstTheStart) {
  WayPoint w = Planned(At(1, 2, 3), At(101, 2, 3));
  ASSERT_TRUE(w.Advance(kCycle));
  const AxisPosition q = w.Evaluate();
  EXPECT_DOUBLE_EQ(w.axisVelocity[0], (q[0] - 1.0) / kCycle);
  EXPECT_DOUBLE_EQ(w.axisAccel[0], w.axisVelocity[0] / kCycle);
  EXPECT_EQ(w.axisVelocity[1], 0.0);
}

TEST(WayPointSamples, BeforeTheFirstStepVelocitiesAreNearZero) {
  WayPoint w = Planned(At(0), At(100));
  w.time = 1.0;  // evaluated without an Advance: lastStep is still the placeholder
  w.Evaluate();
  EXPECT_LT(w.pathSpeed, 0.1);
}

TEST(WayPointSamples, ACopyEvaluatesLikeItsSource) {
  WayPoint source = Planned(At(0), At(50, 20, 0, 7));
  source.Advance(kCycle);
  source.Evaluate();
  WayPoint copy = source;
  const double bound = CycleBound(source);
  for (double cycle = 0;; ++cycle) {
    ASSERT_LE(cycle, bound) << "stepping runs past the move's duration";
    const bool a = source.Advance(kCycle);
    const bool b = copy.Advance(kCycle);
    ASSERT_EQ(a, b);
    if (!a) break;
    ASSERT_EQ(source.Evaluate(), copy.Evaluate());
    ASSERT_EQ(source.pathSpeed, copy.pathSpeed);
  }
}

}  // namespace
}  // namespace korvath
