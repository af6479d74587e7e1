// Programs of short lines through the fitting stage and the limit-keeping planner together, as
// korvath-tour runs them with --planner smooth: the speed the fit buys, the limits, the path.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <korvath/analysis/motion_report.h>
#include <korvath/fit/curve_fit_source.h>
#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/program/path_deviation.h>
#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/tour.h>

namespace korvath {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 0.01;  // mm, the planner's and the fit's default
// The report's limits hold within this share: difference quotients over a cycle round.
constexpr double kLimitShare = 1.001;

std::string Coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);  // as CAM posts write them
  return text;
}

// A circle of diameter 20 about the origin, from (10, 0), as 0.2 mm chords (314 a lap) at F1200,
// `laps` times round.
std::string CircleOfChords(int laps) {
  std::string program = "G21 G90 G17\nG0 X10 Y0\nG1 F1200\n";
  constexpr int kChords = 314;
  for (int lap = 0; lap < laps; ++lap)
    for (int k = 1; k <= kChords; ++k) {
      const double angle = 2.0 * kPi * k / kChords;
      program += "X" + Coordinate(10.0 * std::cos(angle)) + " Y" + Coordinate(10.0 * std::sin(angle)) + "\n";
    }
  return program + "M30\n";
}

// A 20 mm square from the origin, each side as 100 pieces of 0.2 mm, at F1200.
std::string SquareOfPieces() {
  std::string program = "G21 G90 G17\nG1 F1200\n";
  const double corners[5][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
  for (int side = 0; side < 4; ++side)
    for (int k = 1; k <= 100; ++k) {
      const double x = corners[side][0] + (corners[side + 1][0] - corners[side][0]) * k / 100.0;
      const double y = corners[side][1] + (corners[side + 1][1] - corners[side][1]) * k / 100.0;
      program += "X" + Coordinate(x) + " Y" + Coordinate(y) + "\n";
    }
  return program + "M30\n";
}

struct FittedRun {
  TourOutcome outcome;
  MotionReport report;
  FitStats fitted;
  std::vector<MotionSample> samples;
  double deviation = 0.0;  // the samples' largest distance from the programmed lines
};

// Reads the program, fits its runs unless `fit` is off, and runs it at the default limits.
FittedRun RunProgram(const std::string& text, bool fit) {
  FittedRun run;
  std::istringstream in(text);
  GcodeProgram program = ReadGcodeProgram(in, "test.ngc");
  EXPECT_EQ(program.error, "");
  PathDeviation deviation;
  for (const ProgramMotion& motion : program.path) deviation.Add(motion);

  MoveList moves(program.moves);
  CurveFitSource fitter(moves);
  MoveSource& source = fit ? static_cast<MoveSource&>(fitter) : moves;
  SmoothPlanner planner;
  TourRequest request;
  MotionAnalysis analysis;
  run.outcome = StreamTour(planner, request, source, kDefaultWindow, [&](const MotionSample& sample) {
    analysis(sample);
    deviation.Measure(sample);
    run.samples.push_back(sample);
  });
  run.report = analysis.Finish();
  run.fitted = fitter.Stats();
  run.deviation = deviation.Largest().distance;
  return run;
}

// Share of the path length between `from` and `to` (path length along the samples) run at 0.95
// of `feed` or more.
double ShareAtFeed(const std::vector<MotionSample>& samples, double feed) {
  double length = 0.0, fast = 0.0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const Vector3 step = ToVector3(samples[i].position) - ToVector3(samples[i - 1].position);
    const double d = std::sqrt(Dot(step, step));
    length += d;
    if (samples[i].pathSpeed >= 0.95 * feed) fast += d;
  }
  return fast / length;
}

void ExpectLimitsAndPath(const FittedRun& run, const AxisPosition& end) {
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error;
  EXPECT_TRUE(run.report.limitsHeld()) << run.report.totals.violations << " violations";
  for (const LimitPeak& peak : run.report.limits) EXPECT_LE(peak.share(), kLimitShare);
  EXPECT_LE(run.deviation, kTolerance);
  ASSERT_FALSE(run.samples.empty());
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    EXPECT_NEAR(run.samples.back().position[axis], end[axis], 1e-9) << "axis " << axis;
}

// Ten laps of a circle in chords: at its feed over nearly all of its length, which run as lines the
// corners between the chords hold far below it.
TEST(FitRun, CircleOfChordsRunsAtItsFeed) {
  const std::string program = CircleOfChords(10);
  const FittedRun fitted = RunProgram(program, true);
  ExpectLimitsAndPath(fitted, ToAxisPosition({10.0, 0.0, 0.0}));
  EXPECT_EQ(fitted.fitted.fitted, 3140u);
  EXPECT_LE(fitted.fitted.curves, 4u);  // cut at the stage's longest run, joined smoothly
  // Starting and stopping at rest take 2.8 mm each at J 1000 (0.5 % of the 628 mm): the rest runs
  // at the feed.
  EXPECT_GE(ShareAtFeed(fitted.samples, 20.0), 0.95);

  const FittedRun lines = RunProgram(program, false);
  ExpectLimitsAndPath(lines, ToAxisPosition({10.0, 0.0, 0.0}));
  EXPECT_LT(ShareAtFeed(lines.samples, 20.0), 0.5);
  EXPECT_LT(fitted.outcome.totalTime, 0.5 * lines.outcome.totalTime);
}

// The square's sides are fitted, its corners are not rounded beyond the tolerance: the path passes
// within it of each corner point.
TEST(FitRun, SquareOfPiecesKeepsItsCorners) {
  const FittedRun run = RunProgram(SquareOfPieces(), true);
  ExpectLimitsAndPath(run, AxisPosition{});
  EXPECT_EQ(run.fitted.fitted, 400u);
  // Between samples the path is taken as straight: inside the turn, off it by at most the sagitta
  // of a cycle's step, far below 1e-4 mm at the turn's speed.
  constexpr double kBetweenSamples = 1e-4;
  const Vector3 corners[3] = {{20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
  for (const Vector3& corner : corners) {
    double nearest = INFINITY;
    for (std::size_t i = 1; i < run.samples.size(); ++i) {
      const Vector3 a = ToVector3(run.samples[i - 1].position), b = ToVector3(run.samples[i].position);
      const Vector3 ab = b - a;
      const double along = Dot(ab, ab) > 0.0 ? std::clamp(Dot(corner - a, ab) / Dot(ab, ab), 0.0, 1.0) : 0.0;
      const Vector3 off = corner - (a + ab * along);
      nearest = std::min(nearest, std::sqrt(Dot(off, off)));
    }
    EXPECT_LE(nearest, kTolerance + kBetweenSamples) << corner.x << ", " << corner.y;
  }
}

}  // namespace
}  // namespace korvath
