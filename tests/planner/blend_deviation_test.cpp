// A corner's deviation, the closest distance of the planned path to the programmed corner point,
// against a brute-force search along the blend and along the stepped samples, over corner angles;
// and the settled plan that carries it.

#include <korvath/planner/blending/blend_deviation.h>
#include <korvath/planner/queue/trajectory_planner.h>
#include <korvath/planner/blend_planner.h>

#include <gtest/gtest.h>

#include <cmath>

#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

// Closest distance from a fine, even scan of u; its error is below the curve's travel over half a
// step squared, far below the tolerance used.
double BruteForceDeviation(const BlendRows& blend, const Vector3& corner) {
  constexpr int kSteps = 200000;
  double best = INFINITY;
  for (int k = 0; k <= kSteps; ++k)
    best = std::fmin(best, Length(WayPoint::EvaluateBlend(blend, static_cast<double>(k) / kSteps) - corner));
  return best;
}

// Two moves with a blended corner at (100, 0) between them, queued and not yet stepped.
void QueueCorner(TrajectoryPlanner& planner, const AxisPosition& second) {
  planner.Reset(AxisPosition{}, kJerk);
  planner.cycleTime = kCycle;
  planner.blendingEnabled = true;
  planner.blendLength = 10.0;
  planner.AddMove(At(100), kFeed, kAccel);
  planner.AddMove(second, kFeed, kAccel);
}

TEST(BlendDeviation, MatchesABruteForceSearchOverCornerAngles) {
  const double turnsInDegrees[] = {0.0, 1.0, 10.0, 30.0, 45.0, 60.0, 90.0, 120.0, 135.0, 150.0, 170.0, 179.0, 180.0};
  for (const double turnDegrees : turnsInDegrees) {
    const double turn = turnDegrees * kPi / 180.0;
    const AxisPosition second = At(100 + 60 * std::cos(turn), 60 * std::sin(turn));
    TrajectoryPlanner planner;
    QueueCorner(planner, second);
    ASSERT_EQ(planner.moves.size(), 2u);
    const WayPoint& first = planner.moves[0];
    ASSERT_GT(first.blendOutTime, 0.0) << turnDegrees;
    const Vector3 corner = first.blendStartPoint + first.cornerApproach;
    ASSERT_NEAR(Length(corner - Vector3{100, 0, 0}), 0.0, 1e-12);

    const double deviation = BlendDeviation(first.blendOut, corner);
    const double bruteForce = BruteForceDeviation(first.blendOut, corner);
    EXPECT_NEAR(deviation, bruteForce, 1e-9) << turnDegrees << " degrees";
    EXPECT_LE(deviation, bruteForce + 1e-12) << turnDegrees << " degrees: the search finds the closer point";
    // The symmetric blend's closest point is its apex, corner + 15/64 (d2 − d1).
    const Vector3 apex = first.cornerDeparture - first.cornerApproach;
    EXPECT_NEAR(deviation, 15.0 / 64.0 * Length(apex), 1e-9) << turnDegrees << " degrees";

    // The stepped samples come no closer, and one comes within a cycle's travel of it.
    double closestSample = INFINITY;
    QueueCorner(planner, second);
    const std::size_t limit = static_cast<std::size_t>(planner.GetTotalTime() / kCycle) + 10;
    for (std::size_t steps = 0; planner.Step(); ++steps) {
      ASSERT_LE(steps, limit) << turnDegrees << " degrees: stepping runs past the planned time";
      closestSample = std::fmin(closestSample, Length(ToVector3(planner.currentPosition) - corner));
    }
    EXPECT_GE(closestSample, deviation - 1e-9) << turnDegrees << " degrees";
    EXPECT_LE(closestSample, deviation + kFeed * kCycle) << turnDegrees << " degrees";
  }
}

// The settled plan that the planner behind the interface hands over carries the same figure.
TEST(BlendDeviation, IsTheSettledPlansCornerDeviation) {
  const AxisPosition second = At(100, 40);
  TrajectoryPlanner direct;
  QueueCorner(direct, second);
  const WayPoint& first = direct.moves[0];
  const double deviation = BlendDeviation(first.blendOut, first.blendStartPoint + first.cornerApproach);

  BlendPlanner blend({.blendLength = 10.0, .cycleTime = kCycle});
  MotionPlanner& planner = blend;
  ASSERT_EQ(planner.Add({At(100), kFeed, kAccel, kJerk}).check, MoveCheck::Queued);
  ASSERT_EQ(planner.Add({second, kFeed, kAccel, kJerk}).check, MoveCheck::Queued);
  ASSERT_TRUE(planner.Step());
  ASSERT_TRUE(planner.StartedMove());
  const MovePlan plan = planner.Plan();
  ASSERT_EQ(plan.move, 0u);
  ASSERT_TRUE(plan.rounded());
  EXPECT_EQ(plan.corner->deviation, deviation);
  EXPECT_NEAR(plan.corner->deviation, 75.0 / 32.0 * std::sqrt(2.0), 1e-12);  // the apex of a right angle, length 10
}

}  // namespace
}  // namespace korvath
