/*
 * Fits the chords of a circle with FitPoints and judges the curve by the measurements of
 * fit_checks.h, printing the fitter's own deviation without asserting on it, then checks that
 * unusable point lists come back with held false.
 */
#include <korvath/fit/spline_fit.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fit_checks.h"

namespace korvath {
namespace {

using fit_test::FixtureMoves;
using fit_test::MeasureCurvature;
using fit_test::MeasureDeviation;

// The circle of the fixture: its start (10, 0) and the 314 chords' targets, on its cutting feedrate.
std::vector<Vector3> CirclePoints() {
  std::vector<Vector3> points;
  for (const ProgramMove& move : FixtureMoves("cam/c_circle_chords.ngc"))
    if (move.feedrate == 20.0) points.push_back(ToVector3(move.target));
  // The loop collects only targets, so the start goes in front by hand: 1 + 314 = 315 points.
  points.insert(points.begin(), Vector3{10, 0, -1});
  return points;
}

TEST(FitPoints, CircleOfChordsIsOneSmoothCurve) {
  const std::vector<Vector3> points = CirclePoints();
  ASSERT_EQ(points.size(), 315u);
  const FitSettings settings;
  const double allowed = settings.share * settings.tolerance;
  const FitResult fit = FitPoints(points, allowed, settings);
  ASSERT_TRUE(fit.held);
  EXPECT_EQ(fit.path.points.front(), points.front());
  EXPECT_EQ(fit.path.points.back(), points.back());
  // A cubic has four more knots than control points; MeasureCurvature counts on this when it skips
  // three knots at each end.
  ASSERT_EQ(fit.path.knots.size(), fit.path.points.size() + 4);

  const fit_test::Deviation d = MeasureDeviation(fit.path, points);
  const fit_test::Curvature c = MeasureCurvature(fit.path);
  std::printf(
      "circle: %zu control points, %zu rounds, deviation %.3g mm (fitter), %.3g / %.3g mm (points / lines), "
      "curvature %.5f to %.5f /mm, |dk/ds| up to %.3g /mm^2\n",
      fit.path.points.size(), fit.rounds, fit.deviation, d.pointsFromCurve, d.linesFromCurve, c.least, c.most,
      c.steepest);
  // Both directions are needed: a curve through each point can still bulge between them.
  EXPECT_LE(d.pointsFromCurve, allowed);
  EXPECT_LE(d.linesFromCurve, allowed);
  // 1/R = 0.1 /mm; 3 % is about the spread a fit within 1e-4 mm rounding can keep over 2 mm spans.
  EXPECT_GT(c.least, 0.097);
  EXPECT_LT(c.most, 0.103);
  // Ripple inside the band passes the two bounds above; at this slope, going from 0.097 to 0.103
  // takes at least 0.6 mm.
  EXPECT_LT(c.steepest, 0.01);
}

}  // namespace
}  // namespace korvath

namespace korvath {
namespace {

TEST(FitPoints, RefusesPointsItCannotParametrise) {
  const FitSettings settings;
  const std::vector<Vector3> repeated{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const std::vector<Vector3> notFinite{{0, 0, 0}, {1, 0, 0}, {NAN, 0, 0}, {2, 0, 0}};
  const std::vector<Vector3> single{{0, 0, 0}};
  // The repeat makes a chord of length 0, NAN a length that is no number, and one point no chord.
  for (const auto* points : {&repeated, &notFinite, &single}) EXPECT_FALSE(FitPoints(*points, 0.005, settings).held);
}

}  // namespace
}  // namespace korvath
