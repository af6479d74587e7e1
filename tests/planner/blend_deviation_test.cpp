// A corner's deviation, the closest distance of the planned path to the programmed corner point,
// against a brute-force search along the blend and along the stepped samples, over corner angles.

#include <korvath/analysis/motion_report.h>

#include <gtest/gtest.h>

#include <cmath>

namespace korvath {
namespace {

// Closest distance from a fine, even scan of u; its error is below the curve's travel over half a
// step squared, far below the tolerance used.
double BruteForceDeviation(const BlendRows& blend, const Vector3& corner) {
  constexpr int kSteps = 200000;
  double best = INFINITY;
  for (int k = 0; k <= kSteps; ++k)
    best = std::fmin(best, Length(WayPoint::EvaluateBlend(blend, static_cast<double>(k) / kSteps) - corner));
  return best;
}

TEST(BlendDeviation, MatchesABruteForceSearchOverCornerAngles) {
  const double turnsInDegrees[] = {0.0, 1.0, 10.0, 30.0, 45.0, 60.0, 90.0, 120.0, 135.0, 150.0, 170.0, 179.0, 180.0};
  for (const double turnDegrees : turnsInDegrees) {
    const double turn = turnDegrees * kPi / 180.0;
    TourRequest request;
    request.limits = {200, 400, 1000, 10};
    request.targets = {AxisPosition{{100}}, AxisPosition{{100 + 60 * std::cos(turn), 60 * std::sin(turn)}}};
    TrajectoryPlanner planner;
    ASSERT_TRUE(QueueTour(planner, request).ok());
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
    MotionAnalysis analysis;
    double closestSample = INFINITY;
    TourOutcome outcome = QueueTour(planner, request);
    SampleTour(planner, outcome, [&](const MotionSample& s) {
      closestSample = std::fmin(closestSample, Length(ToVector3(s.position) - corner));
    });
    EXPECT_GE(closestSample, deviation - 1e-9) << turnDegrees << " degrees";
    EXPECT_LE(closestSample, deviation + 200.0 * kCycleTime) << turnDegrees << " degrees";
  }
}

// The report's corner row carries the same figure.
TEST(BlendDeviation, IsTheCornerRowsDeviation) {
  TourRequest request;
  request.targets = {AxisPosition{{100}}, AxisPosition{{100, 40}}};
  TrajectoryPlanner planner;
  MotionAnalysis analysis;
  RunTour(planner, request, analysis);
  const MotionReport report = analysis.Finish();
  ASSERT_EQ(report.corners.size(), 1u);
  EXPECT_NEAR(report.corners[0].deviation, 75.0 / 32.0 * std::sqrt(2.0), 1e-12);
}

}  // namespace
}  // namespace korvath
