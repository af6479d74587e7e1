// The motion report against a recomputation from the samples it was given, its violations where a
// limit is set just below a peak, its times against the plan, and its bounded tables.

#include <korvath/analysis/motion_report.h>
#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/moves/way_point.h>
#include <korvath/planner/blend_planner.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/tours.h"

namespace korvath {
namespace {

using korvath::testing::At;
using korvath::testing::Cascade;
using korvath::testing::Request;
using korvath::testing::Square;

struct TourCase {
  const char* name;
  TourRequest request;
  std::size_t window;
};

std::vector<TourCase> Tours() {
  return {
      {"default square", Request(Square()), 0},
      {"square without blending", Request(Square(), {}, false), 0},
      {"synchronised: A takes 0.89 of a side", Request({At(100, 0, 0, 70), At(100, 100, 0, 70), At(0)}), 0},
      {"auxiliary-dominated, B too", Request({At(10, 0, 0, 300, 40), At(10, 10, 0, 0, 0), At(0, 0, 0, 90)}), 0},
      {"look-ahead cascade streamed two moves ahead", Request(Cascade(), {200, 400, 1000}), 2},
  };
}

// Everything the tour handed over, and the report built from it on the way.
struct Analysed {
  TourOutcome outcome;
  MotionReport report;
  std::vector<MotionSample> samples;
  std::vector<MovePlan> moves;
};

struct RecordingSink {
  Analysed& run;
  MotionAnalysis& analysis;
  void operator()(const MovePlan& m) {
    run.moves.push_back(m);
    analysis(m);
  }
  void operator()(const MotionSample& s) {
    run.samples.push_back(s);
    analysis(s);
  }
};

Analysed Analyse(const TourRequest& request, std::size_t window, ReportSettings settings = {}) {
  Analysed run;
  MotionAnalysis analysis(settings);
  BlendPlanner planner;
  run.outcome = StreamTour(planner, request, window, RecordingSink{run, analysis});
  run.report = analysis.Finish();
  return run;
}

// Every row kept, so that tables can be checked whole.
ReportSettings AllRows() {
  ReportSettings settings;
  settings.rowsKept = 100000;
  return settings;
}

double Norm(const AxisValues& v, std::size_t first, std::size_t last) {
  double sum = 0.0;
  for (std::size_t i = first; i < last; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

void ExpectPeak(const Peak& peak, double value, double time, const std::string& what) {
  EXPECT_EQ(peak.value, value) << what;
  EXPECT_EQ(peak.place.time, time) << what;
}

TEST(MotionReport, PeaksAndTimesMatchARecomputationFromTheSamples) {
  for (const TourCase& tour : Tours()) {
    const Analysed run = Analyse(tour.request, tour.window, AllRows());
    ASSERT_TRUE(run.outcome.ok()) << tour.name << ": " << run.outcome.error;
    ASSERT_FALSE(run.samples.empty()) << tour.name;

    // The recomputation: plain loops over the stored samples, first sample reaching a peak wins.
    std::array<std::array<Peak, 3>, kAxisCount> axis{};
    std::array<Peak, kQuantityCount> quantity{};
    AxisValues previousAccel{};
    for (const MotionSample& s : run.samples) {
      AxisValues jerk;
      for (std::size_t i = 0; i < kAxisCount; ++i) {
        jerk[i] = (s.accel[i] - previousAccel[i]) / kCycleTime;
        const double values[3] = {std::abs(s.velocity[i]), std::abs(s.accel[i]), std::abs(jerk[i])};
        for (std::size_t k = 0; k < 3; ++k)
          if (values[k] > axis[i][k].value) axis[i][k] = {values[k], {s.time, s.move, 0, s.position}};
      }
      const double norms[kQuantityCount] = {Norm(s.velocity, 0, 3), Norm(s.accel, 0, 3), Norm(jerk, 0, 3),
                                            Norm(s.velocity, 3, 9), Norm(s.accel, 3, 9), Norm(jerk, 3, 9)};
      for (std::size_t q = 0; q < kQuantityCount; ++q)
        if (norms[q] > quantity[q].value) quantity[q] = {norms[q], {s.time, s.move, 0, s.position}};
      previousAccel = s.accel;
    }
    const MotionReport& r = run.report;
    for (std::size_t i = 0; i < kAxisCount; ++i) {
      const std::string what = std::string(tour.name) + ", axis " + std::to_string(i + 1);
      ExpectPeak(r.axes[i].velocity, axis[i][0].value, axis[i][0].place.time, what + " velocity");
      ExpectPeak(r.axes[i].accel, axis[i][1].value, axis[i][1].place.time, what + " acceleration");
      ExpectPeak(r.axes[i].jerk, axis[i][2].value, axis[i][2].place.time, what + " jerk");
      EXPECT_EQ(r.axes[i].jerk.place.position, axis[i][2].place.position) << what;
    }
    for (std::size_t q = 0; q < kQuantityCount; ++q)
      ExpectPeak(r.limits[q].peak, quantity[q].value, quantity[q].place.time,
                 std::string(tour.name) + ", " + QuantityName(static_cast<Quantity>(q)));

    // Times and moves: one row per queued move, each starting where the one before it ended, and
    // together lasting the planned time; the last sample lies within the last cycle of it.
    EXPECT_EQ(r.totals.samples, run.samples.size()) << tour.name;
    EXPECT_EQ(r.totals.moves, run.outcome.movesQueued) << tour.name;
    EXPECT_EQ(r.totals.movesWithoutSample, 0u) << tour.name;
    EXPECT_EQ(r.totals.corners, r.totals.moves - 1) << tour.name;
    std::vector<MoveRow> rows = r.moves;
    std::sort(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) { return a.move < b.move; });
    ASSERT_EQ(rows.size(), r.totals.moves) << tour.name;
    double sum = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].move, k) << tour.name;
      if (k > 0) {
        EXPECT_EQ(rows[k].start, rows[k - 1].end) << tour.name << ", move " << k;
      }
      EXPECT_GT(rows[k].duration, 0.0) << tour.name << ", move " << k;
      sum += rows[k].duration;
    }
    EXPECT_EQ(rows.front().start, 0.0) << tour.name;
    EXPECT_NEAR(sum, r.totals.totalTime, 1e-12) << tour.name;  // rounding of the sum only
    EXPECT_EQ(r.totals.steppedTime, run.samples.back().time) << tour.name;
    EXPECT_LE(r.totals.steppedTime, r.totals.totalTime + 1e-9) << tour.name;
    EXPECT_GT(r.totals.steppedTime, r.totals.totalTime - kCycleTime) << tour.name;
    if (tour.window == 0) {
      BlendPlanner planner;
      EXPECT_NEAR(r.totals.totalTime, QueueTour(planner, tour.request).totalTime, 1e-12) << tour.name;
    }
    // Each move's samples lie within its own time.
    for (const MotionSample& s : run.samples) {
      const MoveRow& row = rows[s.move];
      ASSERT_GT(s.time, row.start - 1e-9) << tour.name << " at " << s.time;
      ASSERT_LE(s.time, row.end + 1e-9) << tour.name << " at " << s.time;
    }
  }
}

// The times that TimeTour plans without sampling are the ones the stepped run's moves take.
TEST(TimeTour, MoveTimesAreTheSteppedOnesAndAddUpToTheTotal) {
  for (const TourCase& tour : Tours()) {
    for (const std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      const Analysed run = Analyse(tour.request, window, AllRows());
      std::vector<MoveRow> rows = run.report.moves;
      std::sort(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) { return a.move < b.move; });

      std::vector<MoveTiming> times;
      BlendPlanner planner;
      const TourOutcome timed =
          TimeTour(planner, tour.request, window, [&](const MoveTiming& t) { times.push_back(t); });
      ASSERT_TRUE(timed.ok()) << tour.name << ": " << timed.error;
      EXPECT_EQ(planner.Queued(), 0u) << tour.name;
      EXPECT_FALSE(planner.Step()) << tour.name;
      EXPECT_EQ(planner.CycleTime(), kCycleTime) << tour.name;
      ASSERT_EQ(times.size(), rows.size()) << tour.name << ", window " << window;
      double sum = 0.0;
      for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_EQ(times[k].move, k) << tour.name;
        EXPECT_NEAR(times[k].start, rows[k].start, 1e-9) << tour.name << ", window " << window << ", move " << k;
        EXPECT_NEAR(times[k].duration, rows[k].duration, 1e-9) << tour.name << ", window " << window << ", move " << k;
        sum += times[k].duration;
      }
      EXPECT_NEAR(timed.totalTime, sum, 1e-12) << tour.name;
      // The stepped run ends on the first cycle past the planned end.
      const double stepped = run.samples.back().time;
      EXPECT_LE(stepped, timed.totalTime + 1e-9) << tour.name << ", window " << window;
      EXPECT_GT(stepped + kCycleTime, timed.totalTime) << tour.name << ", window " << window;

      // Skipping left the planner's cycle as it was: the same planner steps the tour again to the
      // same samples as a fresh one.
      std::vector<MotionSample> again;
      const TourOutcome resampled =
          StreamTour(planner, tour.request, window, [&](const MotionSample& s) { again.push_back(s); });
      ASSERT_TRUE(resampled.ok()) << tour.name << ": " << resampled.error;
      ASSERT_EQ(again.size(), run.samples.size()) << tour.name << ", window " << window;
      EXPECT_EQ(again.back().time, run.samples.back().time) << tour.name << ", window " << window;
      EXPECT_EQ(again.back().position, run.samples.back().position) << tour.name << ", window " << window;
    }
  }
}

// A program's moves: their own feedrates, an exact stop and a dwell show in the report, under
// their source lines, and the time-only plan agrees with the stepped one.
TEST(MotionReport, ProgramMovesWithFeedratesStopsAndDwells) {
  std::vector<ProgramMove> program(4);
  program[0] = {At(50), 100.0, CornerMode::Blend, 0.0, 10};
  program[1] = {At(50, 50), 300.0, CornerMode::ExactStop, 0.0, 20};  // capped by the limit, stops at its end
  program[2] = {At(0, 50), 150.0, CornerMode::Blend, 0.5, 30};       // dwells half a second at its end
  program[3] = {At(0), 200.0, CornerMode::Blend, 0.0, 40};
  const TourRequest request = Request({});
  for (const std::size_t window : {std::size_t{0}, std::size_t{2}}) {
    Analysed run;
    MotionAnalysis analysis(AllRows());
    BlendPlanner planner;
    MoveList moves(program);
    run.outcome = StreamTour(planner, request, moves, window, RecordingSink{run, analysis});
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error;
    const MotionReport r = analysis.Finish();

    std::vector<MoveRow> rows = r.moves;
    std::sort(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) { return a.move < b.move; });
    ASSERT_EQ(rows.size(), 4u);
    const double feedrates[] = {100.0, 200.0, 150.0, 200.0};
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(rows[k].sourceLine, 10 * (k + 1));
      EXPECT_EQ(rows[k].feedrate, feedrates[k]) << "move " << k;
      EXPECT_LE(rows[k].peakSpeed, feedrates[k] * (1.0 + kLimitTolerance)) << "move " << k;
      sum += rows[k].duration + rows[k].dwell;
    }
    EXPECT_NEAR(rows[2].dwell, 0.5, kCycleTime);  // from the move's end to the next cycle grid
    EXPECT_NEAR(r.totals.dwellTime, rows[2].dwell, 1e-12);
    EXPECT_NEAR(sum, r.totals.totalTime, 1e-9);
    EXPECT_EQ(r.totals.exactStops, 2u) << "the exact stop and the dwell's stop";
    for (const CornerRow& c : r.corners) EXPECT_EQ(c.exactStop, c.move == 1 || c.move == 2) << "corner " << c.move;
    EXPECT_TRUE(r.limitsHeld() || r.totals.violationsOf[0] == 0) << "no move beyond its own feedrate";

    std::vector<MoveTiming> times;
    MoveList again(program);
    const TourOutcome timed = TimeTour(planner, request, again, window, [&](const MoveTiming& t) { times.push_back(t); });
    ASSERT_TRUE(timed.ok()) << timed.error;
    ASSERT_EQ(times.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(times[k].sourceLine, 10 * (k + 1));
      EXPECT_NEAR(times[k].start, rows[k].start, kCycleTime) << "move " << k;
      EXPECT_NEAR(times[k].duration, rows[k].duration, 1e-9) << "move " << k;
      EXPECT_NEAR(times[k].dwell, rows[k].dwell, 1e-9) << "move " << k;
    }
    EXPECT_LE(run.samples.back().time, timed.totalTime + 1e-9);
    EXPECT_GT(run.samples.back().time + kCycleTime, timed.totalTime);
  }
}

// A limit set 1 % below a peak the tour reaches breaks it there; the same limit at the peak holds.
TEST(MotionReport, ALimitJustBelowAPeakIsBrokenWhereThePeakIs) {
  const TourRequest tour = Request({At(100), At(0)}, {200, 400, 5000}, false);
  const Analysed free = Analyse(tour, 0);
  ASSERT_TRUE(free.report.limitsHeld()) << FormatViolations(free.report);

  for (const Quantity q : {Quantity::PathSpeed, Quantity::PathAccel, Quantity::PathJerk}) {
    const Peak& peak = free.report.limit(q).peak;
    ReportSettings settings;
    const double limit = 0.99 * peak.value;
    (LimitOf(q) == LimitKind::Feedrate ? settings.feedrate : LimitOf(q) == LimitKind::Accel ? settings.accel
                                                                                             : settings.jerk) = limit;
    const Analysed broken = Analyse(tour, 0, settings);
    EXPECT_FALSE(broken.report.limitsHeld()) << QuantityName(q);
    EXPECT_GE(broken.report.totals.violationsOf[static_cast<std::size_t>(q)], 1u) << QuantityName(q);
    ASSERT_FALSE(broken.report.violations.empty()) << QuantityName(q);
    const Violation& worst = broken.report.violations.front();
    EXPECT_EQ(worst.quantity, q);
    EXPECT_EQ(worst.worst.value, peak.value) << QuantityName(q);
    EXPECT_EQ(worst.worst.place.time, peak.place.time) << QuantityName(q);
    EXPECT_NEAR(worst.share(), 1.0 / 0.99, 1e-12) << QuantityName(q);
    EXPECT_LE(worst.start, worst.worst.place.time);
    EXPECT_GE(worst.end, worst.worst.place.time);
    EXPECT_EQ(worst.cause, ExcessCause::Exceeded);

    (LimitOf(q) == LimitKind::Feedrate ? settings.feedrate : LimitOf(q) == LimitKind::Accel ? settings.accel
                                                                                             : settings.jerk) = peak.value;
    EXPECT_TRUE(Analyse(tour, 0, settings).report.limitsHeld()) << QuantityName(q);
  }
}

// Synchronisation re-times the path to its further axes and may raise it above the feedrate, up
// to 1/0.8 of it: reported, as what it is.
TEST(MotionReport, SynchronisedPathOverTheFeedrateIsLabelled) {
  // A takes about 0.9 of the path's time on a line long enough to cruise.
  const Analysed run = Analyse(Request({At(1000, 0, 0, 900), At(0)}, {200, 400, 5000}), 0, AllRows());
  std::size_t raised = 0;
  for (const Violation& v : run.report.violations) {
    if (v.quantity != Quantity::PathSpeed) continue;
    ++raised;
    EXPECT_EQ(v.cause, ExcessCause::Synchronisation);
    EXPECT_GT(v.share(), 1.0 + kLimitTolerance);
    EXPECT_LE(v.share(), 1.0 / kSyncThreshold + kLimitTolerance);
    EXPECT_TRUE(run.moves[v.worst.place.move].synchronised);
  }
  EXPECT_GE(raised, 1u);
}

TEST(MotionReport, CornersOfTheSquare) {
  const Analysed run = Analyse(Request(Square()), 0);
  ASSERT_EQ(run.report.corners.size(), 3u);
  const double cornerSpeed = std::cbrt(2.0 * 1000.0 * 100.0 / (8.0 * std::cos(kPi / 4)));  // the jerk bound
  for (const CornerRow& c : run.report.corners) {
    EXPECT_TRUE(c.blended);
    EXPECT_FALSE(c.lowered);
    EXPECT_FALSE(c.exactStop);
    EXPECT_NEAR(c.turn, kPi / 2, 1e-12);
    EXPECT_NEAR(c.speed, cornerSpeed, 1e-9);
    EXPECT_EQ(c.blendLength, 10.0);
    EXPECT_NEAR(c.deviation, 75.0 / 32.0 * std::sqrt(2.0), 1e-12);  // the apex, corner + 15/64 (d2 − d1)
    EXPECT_EQ(c.deviation, run.moves[c.move].corner->deviation) << "the planner's figure, as it gave it";
  }
  const Vector3 points[] = {{100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto at = std::find_if(run.report.corners.begin(), run.report.corners.end(),
                                 [&](const CornerRow& c) { return c.move == k; });
    ASSERT_NE(at, run.report.corners.end());
    EXPECT_NEAR(Length(at->point - points[k]), 0.0, 1e-12) << "corner " << k;
  }
  EXPECT_EQ(run.report.totals.exactStops, 0u);

  const Analysed stops = Analyse(Request(Square(), {}, false), 0);
  EXPECT_EQ(stops.report.totals.exactStops, 3u);
  EXPECT_EQ(stops.report.totals.blendedCorners, 0u);
  for (const CornerRow& c : stops.report.corners) {
    EXPECT_TRUE(c.exactStop);
    EXPECT_EQ(c.speed, 0.0);
    EXPECT_EQ(c.deviation, 0.0);
    EXPECT_NEAR(c.turn, kPi / 2, 1e-12);
  }
}

TEST(MotionReport, CornersLoweredByTheLookAhead) {
  const Analysed run = Analyse(Request(Cascade(), {200, 400, 1000}), 0, AllRows());
  std::size_t lowered = 0;
  for (const CornerRow& c : run.report.corners) {
    EXPECT_LE(c.speed, c.speedLimit);
    lowered += c.lowered ? 1 : 0;
  }
  EXPECT_GE(lowered, 3u);
  EXPECT_EQ(run.report.totals.loweredCorners, lowered);
}

// Slow time: a no-blend square stops three times and starts and ends at rest; every sample below a
// tenth of the feedrate counts one cycle.
TEST(MotionReport, SlowTimeCountsTheCyclesBelowATenthOfTheFeedrate) {
  const Analysed run = Analyse(Request(Square(), {}, false), 0);
  std::size_t slow = 0;
  for (const MotionSample& s : run.samples)
    slow += std::hypot(s.velocity[0], s.velocity[1], s.velocity[2]) < 0.1 * 200.0 ? 1 : 0;
  EXPECT_NEAR(run.report.totals.slowTime, static_cast<double>(slow) * kCycleTime, 1e-9);
  EXPECT_GT(slow, 8u);  // at least both ends of each of the four sides
}

// A table keeps its worst rows only, and they are the worst of the whole table.
TEST(MotionReport, TablesKeepTheirWorstRows) {
  std::vector<AxisPosition> zigzag;
  for (int k = 1; k <= 40; ++k) zigzag.push_back(At(5.0 * k, k % 2 == 0 ? 0.0 : 2.0 + 0.1 * k));
  const TourRequest tour = Request(zigzag);
  const Analysed all = Analyse(tour, 0, AllRows());
  ReportSettings three;
  three.rowsKept = 3;
  const Analysed kept = Analyse(tour, 0, three);

  EXPECT_EQ(kept.report.totals.moves, 40u);
  EXPECT_EQ(kept.report.totals.corners, 39u);
  EXPECT_EQ(kept.report.totals.violations, all.report.totals.violations);
  ASSERT_EQ(kept.report.moves.size(), 3u);
  ASSERT_EQ(kept.report.corners.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(kept.report.moves[k].move, all.report.moves[k].move);
    EXPECT_EQ(kept.report.corners[k].move, all.report.corners[k].move);
  }
  ASSERT_GE(all.report.violations.size(), 3u);
  ASSERT_EQ(kept.report.violations.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(kept.report.violations[k].start, all.report.violations[k].start);
  for (std::size_t k = 1; k < all.report.moves.size(); ++k)
    EXPECT_GE(all.report.moves[k - 1].duration, all.report.moves[k].duration);
}

TEST(JerkOf, IsTheDifferenceQuotientOfTheAcceleration) {
  MotionSample previous;
  MotionSample sample;
  sample.accel[0] = 2.0;
  sample.accel[8] = -1.0;
  sample.pathAccel = 3.0;
  const SampleJerk first = JerkOf(previous, sample);
  EXPECT_DOUBLE_EQ(first.axis[0], 2000.0);
  EXPECT_DOUBLE_EQ(first.axis[8], -1000.0);
  EXPECT_DOUBLE_EQ(first.path, 3000.0);
  previous = sample;
  sample.accel[0] = 2.5;
  EXPECT_DOUBLE_EQ(JerkOf(previous, sample, 0.01).axis[0], 50.0);
}

// Each move's record arrives once, before its first sample, and says where its corner is.
TEST(MovePlan, RecordsArriveBeforeTheirMovesFirstSample) {
  const Analysed run = Analyse(Request(Square()), 0);
  ASSERT_EQ(run.moves.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(run.moves[k].move, k);
    EXPECT_EQ(run.moves[k].request.feedrate, 200.0);
    EXPECT_EQ(run.moves[k].request.accel, 400.0);
    EXPECT_EQ(run.moves[k].request.jerk, 1000.0);
    EXPECT_EQ(run.moves[k].length, 100.0);
    EXPECT_EQ(run.moves[k].rounded(), k < 3);
  }
  EXPECT_EQ(run.moves[0].startTime, 0.0);
  EXPECT_NEAR(Length(ToVector3(run.moves[1].request.target) - Vector3{100, 100, 0}), 0.0, 1e-12);
  EXPECT_NEAR(Length(ToVector3(run.moves[3].request.target)), 0.0, 1e-12);
}

}  // namespace
}  // namespace korvath
