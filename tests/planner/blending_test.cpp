// Corner blends between two moves: admission, length caps, corner speed, curve and timing.

#include <korvath/planner/blending/blend_moves.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

struct Corner {
  WayPoint previous, next;
};

Corner Blended(const AxisPosition& a, const AxisPosition& b, const AxisPosition& c, double blendLength) {
  Corner k;
  k.previous.Plan(SyncMode::Independent, a, b, kFeed, kAccel, kJerk);
  k.next.Plan(SyncMode::Independent, b, c, kFeed, kAccel, kJerk);
  BlendMoves(k.previous, k.next, blendLength);
  return k;
}

void ExpectNear(const Vector3& got, const Vector3& want, double tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST(BlendMoves, CornerSpeedKeepsToTheSlowerOfTheTwoFeedrates) {
  // Straight on, so that only the feedrates limit the corner: a fast move into a slow one (a plunge
  // after a rapid), and a slow one into a fast one.
  struct FeedCase {
    const char* name;
    double previousFeed, nextFeed;
  };
  const FeedCase cases[] = {{"fast into slow", 150, 40}, {"slow into fast", 40, 150}, {"equal", 120, 120}};
  for (const FeedCase& c : cases) {
    Corner k;
    k.previous.Plan(SyncMode::Independent, At(0), At(300), c.previousFeed, kAccel, kJerk);
    k.next.Plan(SyncMode::Independent, At(300), At(400), c.nextFeed, kAccel, kJerk);
    BlendMoves(k.previous, k.next, 10.0);
    const double slower = std::min(c.previousFeed, c.nextFeed);
    EXPECT_EQ(k.previous.cornerSpeed, slower) << c.name;
    EXPECT_EQ(k.next.pathProfile.startSpeed, slower) << c.name;
    // Neither move cruises above its own feedrate (to the profile's rounding).
    EXPECT_LE(k.previous.pathProfile.peakSpeed, c.previousFeed * (1 + 1e-12)) << c.name;
    EXPECT_LE(k.next.pathProfile.peakSpeed, c.nextFeed * (1 + 1e-12)) << c.name;
  }
}

TEST(BlendMoves, SquareCorner) {
  const Corner k = Blended(At(0), At(100), At(100, 100), 10.0);
  const WayPoint& p = k.previous;
  const WayPoint& n = k.next;

  const double jerkBound = std::cbrt(2 * kJerk * 100 / (8 * std::cos(kPi / 4)));
  EXPECT_NEAR(jerkBound, 32.8, 0.05);
  EXPECT_NEAR(p.cornerSpeedLimit, jerkBound, 1e-12 * jerkBound);  // pow(·, 1/3) against cbrt
  EXPECT_EQ(p.cornerSpeed, p.cornerSpeedLimit) << "90 units either side reach the corner speed";
  EXPECT_EQ(p.blendOutLength, 10.0);
  EXPECT_DOUBLE_EQ(p.blendOutTime, 10.0 / p.cornerSpeed);
  EXPECT_NEAR(2 * p.blendOutTime, 0.609, 0.001);
  EXPECT_EQ(n.blendInTime, p.blendOutTime);

  ExpectNear(p.blendStartPoint, {90, 0, 0}, 1e-12, "leaves the first side");
  ExpectNear(p.blendEndPoint, {100, 10, 0}, 1e-12, "joins the second side");
  ExpectNear(WayPoint::EvaluateBlend(p.blendOut, 0.5), {100 - 75.0 / 32, 75.0 / 32, 0}, 1e-12, "passes inside");
  ExpectNear(p.cornerApproach, {10, 0, 0}, 1e-12, "approach");
  ExpectNear(p.cornerDeparture, {0, 10, 0}, 1e-12, "departure");
  EXPECT_EQ(p.endPoint, p.blendStartPoint);
  EXPECT_EQ(n.startPoint, p.blendEndPoint);
  EXPECT_EQ(p.pathProfile.distance, 90.0);
  EXPECT_EQ(n.pathProfile.distance, 90.0);
  EXPECT_EQ(p.pathLength, 100.0) << "the planned length stays";
  EXPECT_EQ(p.pathProfile.endSpeed, p.cornerSpeed);
  EXPECT_EQ(n.pathProfile.startSpeed, p.cornerSpeed);
  EXPECT_EQ(p.pathProfile.highSpeed, p.cornerSpeed) << "re-planned to end at the corner speed";
  EXPECT_EQ(n.pathProfile.lowSpeed, p.cornerSpeed);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(n.blendIn[axis].c0, p.blendOut[axis].c0);
    EXPECT_EQ(n.blendIn[axis].c1, p.blendOut[axis].c1);
    EXPECT_EQ(n.blendIn[axis].c2, p.blendOut[axis].c2);
    EXPECT_EQ(n.blendIn[axis].c3, p.blendOut[axis].c3);
  }
}

TEST(BlendMoves, CurveMeetsBothLinesWithoutAJump) {
  const Corner k = Blended(At(0), At(100), At(100, 100), 10.0);
  const BlendRows& rows = k.previous.blendOut;
  const double t = k.previous.blendOutTime;
  ExpectNear(WayPoint::EvaluateBlend(rows, 0.0), {90, 0, 0}, 1e-12, "start");
  ExpectNear(WayPoint::EvaluateBlend(rows, 1.0), {100, 10, 0}, 1e-12, "end");
  // Central differences in u, converted to time (du/dt = 1/2T): the velocity at both ends is the
  // corner speed along each line, the acceleration 0. The step of 1e-4 leaves truncation errors
  // of 1e-8 in the velocity and rounding of 1e-5 in the second difference.
  const double h = 1e-4;
  for (const double u : {h, 1.0 - h}) {
    const Vector3 a = WayPoint::EvaluateBlend(rows, u - h);
    const Vector3 b = WayPoint::EvaluateBlend(rows, u);
    const Vector3 c = WayPoint::EvaluateBlend(rows, u + h);
    const Vector3 velocity = (c - a) * (1.0 / (2 * h * 2 * t));
    const Vector3 accel = (c - b * 2.0 + a) * (1.0 / (h * h * 4 * t * t));
    const Vector3 along = u < 0.5 ? Vector3{k.previous.cornerSpeed, 0, 0} : Vector3{0, k.previous.cornerSpeed, 0};
    ExpectNear(velocity, along, 1e-3, "velocity at the ends of the blend");
    ExpectNear(accel, {0, 0, 0}, 0.5, "acceleration at the ends of the blend");  // 0.1 % of the limit
  }
}

TEST(BlendMoves, CornerSpeedByAngle) {
  // Straight on: no angle limit, the corner is limited by maxSpeed alone.
  const Corner straight = Blended(At(0), At(300), At(600), 10.0);
  EXPECT_EQ(straight.previous.cornerSpeedLimit, kFeed);
  EXPECT_EQ(straight.previous.cornerSpeed, kFeed) << "290 units either side reach 200 from rest";
  // With 90 units before it the first move only climbs to about 172.8, and the corner follows.
  const Corner shorter = Blended(At(0), At(100), At(300), 10.0);
  EXPECT_EQ(shorter.previous.cornerSpeedLimit, kFeed);
  EXPECT_LT(shorter.previous.cornerSpeed, 175.0);
  EXPECT_EQ(shorter.previous.cornerSpeed, shorter.previous.pathProfile.highSpeed);

  // Full reversal: θ = 0, v_a = √(0.8·A·x), v_j = (J·x²/4)^(1/3); the smaller one.
  EXPECT_EQ(AngleAt({100, 0, 0}, {0, 0, 0}, {50, 0, 0}), 0.0);
  const WayPoint plannedBefore = [] {
    WayPoint w;
    w.Plan(SyncMode::Independent, At(0), At(100), kFeed, kAccel, kJerk);
    return w;
  }();
  const double x = 10.0;
  const double va = std::sqrt(0.8 * kAccel * x);
  const double vj = std::cbrt(kJerk * x * x / 4);
  EXPECT_NEAR(BlendCornerSpeed(0.0, x, plannedBefore), std::min(va, vj), 1e-9 * std::min(va, vj));

  // A blend length of 0 still yields the speed for 0.001: about 0.07 at a right angle.
  EXPECT_NEAR(BlendCornerSpeed(kPi / 2, 0.0, plannedBefore), 0.0707, 1e-4);
}

TEST(BlendMoves, ShortMovesCapTheBlendLength) {
  const Corner k = Blended(At(0), At(100), At(100, 15), 10.0);
  EXPECT_EQ(k.previous.blendOutLength, 5.0);
  EXPECT_EQ(k.next.pathProfile.distance, 10.0);
  EXPECT_EQ(k.previous.pathProfile.distance, 95.0);
  const Corner first = Blended(At(0), At(12), At(12, 100), 10.0);
  EXPECT_EQ(first.previous.blendOutLength, 4.0);
}

TEST(BlendMoves, SharpCornersWithAFullStop) {
  struct SharpCase {
    const char* name;
    AxisPosition a, b, c;
  };
  const SharpCase cases[] = {
      {"auxiliary-only move after", At(0), At(100), At(100, 0, 0, 90)},
      {"auxiliary-only move before", At(0, 0, 0, 0), At(0, 0, 0, 90), At(100, 0, 0, 90)},
      {"synchronised move before", At(0), At(10, 0, 0, 300), At(10, 100, 0, 300)},
      {"synchronised move after", At(0), At(100), At(100, 10, 0, 300)},
  };
  for (const SharpCase& c : cases) {
    const Corner k = Blended(c.a, c.b, c.c, 10.0);
    EXPECT_EQ(k.previous.blendOutTime, 0.0) << c.name;
    EXPECT_EQ(k.next.blendInTime, 0.0) << c.name;
    EXPECT_EQ(k.previous.pathProfile.endSpeed, 0.0) << c.name;
    EXPECT_EQ(k.next.pathProfile.startSpeed, 0.0) << c.name;
    EXPECT_EQ(k.previous.endPoint, ToVector3(c.b)) << c.name;
  }
}

TEST(BlendMoves, ZeroBlendLengthMeetsAtTheCorner) {
  const Corner k = Blended(At(0), At(100), At(100, 100), 0.0);
  EXPECT_EQ(k.previous.blendOutTime, 0.0);
  EXPECT_EQ(k.next.blendInTime, 0.0);
  EXPECT_NEAR(k.previous.cornerSpeed, 0.0707, 1e-4);
  EXPECT_EQ(k.previous.endPoint, (Vector3{100, 0, 0}));
  EXPECT_EQ(k.previous.pathProfile.distance, 100.0);
  EXPECT_EQ(k.previous.pathProfile.endSpeed, k.previous.cornerSpeed);
}

TEST(BlendMoves, UnreachableCornerSpeedIsLowered) {
  // Straight on, the corner allows maxSpeed; a move of 3 after it (x = 1, 2 left) cannot stop
  // from there, so the corner drops to what its plan really starts at.
  const Corner k = Blended(At(0), At(100), At(103), 10.0);
  const WayPoint& p = k.previous;
  const WayPoint& n = k.next;
  EXPECT_EQ(p.cornerSpeedLimit, kFeed);
  EXPECT_LT(p.cornerSpeed, p.cornerSpeedLimit - 1.0);
  EXPECT_DOUBLE_EQ(p.blendOutTime, p.blendOutLength / p.cornerSpeed);
  EXPECT_EQ(n.blendInTime, p.blendOutTime);
  EXPECT_EQ(p.pathProfile.endSpeed, p.cornerSpeed);
  EXPECT_EQ(n.pathProfile.startSpeed, p.cornerSpeed);
  // After the one correction both plans meet at the corner (the stop is now within reach).
  EXPECT_NEAR(n.pathProfile.lowSpeed, p.cornerSpeed, 1e-9 * kFeed);
  EXPECT_NEAR(p.pathProfile.highSpeed, p.cornerSpeed, 1e-9 * kFeed);
}

}  // namespace
}  // namespace korvath
