// One job, one run: the rule for fitting, the check in the order the fields are named, the same
// motion as the tour functions it replaces, the hand-over by mode, and stopping a run.

#include <korvath/tour/job.h>
#include <korvath/tour/sweep_points.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/tours.h"

namespace korvath {
namespace {

using korvath::testing::Square;

Job SquareJob() {
  Job job;
  job.request.targets = Square();
  job.targetNoun = "Waypoint";
  return job;
}

// Two radians of a 20 mm circle in 0.2 mm chords and back to the centre: what the fit turns into one
// curve.
std::vector<AxisPosition> Chords() {
  std::vector<AxisPosition> targets = {{{10, 0}}};
  for (int k = 1; k <= 100; ++k) targets.push_back({{10 * std::cos(0.02 * k), 10 * std::sin(0.02 * k)}});
  targets.push_back({});
  return targets;
}

std::vector<ProgramMove> MovesTo(const std::vector<AxisPosition>& targets, double feedrate) {
  std::vector<ProgramMove> moves;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    ProgramMove move;
    move.target = targets[i];
    move.feedrate = feedrate;
    move.sourceLine = i + 1;
    moves.push_back(move);
  }
  return moves;
}

TEST(FitsCurves, OnlyAProgramsBlendedLinesOnAPlannerThatRunsCurves) {
  struct Case {
    const char* name;
    JobSource source;
    bool blending, fitCurves, takesCurves, fits;
  };
  const Case cases[] = {
      {"program on the smooth planner", JobSource::Moves, true, true, true, true},
      {"moves file on the smooth planner", JobSource::Targets, true, true, true, true},
      {"a tour keeps its corners", JobSource::Tour, true, true, true, false},
      {"exact stops", JobSource::Moves, false, true, true, false},
      {"fitting turned off", JobSource::Targets, true, false, true, false},
      {"a planner of lines", JobSource::Moves, true, true, false, false},
  };
  for (const Case& c : cases) {
    Job job;
    job.source = c.source;
    job.request.blending = c.blending;
    job.fitCurves = c.fitCurves;
    EXPECT_EQ(FitsCurves(job, c.takesCurves), c.fits) << c.name;
    job.planner.kind = c.takesCurves ? PlannerKind::Smooth : PlannerKind::Blend;
    EXPECT_EQ(FitsCurves(job), c.fits) << c.name << " (by the planner chosen)";
  }
}

TEST(CheckJob, NamesTheFirstRuleBrokenInTheOrderOfTheFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double jerk, cv;
    double secondY;        // of the second target
    JobSource source;
    JobCheck::Subject subject;
    const char* message;
  };
  const Case cases[] = {
      {"all hold", 1000, 10, 100, JobSource::Tour, JobCheck::Subject::None, ""},
      {"limits first", 0, -1, nan, JobSource::Tour, JobCheck::Subject::Limits,
       "Jerk must be a finite number greater than 0 (it is 0)."},
      {"then the planner", 1000, -1, nan, JobSource::Tour, JobCheck::Subject::Planner,
       "CV must be a finite number, 0 or more (it is -1)."},
      {"then the targets, by the job's noun", 1000, 10, nan, JobSource::Targets, JobCheck::Subject::Target,
       "Waypoint 2: Y must be a finite number (it is nan)."},
      {"a list queued whole is the planner's to check", 1000, 10, nan, JobSource::Tour, JobCheck::Subject::None,
       ""},
      {"a program's moves are the planner's to check", 1000, 10, nan, JobSource::Moves,
       JobCheck::Subject::None, ""},
  };
  const std::vector<ProgramMove> none;
  for (const Case& c : cases) {
    Job job = SquareJob();
    job.source = c.source;
    job.window = c.source == JobSource::Tour ? 0 : 2;
    if (c.source == JobSource::Moves) job.openMoves = [&none](bool) { return std::make_unique<MoveList>(none); };
    job.request.limits.jerk = c.jerk;
    job.planner.blend.blendLength = c.cv;
    job.request.targets[1][1] = c.secondY;
    const JobCheck check = CheckJob(job);
    EXPECT_EQ(check.subject, c.subject) << c.name;
    EXPECT_EQ(DescribeJobCheck(job, check), c.message) << c.name;
    // The settings alone never look at a target.
    EXPECT_NE(CheckJobSettings(job).subject, JobCheck::Subject::Target) << c.name;
  }
  Job program;
  program.source = JobSource::Moves;
  EXPECT_EQ(CheckJob(program).subject, JobCheck::Subject::NoMoves);
  EXPECT_FALSE(DescribeJobCheck(program, CheckJob(program)).empty());
}

// What a run hands over, in order.
struct Recording {
  std::vector<MotionSample> samples;
  std::size_t plans = 0;
  std::size_t starts = 0;
  double plannedTime = -1.0;
  bool startedFirst = true;  // no sample or plan came before the start
  std::vector<MoveTiming> timings;

  void operator()(const JobStart& start) {
    ++starts;
    plannedTime = start.plannedTime;
  }
  void operator()(const MovePlan&) {
    startedFirst = startedFirst && starts == 1;
    ++plans;
  }
  void operator()(const MotionSample& s) {
    startedFirst = startedFirst && starts == 1;
    samples.push_back(s);
  }
  void operator()(const MoveTiming& t) { timings.push_back(t); }
};

void ExpectSameSamples(const std::vector<MotionSample>& a, const std::vector<MotionSample>& b, const char* name) {
  ASSERT_EQ(a.size(), b.size()) << name;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bit for bit: the same calls on the same planner give the same doubles.
    ASSERT_EQ(a[i].time, b[i].time) << name << " sample " << i;
    ASSERT_EQ(a[i].position.value, b[i].position.value) << name << " sample " << i;
    ASSERT_EQ(a[i].velocity, b[i].velocity) << name << " sample " << i;
    ASSERT_EQ(a[i].accel, b[i].accel) << name << " sample " << i;
    ASSERT_EQ(a[i].pathSpeed, b[i].pathSpeed) << name << " sample " << i;
    ASSERT_EQ(a[i].move, b[i].move) << name << " sample " << i;
    ASSERT_EQ(a[i].sourceLine, b[i].sourceLine) << name << " sample " << i;
  }
}

// Every way a job runs gives the motion the tour functions give for the same moves, planner and
// window, so that a sweep's row, a bench's Read and a command-line run of one job agree.
TEST(Run, GivesTheMotionOfTheTourFunctions) {
  const std::vector<AxisPosition> chords = Chords();
  const std::vector<ProgramMove> programMoves = MovesTo(chords, 150.0);
  struct Case {
    const char* name;
    JobSource source;
    PlannerKind planner;
    bool fitCurves;
    std::size_t window;
  };
  const Case cases[] = {
      {"a tour queued whole", JobSource::Tour, PlannerKind::Blend, true, 0},
      {"targets streamed", JobSource::Targets, PlannerKind::Blend, true, 3},
      {"targets on the smooth planner, unfitted", JobSource::Targets, PlannerKind::Smooth, false, 0},
      {"targets on the smooth planner, fitted", JobSource::Targets, PlannerKind::Smooth, true, 8},
      {"a program streamed", JobSource::Moves, PlannerKind::Blend, true, 5},
      {"a program fitted", JobSource::Moves, PlannerKind::Smooth, true, 0},
  };
  for (const Case& c : cases) {
    Job job;
    job.source = c.source;
    job.request.targets = chords;
    job.planner.kind = c.planner;
    job.fitCurves = c.fitCurves;
    job.window = c.window;
    job.openMoves = [&programMoves](bool) { return std::make_unique<MoveList>(programMoves); };
    Recording ran;
    const JobOutcome outcome = korvath::Run(job, ran);
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error();
    EXPECT_EQ(outcome.fitted.has_value(), FitsCurves(job)) << c.name;

    const std::unique_ptr<MotionPlanner> planner = MakePlanner(job.planner);
    std::vector<MotionSample> direct;
    const auto collect = [&direct](const MotionSample& s) { direct.push_back(s); };
    TourTargetMoves targets(job.request);
    MoveList program(programMoves);
    MoveSource& moves = c.source == JobSource::Moves ? static_cast<MoveSource&>(program) : targets;
    CurveFitSource fitted(moves, FitSettings{.tolerance = job.planner.smooth.tolerance});
    TourOutcome expected;
    if (FitsCurves(job))
      expected = StreamTour(*planner, job.request, fitted, c.window, collect);
    else if (c.source == JobSource::Moves)
      expected = StreamTour(*planner, job.request, moves, c.window, collect);
    else
      expected = StreamTour(*planner, job.request, c.window, collect);
    ASSERT_TRUE(expected.ok()) << c.name << ": " << expected.error;
    ExpectSameSamples(ran.samples, direct, c.name);
    EXPECT_EQ(outcome.tour.movesQueued, expected.movesQueued) << c.name;
    EXPECT_EQ(outcome.tour.totalTime, expected.totalTime) << c.name;
  }
}

TEST(Run, HandsOverWhatItsModeAsksForAfterTheStart) {
  Job job = SquareJob();
  Recording sampled;
  const JobOutcome plain = korvath::Run(job, sampled);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(sampled.starts, 1u);
  EXPECT_EQ(sampled.plannedTime, plain.tour.totalTime);  // queued whole: the time is known at the start
  EXPECT_EQ(sampled.plans, 0u);
  EXPECT_EQ(sampled.samples.size(), plain.tour.samples);
  EXPECT_TRUE(sampled.timings.empty());
  EXPECT_TRUE(sampled.startedFirst);

  job.mode = JobMode::Report;
  Recording reported;
  ASSERT_TRUE(korvath::Run(job, reported).ok());
  EXPECT_EQ(reported.plans, 4u);  // one per move of the square
  ExpectSameSamples(reported.samples, sampled.samples, "report mode");

  job.mode = JobMode::TimeOnly;
  Recording timed;
  const JobOutcome times = korvath::Run(job, timed);
  ASSERT_TRUE(times.ok()) << times.error();
  EXPECT_TRUE(timed.samples.empty());
  ASSERT_EQ(timed.timings.size(), 4u);
  EXPECT_EQ(timed.starts, 1u);
  // The stepped run's last sample reaches the planned end to within a cycle.
  EXPECT_NEAR(times.tour.totalTime, sampled.samples.back().time, kCycleTime);

  job.window = 2;  // streamed: the time is known only at the end
  job.mode = JobMode::Sample;
  Recording streamed;
  ASSERT_TRUE(korvath::Run(job, streamed).ok());
  EXPECT_EQ(streamed.plannedTime, 0.0);
}

// Whether CheckJob or the planner found it, a refused target is named alike before anything is handed
// over, and the planner is left empty.
TEST(Run, ARejectedJobReachesNoSink) {
  Job job = SquareJob();
  job.request.targets[2][0] = std::numeric_limits<double>::infinity();
  for (std::size_t window : {std::size_t{0}, std::size_t{2}})
    for (JobMode mode : {JobMode::Sample, JobMode::Report, JobMode::TimeOnly}) {
      job.window = window;
      job.mode = mode;
      const std::unique_ptr<MotionPlanner> planner = MakePlanner(job.planner);
      Recording ran;
      const JobOutcome outcome = korvath::Run(*planner, job, ran);
      EXPECT_EQ(outcome.error(), "Waypoint 3: X must be a finite number (it is inf).") << window;
      EXPECT_EQ(outcome.check.subject, JobCheck::Subject::Target);
      EXPECT_EQ(outcome.check.tour.number, 3u);
      EXPECT_EQ(ran.starts + ran.samples.size() + ran.plans + ran.timings.size(), 0u);
      EXPECT_EQ(planner->Queued(), 0u);
    }
}

// Stopping answers at the first look after it was asked for, and leaves the planner empty.
TEST(Run, StopsWhenCancelledOrWhenProgressSaysSo) {
  const Job job = SquareJob();
  Recording whole;
  const JobOutcome full = korvath::Run(job, whole);
  ASSERT_TRUE(full.ok());
  constexpr std::size_t kEvery = 500;  // the square takes several times this many samples
  ASSERT_GT(full.tour.samples, 4 * kEvery);

  std::vector<double> asked;
  JobControl watching;
  watching.every = kEvery;
  watching.progress = [&asked](const JobPlace& place) {
    asked.push_back(place.time);
    return true;
  };
  Recording watched;
  const JobOutcome seen = korvath::Run(job, watched, watching);
  EXPECT_FALSE(seen.cancelled);
  EXPECT_EQ(asked.size(), full.tour.samples / kEvery);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), whole.samples[kEvery - 1].time);
  ExpectSameSamples(watched.samples, whole.samples, "watched");

  JobControl stopAtSecond = watching;
  int calls = 0;
  stopAtSecond.progress = [&calls](const JobPlace&) { return ++calls < 2; };
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(job.planner);
  Recording stopped;
  const JobOutcome stop = korvath::Run(*planner, job, stopped, stopAtSecond);
  EXPECT_TRUE(stop.ok());
  EXPECT_TRUE(stop.cancelled);
  EXPECT_EQ(stopped.samples.size(), 2 * kEvery - 1);
  EXPECT_EQ(planner->Queued(), 0u);

  const std::atomic<bool> cancel{true};
  JobControl cancelled;
  cancelled.cancel = &cancel;
  cancelled.every = 1;
  for (JobMode mode : {JobMode::Sample, JobMode::TimeOnly}) {
    Job again = job;
    again.mode = mode;
    Recording none;
    const JobOutcome outcome = korvath::Run(again, none, cancelled);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(none.samples.empty() && none.timings.empty());
  }
}

TEST(SweepPoints, DecadesAndPowersComeOutExact) {
  struct Case {
    double from, to;
    std::size_t count;
    std::vector<double> exact;  // NaN where the point is no short decimal
  };
  const double any = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {1000, 100000, 3, {1000, 10000, 100000}},
      {1000, 1e6, 7, {1000, any, 10000, any, 100000, any, 1e6}},
      {0.001, 0.1, 3, {0.001, 0.01, 0.1}},
      {1e-3, 1e3, 7, {1e-3, 1e-2, 0.1, 1, 10, 100, 1000}},
      {2, 1024, 10, {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}},
      {100000, 1000, 3, {100000, 10000, 1000}},
  };
  for (const Case& c : cases) {
    const std::vector<double> points = SweepPoints(c.from, c.to, c.count, true);
    ASSERT_EQ(points.size(), c.count);
    const double ratio = std::pow(c.to / c.from, 1.0 / static_cast<double>(c.count - 1));
    for (std::size_t i = 0; i < c.count; ++i) {
      if (!std::isnan(c.exact[i])) {
        EXPECT_EQ(points[i], c.exact[i]) << c.from << " to " << c.to << " point " << i;
      }
      // Every point is still an even ratio from the last, to pow's rounding and a snap of a few ulps.
      if (i > 0) {
        EXPECT_NEAR(points[i] / points[i - 1], ratio, 1e-12 * ratio) << c.from << " point " << i;
      }
    }
  }
  // Linear points are what they were: evenly apart, the ends exact.
  EXPECT_EQ(SweepPoints(10, 0, 5, false), (std::vector<double>{10, 7.5, 5, 2.5, 0}));
  EXPECT_EQ(SweepPoints(3, 3, 1, true), std::vector<double>{3});
}

TEST(SweepPoints, SnapsOnlyToAShortDecimalAFewUlpsAway) {
  struct Case {
    double value, snapped;
  };
  const Case cases[] = {
      {9999.999999999998, 10000},  // 1000 · 1000^(1/3) as pow gives it
      {99999.99999999997, 100000},
      {0.30000000000000004, 0.3},
      {std::sqrt(2.0), std::sqrt(2.0)},          // no short decimal near
      {3162.2776601683795, 3162.2776601683795},  // √10 · 1000: no decimal of ten digits within a few ulps
      {100.00000001, 100.00000001},              // short itself, and far from 100 in ulps
  };
  for (const Case& c : cases) EXPECT_EQ(SnapToShortDecimal(c.value), c.snapped) << c.value;
}

}  // namespace
}  // namespace korvath
