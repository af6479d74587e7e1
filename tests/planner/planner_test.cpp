// The planner as its users drive it: queue targets, read the planned time, step to the end.

#include <korvath/planner/queue/trajectory_planner.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

using Sample = MotionSample;

struct Stepped {
  double totalTime = 0.0;    // GetTotalTime after queuing
  double steppedTime = 0.0;  // elapsedTime after the step that returned false
  std::vector<Sample> samples;
};

TrajectoryPlanner MakePlanner(bool blending, double blendLength = 10.0) {
  TrajectoryPlanner planner;
  planner.Reset(AxisPosition{}, kJerk);
  planner.cycleTime = kCycle;
  planner.blendingEnabled = blending;
  planner.blendLength = blendLength;
  return planner;
}

Stepped StepToTheEnd(TrajectoryPlanner& planner) {
  Stepped run;
  run.totalTime = planner.GetTotalTime();
  const std::size_t limit = static_cast<std::size_t>(run.totalTime / kCycle) + 10;
  while (planner.Step()) {
    run.samples.push_back(planner.GetSample());
    if (run.samples.size() > limit) break;  // a runaway shows as a failed time check, not a hang
  }
  run.steppedTime = planner.elapsedTime;
  return run;
}

Stepped Tour(const std::vector<AxisPosition>& targets, bool blending = true, double blendLength = 10.0,
         double feed = kFeed) {
  TrajectoryPlanner planner = MakePlanner(blending, blendLength);
  for (const AxisPosition& t : targets) planner.AddMove(t, feed, kAccel);
  return StepToTheEnd(planner);
}

const std::vector<AxisPosition> kSquare = {At(100), At(100, 100), At(0, 100), At(0)};

double DistanceXY(const AxisPosition& p, double x, double y) { return std::hypot(p[0] - x, p[1] - y); }

// Samples are one cycle apart, and the motion between them never jumps.
void ExpectSteadySamples(const Stepped& run, double topSpeed, const char* name) {
  ASSERT_FALSE(run.samples.empty()) << name;
  EXPECT_NEAR(run.samples.front().time, kCycle, 1e-15) << name;
  for (std::size_t i = 1; i < run.samples.size(); ++i) {
    const Sample& a = run.samples[i - 1];
    const Sample& b = run.samples[i];
    ASSERT_NEAR(b.time - a.time, kCycle, 1e-9) << name << " sample " << i;  // sums of 0.001 round by ~1e-13
    // One cycle at the top speed, with a tenth to spare for the quintics' bulge between boundaries.
    ASSERT_LE(AxisDistance(a.position, b.position), 1.1 * topSpeed * kCycle) << name << " sample " << i;
  }
}

TEST(Planner, SingleUnblendedMove) {
  TrajectoryPlanner planner = MakePlanner(false);
  planner.AddMove(At(100), kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 1u);
  WayPoint settled = planner.moves.front();  // planned on a copy, as when it first runs
  const double duration = settled.GetDuration();
  const Stepped run = StepToTheEnd(planner);
  EXPECT_EQ(run.totalTime, duration);
  ExpectSteadySamples(run, kFeed, "single move");
  EXPECT_GT(run.steppedTime, duration);
  EXPECT_LE(run.steppedTime - duration, kCycle + 1e-12);  // the overrun stays below one cycle
  double x = 0.0;
  for (const Sample& s : run.samples) {
    // The last quintic runs about 1e-5 past the end and settles back by about 1e-6 a cycle.
    ASSERT_GE(s.position[0], x - 1e-5);
    ASSERT_LE(s.position[0], 100.0 + 1e-4);
    x = s.position[0];
    for (std::size_t axis = 1; axis < kAxisCount; ++axis) ASSERT_EQ(s.position[axis], 0.0);
  }
  EXPECT_NEAR(run.samples.back().position[0], 100.0, 1e-3);  // a crawl in the last cycle
  EXPECT_TRUE(planner.moves.empty());
  EXPECT_EQ(planner.GetCurrentPosition(), run.samples.back().position);
}

TEST(Planner, DefaultSquare) {
  TrajectoryPlanner planner = MakePlanner(true);
  for (const AxisPosition& t : kSquare) planner.AddMove(t, kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 4u);
  const WayPoint& first = planner.moves[0];
  EXPECT_NEAR(first.cornerSpeed, 32.8, 0.05);
  EXPECT_NEAR(first.blendStartPoint.x, 90.0, 1e-12);
  EXPECT_NEAR(first.blendEndPoint.y, 10.0, 1e-12);
  const Vector3 middle = WayPoint::EvaluateBlend(first.blendOut, 0.5);
  EXPECT_NEAR(middle.x, 100 - 75.0 / 32, 1e-12);
  EXPECT_NEAR(middle.y, 75.0 / 32, 1e-12);
  EXPECT_EQ(planner.moves[0].pathProfile.distance, 90.0);
  EXPECT_EQ(planner.moves[1].pathProfile.distance, 80.0);
  EXPECT_EQ(planner.moves[2].pathProfile.distance, 80.0);
  EXPECT_EQ(planner.moves[3].pathProfile.distance, 90.0);
  EXPECT_EQ(planner.moves[3].blendOutTime, 0.0) << "the tour's end at the origin is not rounded";

  const Stepped run = StepToTheEnd(planner);
  ExpectSteadySamples(run, kFeed, "square");
  EXPECT_LE(run.steppedTime - run.totalTime, kCycle + 1e-9);
  EXPECT_GT(run.steppedTime, run.totalTime);

  // Rounded at the three waypoints: the path passes (100 − 75/32, 75/32) and its images, 3.31
  // from the corner, never the corner itself; the origin is left and reached exactly.
  const double inside = 75.0 / 32 * std::sqrt(2.0);
  const double corners[3][2] = {{100, 0}, {100, 100}, {0, 100}};
  for (const auto& c : corners) {
    double closest = std::numeric_limits<double>::max();
    for (const Sample& s : run.samples) closest = std::min(closest, DistanceXY(s.position, c[0], c[1]));
    // Samples are up to 32.8 × 0.001 apart along the blend: the closest lies within half of that.
    EXPECT_NEAR(closest, inside, 0.02) << c[0] << ", " << c[1];
  }
  EXPECT_LT(DistanceXY(run.samples.front().position, 0, 0), 1e-3);
  EXPECT_LT(DistanceXY(run.samples.back().position, 0, 0), 1e-3);

  // Away from the blends every sample lies on a side of the square, inside the plot's range.
  for (const Sample& s : run.samples) {
    const double x = s.position[0], y = s.position[1];
    ASSERT_TRUE(x > -5 && x < 105 && y > -5 && y < 105);
    bool nearCorner = false;
    for (const auto& c : corners) nearCorner = nearCorner || DistanceXY(s.position, c[0], c[1]) <= 10.0 * std::sqrt(2.0);
    if (nearCorner) continue;
    const double offSide = std::min({std::fabs(y), std::fabs(x - 100), std::fabs(y - 100), std::fabs(x)});
    ASSERT_LT(offSide, 1e-9) << x << ", " << y;
    ASSERT_EQ(s.position[2], 0.0);
    ASSERT_EQ(s.position[3], 0.0);
  }

  // No jump in any axis' velocity: a per-axis acceleration never beyond twice the limit (a jump at
  // the corner speed would show as 32.8 / 0.001).
  for (const Sample& s : run.samples) {
    for (std::size_t axis = 0; axis < 3; ++axis) ASSERT_LE(std::fabs(s.accel[axis]), 2 * kAccel) << s.time;
  }
}

TEST(Planner, SynchronisedMovesAreNotBlendedAndEndTogether) {
  // The A axis travels 300 on the first side: its profile takes longer, so the side is re-timed to
  // it and both corners it touches become full stops.
  TrajectoryPlanner planner = MakePlanner(true);
  const std::vector<AxisPosition> targets = {At(100, 0, 0, 300), At(100, 100, 0, 300), At(0, 100, 0, 300), At(0)};
  for (const AxisPosition& t : targets) planner.AddMove(t, kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 4u);
  EXPECT_EQ(planner.moves[0].syncMode, SyncMode::Synchronised);
  EXPECT_EQ(planner.moves[0].blendOutTime, 0.0);
  EXPECT_EQ(planner.moves[1].blendInTime, 0.0);
  EXPECT_GT(planner.moves[1].blendOutTime, 0.0) << "a corner between plain moves is still blended";
  EXPECT_EQ(planner.moves[3].syncMode, SyncMode::Synchronised);
  EXPECT_EQ(planner.moves[2].blendOutTime, 0.0);

  const double total = planner.GetTotalTime();
  EXPECT_EQ(planner.GetTotalTime(), total) << "reading the time re-plans nothing more";
  const Stepped run = StepToTheEnd(planner);
  EXPECT_GT(run.steppedTime, total);
  EXPECT_LE(run.steppedTime - total, kCycle + 1e-9);
  // The sharp corner at (100, 0) is passed exactly, with X and A arriving together.
  double closest = std::numeric_limits<double>::max();
  for (const Sample& s : run.samples) {
    const double d = DistanceXY(s.position, 100, 0);
    if (d < closest) closest = d;
    if (s.position[1] == 0.0 && s.position[0] > 99.999) {
      EXPECT_NEAR(s.position[3], 300.0, 0.01) << s.time;
    }
  }
  EXPECT_LT(closest, 1e-4);
}

TEST(Planner, TotalTimeEqualsSteppedTime) {
  struct TourCase {
    const char* name;
    std::vector<AxisPosition> targets;
    bool blending;
    double blendLength;
  };
  const TourCase cases[] = {
      {"single move", {At(100)}, false, 10},
      {"square", kSquare, true, 10},
      {"square without blending", kSquare, false, 10},
      {"square with CV 0", kSquare, true, 0},
      {"square with a long blend", kSquare, true, 60},
      {"A dominating the first side", {At(100, 0, 0, 300), At(100, 100, 0, 300), At(0, 100, 0, 300), At(0)}, true, 10},
      {"A moving 0.89 of the first side's time",
       {At(100, 0, 0, 70), At(100, 100, 0, 70), At(0, 100, 0, 70), At(0)}, true, 10},
      {"auxiliary-only moves", {At(0, 0, 0, 90), At(50, 0, 0, 90), At(50, 0, 0, 0), At(0)}, true, 10},
      {"short moves after a long one", {At(100), At(101), At(102), At(103), At(104), At(103, 1)}, true, 10},
      {"zigzag", {At(10, 5), At(20, 0), At(30, 5), At(40, 0), At(50, 5), At(0)}, true, 3},
      {"three dimensions", {At(30, 40, 50), At(-20, 10, 5, 10), At(0, 0, 0, 10), At(0)}, true, 10},
  };
  for (const TourCase& c : cases) {
    const Stepped run = Tour(c.targets, c.blending, c.blendLength);
    // The last step is the first whose clock passes the planned end; rounding of the clock sums is
    // far below a nanosecond.
    EXPECT_GT(run.steppedTime, run.totalTime - 1e-9) << c.name;
    EXPECT_LE(run.steppedTime - run.totalTime, kCycle + 1e-9) << c.name;
    ExpectSteadySamples(run, kFeed * 1.5, c.name);  // auxiliary axes add to the nine-axis distance
  }
}

TEST(Planner, AuxiliaryOnlyMovesStayUnblended) {
  TrajectoryPlanner planner = MakePlanner(true);
  planner.AddMove(At(100), kFeed, kAccel);
  planner.AddMove(At(100, 0, 0, 90), kFeed, kAccel);
  planner.AddMove(At(100, 100, 0, 90), kFeed, kAccel);
  planner.AddMove(At(100, 100, 0, 0), kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 4u);
  for (std::size_t i = 0; i < planner.moves.size(); ++i) {
    EXPECT_EQ(planner.moves[i].blendInTime, 0.0) << i;
    EXPECT_EQ(planner.moves[i].blendOutTime, 0.0) << i;
  }
  EXPECT_EQ(planner.moves[1].pathType, PathType::AuxOnly);
  const Stepped run = StepToTheEnd(planner);
  for (const Sample& s : run.samples) {
    // The XYZ motion stops wherever the A axis moves.
    if (s.position[3] > 0.0 && s.position[3] < 90.0) {
      ASSERT_EQ(s.position[0], 100.0) << s.time;
    }
  }
}

TEST(Planner, OneLookAheadPassLowersSeveralCorners) {
  // A run-up, short collinear moves (corners limited by maxSpeed only) and a sharp reversal at the
  // end. The reversal's corner is slow; the short move before it, now shortened by that blend, can
  // no longer start at its corner, and so on back along the chain.
  TrajectoryPlanner planner = MakePlanner(true);
  for (const AxisPosition& t : {At(100), At(101), At(102), At(103)}) planner.AddMove(t, kFeed, kAccel);
  std::vector<double> before;
  for (std::size_t i = 0; i + 1 < planner.moves.size(); ++i) before.push_back(planner.moves[i].cornerSpeed);
  planner.AddMove(At(102.5), kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 5u);

  int lowered = 0;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (planner.moves[i].cornerSpeed < before[i]) ++lowered;
  EXPECT_GE(lowered, 2) << "the reversal's pass lowers more than the corner next to it";
  for (std::size_t i = 0; i + 1 < planner.moves.size(); ++i) {
    const WayPoint& m = planner.moves[i];
    const WayPoint& next = planner.moves[i + 1];
    ASSERT_GT(m.blendOutTime, 0.0) << i;
    // Every corner is one the next move can really start at, and the move before really ends at.
    EXPECT_LE(m.cornerSpeed, next.pathProfile.lowSpeed) << i;
    EXPECT_NEAR(m.pathProfile.highSpeed, m.cornerSpeed, 1e-9 * kFeed) << i;
    // A lowered corner keeps its path; only its timing follows the new speed.
    EXPECT_DOUBLE_EQ(m.blendOutTime, m.blendOutLength / m.cornerSpeed) << i;
    EXPECT_EQ(next.blendInTime, m.blendOutTime) << i;
  }

  const Stepped run = StepToTheEnd(planner);
  ExpectSteadySamples(run, kFeed, "chain");
  EXPECT_LE(run.steppedTime - run.totalTime, kCycle + 1e-9);
  // Speed changes smoothly through the lowered corners: no cycle changes it by more than twice
  // what the acceleration limit allows.
  for (std::size_t i = 1; i < run.samples.size(); ++i)
    ASSERT_LE(std::fabs(run.samples[i].pathSpeed - run.samples[i - 1].pathSpeed), 2 * kAccel * kCycle)
        << run.samples[i].time;
}

TEST(Planner, EarlyStoppingPassLeavesNothingForAFullWalk) {
  // AddMove's pass stops where no corner in front can change; a full walk afterwards must find
  // nothing left to lower, after every single move.
  const std::vector<std::vector<AxisPosition>> tours = {
      kSquare,
      {At(100), At(101), At(102), At(103), At(102.5)},
      {At(100), At(103), At(106), At(109), At(108), At(111), At(110.5), At(0)},
      {At(10, 5), At(20, 0), At(30, 5), At(40, 0), At(50, 5), At(50.2, 5.1), At(50, 5.2), At(0)},
  };
  for (std::size_t k = 0; k < tours.size(); ++k) {
    TrajectoryPlanner planner = MakePlanner(true, 3.0);
    for (const AxisPosition& t : tours[k]) {
      planner.AddMove(t, kFeed, kAccel);
      std::vector<double> corners;
      for (std::size_t i = 0; i < planner.moves.size(); ++i) corners.push_back(planner.moves[i].cornerSpeed);
      planner.LookAheadPass();
      for (std::size_t i = 0; i < planner.moves.size(); ++i)
        ASSERT_EQ(planner.moves[i].cornerSpeed, corners[i]) << "tour " << k << ", corner " << i;
    }
  }
}

TEST(Planner, MoveShorterThanTheOverrunIsPassedWithinOneStep) {
  // A stiff jerk and acceleration make the middle move last less than a cycle.
  TrajectoryPlanner planner;
  planner.Reset(AxisPosition{}, 1e9);
  planner.cycleTime = kCycle;
  planner.AddMove(At(10), kFeed, kAccel);
  planner.AddMove(At(10.01), 1e4, 1e6);
  planner.AddMove(At(20), kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 3u);
  const double shortMove = planner.moves[1].GetDuration();
  ASSERT_GT(shortMove, 0.0);
  ASSERT_LT(shortMove, kCycle);
  const Stepped run = StepToTheEnd(planner);
  ExpectSteadySamples(run, kFeed * 1.5, "short middle move");
  EXPECT_GT(run.steppedTime, run.totalTime);
  EXPECT_LE(run.steppedTime - run.totalTime, kCycle + 1e-9);
  EXPECT_NEAR(run.samples.back().position[0], 20.0, 1e-3);
}

// With a blend length of 0 a corner's speeds are set but its moves are re-planned only when they
// first run. A collinear micro-move then shrinks from its rest-to-rest plan to a few nanoseconds
// at full speed: the step that reaches it must test the clock against the shorter duration, not
// evaluate the move beyond its end (where there is no end blend to divide by).
TEST(Planner, PendingReplanThatShortensAMoveIsTestedBeforeItRuns) {
  TrajectoryPlanner planner = MakePlanner(true, 0.0);
  planner.AddMove(At(10), kFeed, kAccel);
  planner.AddMove(At(10 + 1e-6), kFeed, kAccel);
  planner.AddMove(At(20), kFeed, kAccel);
  // A copy's planned time bounds the stepping: GetTotalTime would finish the re-plan under test.
  const std::size_t limit = static_cast<std::size_t>(TrajectoryPlanner(planner).GetTotalTime() / kCycle) + 10;
  std::size_t samples = 0;
  while (planner.Step()) {
    ASSERT_LE(++samples, limit) << "stepping runs past the planned time";
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      ASSERT_TRUE(std::isfinite(planner.currentPosition[axis])) << "sample " << samples << ", axis " << axis + 1;
  }
  EXPECT_GT(samples, 0u);
  EXPECT_NEAR(planner.currentPosition[0], 20.0, kFeed * kCycle);  // within a cycle's travel of the end
}

TEST(Planner, EmptyResetAndReuse) {
  TrajectoryPlanner fresh;
  EXPECT_EQ(fresh.jerkLimit, 0.0);
  fresh.Reset(At(1), kKeepJerk);
  EXPECT_EQ(fresh.jerkLimit, 0.0);
  EXPECT_FALSE(fresh.Step());
  EXPECT_EQ(fresh.elapsedTime, 0.0);
  EXPECT_EQ(fresh.GetTotalTime(), 0.0);
  EXPECT_EQ(fresh.GetCurrentPosition(), At(1));

  TrajectoryPlanner planner = MakePlanner(true);
  planner.Reset(At(0), kKeepJerk);
  EXPECT_EQ(planner.jerkLimit, kJerk);
  planner.AddMove(At(0), kFeed, kAccel);  // equal to the last target: nothing queued
  EXPECT_TRUE(planner.moves.empty());
  planner.AddMove(At(50), kFeed, kAccel);
  planner.AddMove(At(50), kFeed, kAccel);
  EXPECT_EQ(planner.moves.size(), 1u);
  EXPECT_EQ(planner.moves.back().blendInTime, 0.0) << "the first move after a reset never blends";

  // Run empty, then go on from the last target.
  const Stepped first = StepToTheEnd(planner);
  EXPECT_TRUE(planner.moves.empty());
  EXPECT_FALSE(planner.Step());
  EXPECT_EQ(planner.elapsedTime, first.steppedTime) << "an idle step adds no time";
  planner.AddMove(At(50, 20), kFeed, kAccel);
  ASSERT_EQ(planner.moves.size(), 1u);
  EXPECT_EQ(planner.moves.front().startPoint, (Vector3{50, 0, 0}));
  const Stepped second = StepToTheEnd(planner);
  EXPECT_NEAR(second.samples.back().position[1], 20.0, 1e-3);
  EXPECT_EQ(second.samples.back().position[0], 50.0);

  // A reset in the middle of a run empties the queue; re-using the planner repeats a fresh run.
  planner.Reset(AxisPosition{}, kJerk);
  for (const AxisPosition& t : kSquare) planner.AddMove(t, kFeed, kAccel);
  for (int i = 0; i < 100; ++i) planner.Step();
  planner.Reset(AxisPosition{}, kJerk);
  EXPECT_TRUE(planner.moves.empty());
  EXPECT_EQ(planner.elapsedTime, 0.0);
  EXPECT_EQ(planner.GetCurrentPosition(), AxisPosition{});
  for (const AxisPosition& t : kSquare) planner.AddMove(t, kFeed, kAccel);
  const Stepped again = StepToTheEnd(planner);
  const Stepped reference = Tour(kSquare);
  ASSERT_EQ(again.samples.size(), reference.samples.size());
  for (std::size_t i = 0; i < again.samples.size(); ++i) {
    ASSERT_EQ(again.samples[i].position, reference.samples[i].position) << i;
    ASSERT_EQ(again.samples[i].time, reference.samples[i].time) << i;
  }
}

TEST(Planner, BlendingOffLeavesQueuedMovesAlone) {
  TrajectoryPlanner planner = MakePlanner(false);
  planner.AddMove(At(100), kFeed, kAccel);
  const WayPoint before = planner.moves[0];
  planner.AddMove(At(100, 100), kFeed, kAccel);
  const WayPoint& after = planner.moves[0];
  EXPECT_EQ(after.endPoint, before.endPoint);
  EXPECT_EQ(after.pathProfile.distance, before.pathProfile.distance);
  EXPECT_EQ(after.blendOutTime, 0.0);
  EXPECT_EQ(after.pathProfile.endSpeed, 0.0);
}

TEST(MoveQueue, IndexOutsideTheQueueThrows) {
  MoveQueue queue;
  EXPECT_THROW(queue[0], std::invalid_argument);
  EXPECT_THROW(queue.front(), std::invalid_argument);
  EXPECT_THROW(queue.back(), std::invalid_argument);
  EXPECT_THROW(queue.pop_front(), std::invalid_argument);
  WayPoint w;
  queue.push_back(w);
  EXPECT_NO_THROW(queue[0]);
  EXPECT_THROW(queue[1], std::invalid_argument);
  const MoveQueue& view = queue;
  EXPECT_THROW(view[5], std::invalid_argument);
}

TEST(MoveQueue, KeepsOrderAcrossGrowthAndDroppedFronts) {
  MoveQueue queue;
  std::vector<double> expected;
  double next = 0.0;
  const auto push = [&] {
    WayPoint w;
    w.time = next;
    queue.push_back(w);
    expected.push_back(next);
    next += 1.0;
  };
  // Interleave drops and pushes so that the ring wraps before and after it grows.
  for (int i = 0; i < 6; ++i) push();
  for (int i = 0; i < 4; ++i) {
    queue.pop_front();
    expected.erase(expected.begin());
  }
  for (int i = 0; i < 30; ++i) push();
  queue.pop_front();
  expected.erase(expected.begin());
  ASSERT_EQ(queue.size(), expected.size());
  for (std::size_t i = 0; i < queue.size(); ++i) EXPECT_EQ(queue[i].time, expected[i]) << i;
  EXPECT_EQ(queue.front().time, expected.front());
  EXPECT_EQ(queue.back().time, expected.back());
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_THROW(queue[0], std::invalid_argument);
}

// A mark stays with its record through growth, wrapping and dropped fronts, and leaves with it.
TEST(MoveQueue, MarksFollowTheirRecordsAndAreCounted) {
  MoveQueue queue;
  std::vector<bool> expected;  // the mark of record k is k % 3 == 0
  double next = 0.0;
  const auto push = [&] {
    WayPoint w;
    w.time = next;
    queue.push_back(w);
    EXPECT_FALSE(queue.IsMarked(queue.size() - 1)) << "a record arrives unmarked";
    queue.SetMark(queue.size() - 1, static_cast<int>(next) % 3 == 0);
    expected.push_back(static_cast<int>(next) % 3 == 0);
    next += 1.0;
  };
  const auto drop = [&] {
    queue.pop_front();
    expected.erase(expected.begin());
  };
  for (int i = 0; i < 6; ++i) push();
  for (int i = 0; i < 4; ++i) drop();
  for (int i = 0; i < 30; ++i) push();
  drop();
  queue.SetMark(2, true);
  queue.SetMark(2, true);  // setting a set mark counts once
  expected[2] = true;
  queue.SetMark(3, false);
  expected[3] = false;

  std::size_t marked = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(queue.IsMarked(i), expected[i]) << i;
    marked += expected[i] ? 1 : 0;
  }
  EXPECT_EQ(queue.MarkCount(), marked);
  const MoveQueue copy = queue;
  EXPECT_EQ(copy.MarkCount(), marked);
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy.IsMarked(i), expected[i]) << i;
  while (!queue.empty()) drop();
  EXPECT_EQ(queue.MarkCount(), 0u);
  queue.clear();
  EXPECT_EQ(copy.MarkCount(), marked) << "the copy is independent";
}

// A copy or a move of a wrapped ring keeps every record, mark and serial in order, a copy in the
// capacity that growing reaches; the queue moved from is empty and takes records again.
TEST(MoveQueue, CopiesAndMovesKeepRecordsMarksAndSerials) {
  MoveQueue queue;
  for (int i = 0; i < 20; ++i) {
    WayPoint w;
    w.time = i;
    queue.push_back(w);
    queue.SetMark(queue.size() - 1, i % 4 == 0);
  }
  for (int i = 0; i < 15; ++i) queue.pop_front();
  for (int i = 20; i < 40; ++i) {  // wraps past the block's end
    WayPoint w;
    w.time = i;
    queue.push_back(w);
    queue.SetMark(queue.size() - 1, i % 4 == 0);
  }
  const auto expectOriginal = [](const MoveQueue& q, const char* what) {
    ASSERT_EQ(q.size(), 25u) << what;
    EXPECT_EQ(q.capacity(), 32u) << what;
    EXPECT_EQ(q.MarkCount(), 6u) << what;  // 16, 20, …, 36
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_EQ(q[i].time, 15.0 + static_cast<double>(i)) << what << ", record " << i;
      EXPECT_EQ(q.IsMarked(i), (15 + i) % 4 == 0) << what << ", record " << i;
      EXPECT_EQ(q.SerialOf(i), 15 + i) << what << ", record " << i;
    }
  };
  expectOriginal(queue, "queue");

  MoveQueue copy;
  copy = queue;
  expectOriginal(copy, "copy");
  MoveQueue moved = std::move(queue);
  expectOriginal(moved, "moved");
  EXPECT_TRUE(queue.empty());  // moving leaves a defined state
  EXPECT_EQ(queue.MarkCount(), 0u);
  queue.push_back(WayPoint{});
  EXPECT_EQ(queue.SerialOf(0), 0u);
  copy = std::move(moved);
  expectOriginal(copy, "moved again");
  EXPECT_EQ(moved.size(), 0u);
}

}  // namespace
}  // namespace korvath
