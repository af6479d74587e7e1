// The closed-form pieces of a profile: solvers, builders, the table operations and evaluation.

#include <gtest/gtest.h>

#include <cmath>

#include <korvath/planner/profile/velocity_profile.h>
#include "profile_checks.h"

namespace korvath {
namespace {

constexpr double kAccel = 400.0;
constexpr double kJerk = 1000.0;
constexpr double kRampTime = kAccel * kPi / (2.0 * kJerk);  // ≈ 0.628 s
constexpr double kRampGain = kAccel * kRampTime;           // ≈ 251.3 units/s

// A profile with the tour's limits, ready for the solvers and builders (Plan would set rampTime).
VelocityProfile Limits(double distance = 1000.0) {
  VelocityProfile p;
  p.maxAccel = kAccel;
  p.maxJerk = kJerk;
  p.maxSpeed = 200.0;
  p.rampTime = kRampTime;
  p.distance = distance;
  return p;
}

// A table holding only its start state at `speed`, as Plan leaves it before the builders run.
VelocityProfile StartedAt(double speed, double distance = 1000.0) {
  VelocityProfile p = Limits(distance);
  p.phases[0] = {};
  p.phases[0].speed = speed;
  p.phaseCount = 1;
  return p;
}

TEST(ProfileRecord, ConstructionDefaults) {
  const VelocityProfile p;
  EXPECT_EQ(p.phaseCount, 0);
  EXPECT_EQ(p.phaseCursor, 0);
  EXPECT_FALSE(p.reversed);
  EXPECT_EQ(p.lowSpeed, -1.0);
  EXPECT_EQ(p.highSpeed, -1.0);
  EXPECT_EQ(p.cruiseSpeed, -1.0);
  EXPECT_EQ(p.rampTime, -1.0);
  EXPECT_EQ(p.distance, 0.0);
  EXPECT_EQ(p.phases[19].c0, 0.0);
}

TEST(SolveCubic, RootsAndTheCasesThatGiveZero) {
  EXPECT_EQ(SolveCubic(1, 0, 0, 0), 0.0);    // triple root
  EXPECT_EQ(SolveCubic(1, -6, 11, -6), 0.0);  // three real roots 1, 2, 3: h < 0
  EXPECT_EQ(SolveCubic(1, -3, 3, -1), 1.0);  // (x − 1)³: the triple-root branch, −cbrt(−1)
  // x³ + x − 2 = (x − 1)(x² + x + 2): one real root. The cube-root exponent is 3e-16 off 1/3,
  // which moves results of order 1 by far less than 1e-12.
  EXPECT_NEAR(SolveCubic(1, 0, 1, -2), 1.0, 1e-12);
  EXPECT_NEAR(SolveCubic(2, 0, 2, -4), 1.0, 1e-12);  // the same cubic scaled
  EXPECT_NEAR(SolveCubic(1, 0, 0, -8), 2.0, 1e-12);   // f = 0, h > 0: cube root of 8
  EXPECT_NEAR(SolveCubic(1, 0, 0, 27), -3.0, 1e-12);  // negative cube roots keep their sign
  EXPECT_NEAR(SolveCubic(1, -1, 1, -1), 1.0, 1e-12);  // x³ − x² + x − 1: a2 shifts the root
}

TEST(FullChangeDistance, GapOfOneRampPairAndBelow) {
  VelocityProfile p = Limits();
  const double u = 20.0;
  // Just above A·Tr: a constant-acceleration stretch of almost no length.
  const double justAbove = p.FullChangeDistance(u, u + kRampGain * (1 + 1e-9));
  EXPECT_NEAR(justAbove, 2 * u * kRampTime + kAccel * kRampTime * kRampTime, 1e-6);
  EXPECT_EQ(p.FullChangeDistance(u, u + 0.99 * kRampGain), kUnreachable);
  EXPECT_EQ(p.FullChangeDistance(u, u), kUnreachable);
  // Long changes: the three pieces add up to the ramp model's distance.
  const double w = u + 3 * kRampGain;
  const double u1 = u + kRampGain / 2, u2 = w - kRampGain / 2;
  const double expected = (u * kRampTime + kAccel * kRampTime * kRampTime * kRampRiseFactor) +
                          (u2 * u2 - u1 * u1) / (2 * kAccel) +
                          (u2 * kRampTime + kAccel * kRampTime * kRampTime * kRampFallFactor);
  EXPECT_DOUBLE_EQ(p.FullChangeDistance(u, w), expected);
}

TEST(FullChangeDistance, ExactGapOfARampPairIsFiniteForEverySpeed) {
  // u + A·Tr − A·Tr/2 can round an ulp below u + A·Tr/2; that is a zero-length stretch, and the
  // distance must be that of the bare ramp pair, 2·u·Tr + A·Tr².
  VelocityProfile p = Limits();
  int roundedBelow = 0;
  for (double u = 0.5; u < 2000.0; u *= 1.013) {
    const double h = kAccel * kRampTime * 0.5;
    if ((u + kRampGain) - h < u + h) ++roundedBelow;
    const double d = p.FullChangeDistance(u, u + kRampGain);
    ASSERT_NE(d, kUnreachable) << "u " << u;
    // Relative 1e-12: the ramp formulas round each term once or twice.
    EXPECT_NEAR(d, 2 * u * kRampTime + kAccel * kRampTime * kRampTime, 1e-12 * d) << "u " << u;
  }
  EXPECT_GT(roundedBelow, 0) << "the sweep no longer reaches the rounding it is meant to cover";
}

TEST(SolveShortRamps, EqualSpeedsGiveNoChange) {
  VelocityProfile p = Limits(50.0);
  ASSERT_TRUE(p.SolveShortRamps(30.0, 30.0, 50.0));
  EXPECT_EQ(p.shortRampTime, 0.0);
  EXPECT_EQ(p.shortRampAccel, 0.0);
  EXPECT_EQ(p.ShortChangeDistance(30.0, 30.0), 0.0);
}

TEST(SolveShortRamps, TowardsUnreachableFillsTheDistance) {
  VelocityProfile p = Limits();
  const double d = 0.5 * kAccel * kRampTime * kRampTime;  // less than a full pair from rest
  ASSERT_TRUE(p.SolveShortRamps(0.0, kUnreachable, d));
  const double ts = std::cbrt(d * kPi / (2 * kJerk));
  EXPECT_NEAR(p.shortRampTime, ts, 1e-12 * ts);  // the cube-root exponent is 3e-16 off 1/3
  EXPECT_NEAR(p.shortRampAccel, 2 * kJerk * ts / kPi, 1e-12 * kAccel);
  // The pair covers exactly d: rise plus fall from rest, As·Ts².
  EXPECT_NEAR(p.shortRampAccel * p.shortRampTime * p.shortRampTime, d, 1e-12 * d);
  EXPECT_LT(p.shortRampAccel, kAccel);

  p.shortRampTime = 123.0;
  EXPECT_FALSE(p.SolveShortRamps(0.0, kUnreachable, 2.0 * kAccel * kRampTime * kRampTime));
  EXPECT_EQ(p.shortRampTime, 123.0) << "a false answer leaves the working values alone";
}

TEST(SolveShortRamps, GainBelowOneRampPair) {
  VelocityProfile p = Limits();
  const double dv = 100.0;
  ASSERT_TRUE(p.SolveShortRamps(10.0, 10.0 + dv, 1000.0));
  EXPECT_NEAR(p.shortRampAccel * p.shortRampTime, dv, 1e-12 * dv);  // the pair gains exactly dv
  EXPECT_FALSE(p.SolveShortRamps(10.0, 10.0 + kRampGain, 1000.0));  // needs a constant stretch

  // Too little distance even for full ramps, and a small gain: the pair stops at the gain.
  ASSERT_TRUE(p.SolveShortRamps(10.0, 15.0, 50.0));
  EXPECT_NEAR(p.shortRampAccel * p.shortRampTime, 5.0, 1e-12 * 5.0);
  // ... and a large gain: the pair fills the distance, 2·v·Ts + As·Ts² = dist.
  ASSERT_TRUE(p.SolveShortRamps(10.0, 200.0, 50.0));
  const double ts = p.shortRampTime;
  EXPECT_NEAR(2 * 10.0 * ts + p.shortRampAccel * ts * ts, 50.0, 1e-12 * 50.0);
  EXPECT_LT(p.shortRampAccel * ts, 190.0);
}

TEST(PeakSpeedForDistance, SolvesTheTwoFullChanges) {
  VelocityProfile p = Limits();
  const struct {
    double a, b, dist;
  } cases[] = {{0, 0, 600}, {0, 50, 900}, {80, 10, 1500}, {300, 300, 5000}};
  for (const auto& c : cases) {
    const double peak = p.PeakSpeedForDistance(c.a, c.b, c.dist);
    ASSERT_GE(peak - std::max(c.a, c.b), kRampGain) << "case outside the solver's range";
    const double total = p.FullChangeDistance(c.a, peak) + p.FullChangeDistance(c.b, peak);
    EXPECT_NEAR(total, c.dist, 1e-9 * c.dist) << c.a << " " << c.b << " " << c.dist;
  }
}

TEST(AppendFullChange, ExactDistanceDropsTheCruiseAndMoreKeepsIt) {
  VelocityProfile p = StartedAt(0.0);
  const double needed = p.FullChangeDistance(0.0, 300.0);
  p.AppendFullChange(0.0, 300.0, kAccel, needed);
  EXPECT_EQ(p.phaseCount, 4);
  EXPECT_DOUBLE_EQ(p.phases[3].speed, 300.0);
  EXPECT_EQ(p.phases[3].accel, 0.0);
  EXPECT_NEAR(p.phases[3].position, needed, 1e-12 * needed);
  EXPECT_NEAR(p.phases[3].time, 2 * kRampTime + (300.0 - kRampGain) / kAccel, 1e-12);

  VelocityProfile q = StartedAt(0.0);
  q.AppendFullChange(0.0, 300.0, kAccel, needed + 1.0);
  ASSERT_EQ(q.phaseCount, 5);
  EXPECT_NEAR(q.phases[4].position - q.phases[3].position, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(q.phases[4].speed, 300.0);
  EXPECT_NEAR(q.phases[4].duration, 1.0 / 300.0, 1e-12);
}

TEST(AppendFullChange, TooLittleDistanceLowersTheTop) {
  VelocityProfile p = StartedAt(0.0);
  const double needed = p.FullChangeDistance(0.0, 400.0);
  p.AppendFullChange(0.0, 400.0, kAccel, 0.8 * needed);
  const ProfilePhase& last = p.phases[p.phaseCount - 1];
  EXPECT_LT(last.speed, 400.0);
  EXPECT_GT(last.speed, kRampGain);
  EXPECT_NEAR(last.position, 0.8 * needed, 1e-9 * needed);  // it fills the distance given
}

TEST(AppendFullChange, DescentIsTheMirroredClimb) {
  // As in a plan, the change follows a phase already in the table (a cruise of 10 here).
  constexpr double kTop = 200.0 + kRampGain;
  VelocityProfile climb = StartedAt(50.0);
  climb.AppendCruise(50.0, 10.0);
  const int before = climb.phaseCount;
  climb.AppendFullChange(50.0, kTop, kAccel, 1000.0);

  VelocityProfile descent = StartedAt(kTop);
  descent.AppendCruise(kTop, 10.0);
  descent.AppendFullChange(kTop, 50.0, kAccel, 1000.0);
  ASSERT_EQ(descent.phaseCount, climb.phaseCount);
  const int n = descent.phaseCount;
  EXPECT_EQ(descent.phases[0].speed, kTop);
  EXPECT_EQ(descent.phases[before - 1].speed, kTop);
  for (int i = before; i < n; ++i) {
    EXPECT_LE(descent.phases[i].accel, 0.0) << i;
    EXPECT_LE(descent.phases[i].speed, descent.phases[i - 1].speed) << i;
    EXPECT_GE(descent.phases[i].time, descent.phases[i - 1].time) << i;
  }
  EXPECT_EQ(descent.phases[n - 1].accel, 0.0);
  EXPECT_EQ(descent.phases[n - 1].speed, 50.0);
  EXPECT_NEAR(descent.phases[n - 1].position, 1010.0, 1e-9);
  // The change, its cruise at kTop included, lasts as long turned around as it does climbing.
  EXPECT_NEAR(descent.phases[n - 1].time - descent.phases[before - 1].time,
              climb.phases[n - 1].time - climb.phases[before - 1].time, 1e-12);
  // The climb's cruise comes first in the descent, at the top speed.
  EXPECT_NEAR(descent.phases[before].speed, kTop, 1e-9);
  EXPECT_EQ(descent.phases[before].accel, 0.0);
}

TEST(AppendShortChange, ExactDistanceEndsThereExactly) {
  VelocityProfile p = StartedAt(10.0);
  p.phases[0].position = 7.0;  // a non-zero base shows that s0 + dist is used
  const double needed = p.ShortChangeDistance(10.0, 110.0);
  p.AppendShortChange(10.0, 110.0, needed);
  ASSERT_EQ(p.phaseCount, 3);
  EXPECT_EQ(p.phases[2].position, 7.0 + needed);
  EXPECT_NEAR(p.phases[2].speed, 110.0, 1e-9);
  EXPECT_NEAR(p.phases[1].speed, 60.0, 1e-9);  // halfway at the end of the rise
  EXPECT_EQ(p.phases[2].accel, 0.0);
}

TEST(AppendShortChange, ExactTieTakesTheFullRampPair) {
  // SolveShortRamps answers false for a gain of exactly A·Tr with room for full ramps; the
  // builder then takes Ts = rampTime and As = maxAccel, whatever the working values held.
  VelocityProfile p = StartedAt(0.0);
  p.shortRampTime = 99.0;
  p.shortRampAccel = 99.0;
  const double pair = kAccel * kRampTime * kRampTime;
  p.AppendShortChange(0.0, kRampGain, pair + 10.0);
  ASSERT_EQ(p.phaseCount, 4);
  EXPECT_EQ(p.phases[1].time, kRampTime);
  EXPECT_EQ(p.phases[1].accel, kAccel);
  EXPECT_EQ(p.phases[2].time, 2 * kRampTime);
  EXPECT_DOUBLE_EQ(p.phases[2].speed, kRampGain);
  EXPECT_NEAR(p.phases[2].position, pair, 1e-12 * pair);
  EXPECT_NEAR(p.phases[3].position, pair + 10.0, 1e-12 * pair);
}

TEST(Mirror, TwiceRestoresAndOnceTurnsAClimbAround) {
  testing::ProfileInputs in{1000.0, 200.0, kAccel, kJerk, 50.0, 200.0};
  const VelocityProfile planned = testing::PlannedProfile(in);
  VelocityProfile p = planned;
  p.Mirror(0);
  EXPECT_FALSE(p.reversed);
  EXPECT_EQ(p.lowSpeed, planned.highSpeed);
  EXPECT_EQ(p.highSpeed, planned.lowSpeed);
  const int n = p.phaseCount;
  EXPECT_EQ(p.phases[0].speed, 200.0);
  EXPECT_EQ(p.phases[n - 1].speed, 50.0);
  EXPECT_EQ(p.phases[n - 1].time, planned.phases[n - 1].time);
  EXPECT_EQ(p.phases[n - 1].position, planned.phases[n - 1].position);
  for (int i = 0; i < n; ++i) EXPECT_EQ(p.phases[i].accel, -planned.phases[n - 1 - i].accel) << i;

  p.Mirror(0);
  EXPECT_EQ(p.lowSpeed, planned.lowSpeed);
  EXPECT_EQ(p.highSpeed, planned.highSpeed);
  for (int i = 0; i < n; ++i) {
    const ProfilePhase& a = p.phases[i];
    const ProfilePhase& b = planned.phases[i];
    // T − (T − t) is t to an ulp of T.
    EXPECT_NEAR(a.time, b.time, 4e-16 * planned.duration) << i;
    EXPECT_NEAR(a.position, b.position, 4e-16 * planned.distance) << i;
    EXPECT_EQ(a.speed, b.speed) << i;
    EXPECT_EQ(a.accel, b.accel) << i;
    EXPECT_EQ(a.duration, b.duration) << i;
  }
}

TEST(Summarize, PeakNeverBelowZero) {
  VelocityProfile p = StartedAt(0.0);
  p.phases[1] = {};
  p.phases[1].time = 2.0;
  p.phaseCount = 2;
  p.Summarize();
  EXPECT_EQ(p.peakSpeed, 0.0);
  EXPECT_EQ(p.duration, 2.0);
}

TEST(Evaluate, BeforeTheStartCruisesAndBeyondTheEnd) {
  VelocityProfile p = testing::PlannedProfile({1000.0, 200.0, kAccel, kJerk, 0.0, 0.0});
  ASSERT_EQ(p.phaseCursor, 0);
  EXPECT_EQ(p.Evaluate(-1.0), 0.0);  // cursor 0: nothing has begun
  EXPECT_EQ(p.Evaluate(0.0), 0.0);
  EXPECT_EQ(p.phaseCursor, 0);

  // Plateau at 200: the cruise is entry 3 (climb of two short ramps, then the cruise).
  ASSERT_EQ(p.phaseCount, 6);
  const ProfilePhase& start = p.phases[2];
  ASSERT_EQ(p.phases[3].speed, 200.0);
  ASSERT_EQ(p.phases[3].accel, 0.0);
  const double t = start.time + 0.25 * p.phases[3].duration;
  // The cruise's quintic is a straight line up to the fit's rounding at positions of ~1000.
  EXPECT_NEAR(p.Evaluate(t), start.position + 200.0 * (t - start.time), 1e-9);
  EXPECT_EQ(p.phaseCursor, 3);
  // An earlier time keeps the cursor where it is and reads the same phase backwards.
  EXPECT_NEAR(p.Evaluate(start.time - 0.001), start.position - 0.2, 1e-9);
  EXPECT_EQ(p.phaseCursor, 3);

  const double end = p.Evaluate(p.duration);
  EXPECT_NEAR(end, p.distance, 1e-9);
  const double beyond = p.Evaluate(p.duration + 0.01);
  EXPECT_EQ(p.phaseCursor, p.phaseCount - 1);
  EXPECT_TRUE(std::isfinite(beyond));
}

TEST(Evaluate, TimeOnABoundaryBelongsToThePhaseEndingThere) {
  VelocityProfile p = testing::PlannedProfile({1000.0, 200.0, kAccel, kJerk, 0.0, 0.0});
  const double boundary = p.phases[2].time;
  EXPECT_NEAR(p.Evaluate(boundary), p.phases[2].position, 1e-9);
  EXPECT_EQ(p.phaseCursor, 2);
}

}  // namespace
}  // namespace korvath
