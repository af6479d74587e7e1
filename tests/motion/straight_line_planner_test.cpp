// The tour, the program runner and the motion report on a planner made for tests: the very code
// that runs the shipped planner runs this one through the motion interface, and what it hands over
// follows from the fake's plain motion (straight lines at the feedrate, dwells held).

#include <korvath/analysis/motion_report.h>
#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "straight_line_planner.h"

namespace korvath {
namespace {

using korvath::testing::StraightLinePlanner;

AxisPosition At(double x, double y = 0, double z = 0, double a = 0) { return {{x, y, z, a, 0, 0, 0, 0, 0}}; }

double Distance(const AxisPosition& a, const AxisPosition& b) { return StraightLinePlanner::Distance(a, b); }

// Positions are a few operations on coordinates below 100: rounding stays within a few ulps of 100.
constexpr double kRounding = 1e-12;
// Sample times are running sums of the cycle: a thousand additions stay far below this.
constexpr double kTimeRounding = 1e-9;

constexpr double kFeed = 100.0;  // units/s

// A 3-4-5 triangle from the origin and back: 0.3 s, 0.4 s and 0.5 s at kFeed.
const std::vector<AxisPosition> kTriangle = {At(30), At(30, 40), At(0)};
const double kTriangleTimes[] = {0.3, 0.4, 0.5};

TourRequest Triangle() {
  TourRequest request;
  request.limits.feedrate = kFeed;
  request.targets = kTriangle;
  return request;
}

struct Recorded {
  std::vector<MotionSample> samples;
  std::vector<MovePlan> plans;
  void operator()(const MovePlan& plan) { plans.push_back(plan); }
  void operator()(const MotionSample& sample) { samples.push_back(sample); }
};

// The moves' samples lie on their lines, one cycle apart from the first cycle on; the last sample
// of a move lies within a cycle's travel of its target, and the run ends on the last target.
void ExpectAlongTheLines(const Recorded& run, const std::vector<AxisPosition>& targets, double fastest,
                         const std::string& what) {
  ASSERT_FALSE(run.samples.empty()) << what;
  EXPECT_NEAR(run.samples.front().time, kCycleTime, kTimeRounding) << what;
  for (std::size_t i = 0; i < run.samples.size(); ++i) {
    const MotionSample& s = run.samples[i];
    ASSERT_LT(s.move, targets.size()) << what;
    if (i > 0) {
      ASSERT_NEAR(s.time - run.samples[i - 1].time, kCycleTime, kTimeRounding) << what << " at " << i;
    }
    const AxisPosition from = s.move == 0 ? AxisPosition{} : targets[s.move - 1];
    const AxisPosition& to = targets[s.move];
    if (s.dwell) {
      EXPECT_EQ(s.position, to) << what << " at " << i;
      continue;
    }
    EXPECT_NEAR(Distance(from, s.position) + Distance(s.position, to), Distance(from, to), kRounding * 100)
        << what << " at " << i;
    if (i + 1 < run.samples.size() && run.samples[i + 1].move != s.move) {
      EXPECT_LE(Distance(s.position, to), fastest * kCycleTime * (1 + kRounding)) << what << ": move " << s.move;
    }
  }
  EXPECT_EQ(run.samples.back().position, targets.back()) << what;
}

TEST(StraightLinePlanner, QueuedTourSamplesAlongItsLines) {
  StraightLinePlanner planner;
  TourOutcome outcome = QueueTour(planner, Triangle());
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 3u);
  EXPECT_EQ(planner.Queued(), 3u);
  EXPECT_NEAR(outcome.totalTime, 0.3 + 0.4 + 0.5, kRounding);
  EXPECT_EQ(planner.PlannedTime(), outcome.totalTime);

  Recorded run;
  SampleTour(planner, outcome, run);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.samples, run.samples.size());
  // One sample per cycle up to the one that reaches the end.
  EXPECT_NEAR(static_cast<double>(outcome.samples), 1200.0, 1.0);
  ExpectAlongTheLines(run, kTriangle, kFeed, "queued");
  EXPECT_EQ(planner.Queued(), 0u);
  EXPECT_FALSE(planner.Step());

  // Each move's plan arrives once, before its first sample, with what was asked and its time.
  ASSERT_EQ(run.plans.size(), 3u);
  double start = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const MovePlan& plan = run.plans[k];
    EXPECT_EQ(plan.move, k);
    EXPECT_EQ(plan.request.target, kTriangle[k]);
    EXPECT_EQ(plan.request.feedrate, kFeed);
    EXPECT_NEAR(plan.startTime, start, kRounding) << "move " << k;
    EXPECT_NEAR(plan.duration, kTriangleTimes[k], kRounding) << "move " << k;
    EXPECT_FALSE(plan.rounded());
    start += kTriangleTimes[k];
  }
}

TEST(StraightLinePlanner, StreamedThroughAWindowAsWhenQueuedWhole) {
  StraightLinePlanner planner;
  Recorded whole;
  const TourOutcome queued = RunTour(planner, Triangle(), whole);
  ASSERT_TRUE(queued.ok()) << queued.error;
  for (const std::size_t window : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
    Recorded streamed;
    std::size_t mostQueued = 0;
    const TourOutcome outcome = StreamTour(planner, Triangle(), window, [&](const auto& handed) {
      mostQueued = std::max(mostQueued, planner.Queued());
      streamed(handed);
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.movesQueued, 3u) << window;
    EXPECT_NEAR(outcome.totalTime, queued.totalTime, kRounding) << window;
    EXPECT_LE(mostQueued, window + 1) << "the running move and the window behind it";
    ASSERT_EQ(streamed.samples.size(), whole.samples.size()) << window;
    for (std::size_t i = 0; i < whole.samples.size(); ++i) {
      ASSERT_EQ(streamed.samples[i].position, whole.samples[i].position) << window << " at " << i;
      ASSERT_EQ(streamed.samples[i].move, whole.samples[i].move) << window << " at " << i;
    }
    EXPECT_EQ(streamed.plans.size(), 3u) << window;
  }
}

TEST(StraightLinePlanner, TimedTourIsTheLengthsOverTheFeedrate) {
  for (const std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
    StraightLinePlanner planner;
    std::vector<MoveTiming> timings;
    const TourOutcome outcome =
        TimeTour(planner, Triangle(), window, [&](const MoveTiming& t) { timings.push_back(t); });
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    ASSERT_EQ(timings.size(), 3u) << window;
    double start = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(timings[k].move, k);
      EXPECT_NEAR(timings[k].start, start, kRounding) << window << ", move " << k;
      EXPECT_NEAR(timings[k].duration, kTriangleTimes[k], kRounding) << window << ", move " << k;
      EXPECT_EQ(timings[k].dwell, 0.0);
      start += kTriangleTimes[k];
    }
    EXPECT_NEAR(outcome.totalTime, start, kRounding) << window;
    EXPECT_EQ(outcome.samples, 0u);
    EXPECT_EQ(planner.Queued(), 0u);
  }
}

// A program's moves: their own feedrates under the limit, a dwell, and their source lines.
std::vector<ProgramMove> Program() {
  std::vector<ProgramMove> moves(3);
  moves[0] = {At(30), 300.0, CornerMode::ExactStop, 0.0, 10};  // capped to kFeed: 0.3 s
  moves[1] = {At(30, 40), 50.0, CornerMode::Blend, 0.2, 20};   // 0.8 s, then 0.2 s held
  moves[2] = {At(0), kFeed, CornerMode::Blend, 0.0, 30};       // 0.5 s
  return moves;
}
constexpr double kProgramTimes[] = {0.3, 0.8, 0.5};
constexpr double kProgramFeeds[] = {kFeed, 50.0, kFeed};
constexpr double kProgramDwell = 0.2;  // s, after the second move
constexpr std::size_t kDwellCycles = 200;

TEST(StraightLinePlanner, ProgramMovesKeepTheirLinesFeedratesAndDwell) {
  const std::vector<ProgramMove> program = Program();
  TourRequest request;
  request.limits.feedrate = kFeed;
  for (const std::size_t window : {std::size_t{0}, std::size_t{2}}) {
    StraightLinePlanner planner;
    MoveList moves(program);
    Recorded run;
    const TourOutcome outcome = StreamTour(planner, request, moves, window, run);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.movesQueued, 3u);
    EXPECT_NEAR(outcome.totalTime, 0.3 + 0.8 + 0.2 + 0.5, kRounding);
    ExpectAlongTheLines(run, {At(30), At(30, 40), At(0)}, kFeed, "program");

    std::size_t held = 0;
    for (const MotionSample& s : run.samples) {
      EXPECT_EQ(s.sourceLine, program[s.move].sourceLine) << s.time;
      if (!s.dwell) continue;
      ++held;
      EXPECT_EQ(s.move, 1u);
      EXPECT_EQ(s.velocity, AxisValues{}) << s.time;
    }
    // The dwell's ends lie on the cycle grid to the rounding of the sums: a sample either way.
    EXPECT_NEAR(static_cast<double>(held), static_cast<double>(kDwellCycles), 1.0);
    ASSERT_EQ(run.plans.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(run.plans[k].request.feedrate, kProgramFeeds[k]) << "move " << k;
      EXPECT_NEAR(run.plans[k].duration, kProgramTimes[k], kRounding) << "move " << k;
    }

    std::vector<MoveTiming> timings;
    MoveList again(program);
    const TourOutcome timed = TimeTour(planner, request, again, window, [&](const MoveTiming& t) { timings.push_back(t); });
    ASSERT_TRUE(timed.ok()) << timed.error;
    ASSERT_EQ(timings.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(timings[k].sourceLine, program[k].sourceLine);
      EXPECT_NEAR(timings[k].start, run.plans[k].startTime, kRounding) << "move " << k;
      EXPECT_NEAR(timings[k].duration, kProgramTimes[k], kRounding) << "move " << k;
      EXPECT_NEAR(timings[k].dwell, k == 1 ? kProgramDwell : 0.0, kRounding) << "move " << k;
    }
    EXPECT_NEAR(timed.totalTime, outcome.totalTime, kRounding);
  }
}

TEST(StraightLinePlanner, RefusedMoveEndsTheProgramWithItsReason) {
  std::vector<ProgramMove> program = Program();
  program[1].feedrate = 0.0;
  StraightLinePlanner planner;
  MoveList moves(program);
  std::size_t samples = 0;
  const TourOutcome outcome = StreamTour(planner, TourRequest{}, moves, 4, [&](const MotionSample&) { ++samples; });
  EXPECT_EQ(outcome.error, "Move 2 (line 20): the feedrate must be a finite number greater than 0 (it is 0).");
  EXPECT_EQ(outcome.check.verdict.check, MoveCheck::BadFeedrate);
  EXPECT_EQ(samples, 0u);
  EXPECT_EQ(planner.Queued(), 0u);
}

TEST(StraightLinePlanner, GcodeProgramRunsLineByLine) {
  std::istringstream text(
      "G21 G90 G94\n"
      "G1 X30 F6000\n"  // 100 mm/s
      "Y40\n"
      "G4 P0.25\n"
      "G1 X0 Y0 F3000\n"  // 50 mm/s
      "M30\n");
  GcodeReader reader(text, "triangle.ngc");
  StraightLinePlanner planner;
  Recorded run;
  const TourOutcome outcome = StreamTour(planner, TourRequest{}, reader, 4, run);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 3u) << "the dwell's line moves nothing";
  EXPECT_NEAR(outcome.totalTime, 0.3 + 0.4 + 0.25 + 1.0, kRounding);
  ExpectAlongTheLines(run, kTriangle, kFeed, "G-code");

  const std::size_t moveLines[] = {2, 3, 5};
  std::size_t held = 0;
  for (const MotionSample& s : run.samples) {
    if (s.dwell) {
      ++held;
      EXPECT_EQ(s.sourceLine, 4u) << s.time;
      EXPECT_EQ(s.position, At(30, 40)) << s.time;
    } else {
      EXPECT_EQ(s.sourceLine, moveLines[s.move]) << s.time;
    }
  }
  EXPECT_NEAR(static_cast<double>(held), 250.0, 1.0);  // a sample either way, as above
  ASSERT_EQ(run.plans.size(), 3u);
  EXPECT_EQ(run.plans[2].request.feedrate, 50.0);
  EXPECT_NEAR(run.plans[2].duration, 1.0, kRounding);
}

// The motion report, handed everything the program run gives, counts what the fake did: three
// moves, two corners, each an exact stop, the dwell, and the times of the plan.
TEST(StraightLinePlanner, ReportCountsItsMovesCornersAndDwell) {
  const std::vector<ProgramMove> program = Program();
  TourRequest request;
  request.limits.feedrate = kFeed;
  StraightLinePlanner planner;
  MoveList moves(program);
  ReportSettings settings;
  settings.rowsKept = 10;
  MotionAnalysis analysis(settings);
  const TourOutcome outcome = StreamTour(planner, request, moves, 2, analysis);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  const MotionReport report = analysis.Finish();

  const ReportTotals& totals = report.totals;
  EXPECT_EQ(totals.samples, outcome.samples);
  EXPECT_EQ(totals.moves, 3u);
  EXPECT_EQ(totals.movesWithoutSample, 0u);
  EXPECT_EQ(totals.corners, 2u);
  EXPECT_EQ(totals.exactStops, 2u);
  EXPECT_EQ(totals.blendedCorners, 0u);
  EXPECT_EQ(totals.loweredCorners, 0u);
  EXPECT_NEAR(totals.dwellTime, kProgramDwell, kRounding);
  EXPECT_NEAR(totals.totalTime, outcome.totalTime, kRounding);
  EXPECT_NEAR(totals.steppedTime, outcome.totalTime, kCycleTime);

  std::vector<MoveRow> rows = report.moves;
  std::sort(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) { return a.move < b.move; });
  ASSERT_EQ(rows.size(), 3u);
  const double lengths[] = {30.0, 40.0, 50.0};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rows[k].sourceLine, program[k].sourceLine);
    EXPECT_EQ(rows[k].feedrate, kProgramFeeds[k]);
    EXPECT_NEAR(rows[k].length, lengths[k], kRounding);
    EXPECT_NEAR(rows[k].duration, kProgramTimes[k], kRounding) << "move " << k;
    EXPECT_NEAR(rows[k].dwell, k == 1 ? kProgramDwell : 0.0, kRounding) << "move " << k;
    // Each reaches its feedrate; a cycle across a corner moves no faster than the faster move.
    EXPECT_GE(rows[k].peakSpeed, kProgramFeeds[k] * (1 - kRounding)) << "move " << k;
    EXPECT_LE(rows[k].peakSpeed, kFeed * (1 + kRounding)) << "move " << k;
  }

  ASSERT_EQ(report.corners.size(), 2u);
  const double turns[] = {std::numbers::pi / 2, std::acos(-0.8)};  // then from +Y towards (-30, -40)
  for (const CornerRow& c : report.corners) {
    ASSERT_LT(c.move, 2u);
    EXPECT_TRUE(c.exactStop);
    EXPECT_EQ(c.speed, 0.0);
    EXPECT_EQ(c.deviation, 0.0);
    EXPECT_EQ(c.point, ToVector3(program[c.move].target));
    EXPECT_NEAR(c.turn, turns[c.move], kRounding) << "corner " << c.move;
  }
}

}  // namespace
}  // namespace korvath
