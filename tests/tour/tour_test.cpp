// The shared tour: its validation messages, and that a rejected tour plans nothing.

#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvath {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TourRequest DefaultTour() {
  TourRequest request;
  request.targets = ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}});
  return request;
}

// A planner holding a queued tour, so that a rejection visibly clears it.
TrajectoryPlanner BusyPlanner() {
  TrajectoryPlanner planner;
  QueueTour(planner, DefaultTour());
  planner.Step();
  return planner;
}

TEST(Tour, ClosedTourTargets) {
  const std::vector<AxisPosition> targets = ClosedTourTargets({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0], (AxisPosition{{1, 2, 3, 4, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(targets[2], (AxisPosition{{9, 10, 11, 12, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(targets[3], AxisPosition{});
}

TEST(Tour, RejectedInputsNameTheValueAndTheRule) {
  struct RejectCase {
    const char* name;
    void (*change)(TourRequest&);
    const char* message;
  };
  const RejectCase cases[] = {
      {"accel 0", [](TourRequest& r) { r.limits.accel = 0; },
       "Accel must be a finite number greater than 0 (it is 0)."},
      {"accel negative", [](TourRequest& r) { r.limits.accel = -400; },
       "Accel must be a finite number greater than 0 (it is -400)."},
      {"jerk not a number", [](TourRequest& r) { r.limits.jerk = kNaN; },
       "Jerk must be a finite number greater than 0 (it is nan)."},
      {"jerk infinite", [](TourRequest& r) { r.limits.jerk = kInf; },
       "Jerk must be a finite number greater than 0 (it is inf)."},
      {"feedrate 0", [](TourRequest& r) { r.limits.feedrate = 0; },
       "Feedrate must be a finite number greater than 0 (it is 0)."},
      {"CV negative", [](TourRequest& r) { r.limits.cv = -1; }, "CV must be a finite number, 0 or more (it is -1)."},
      {"CV infinite", [](TourRequest& r) { r.limits.cv = kInf; },
       "CV must be a finite number, 0 or more (it is inf)."},
      {"target Y not a number", [](TourRequest& r) { r.targets[1][1] = kNaN; },
       "Target 2: Y must be a finite number (it is nan)."},
      {"target A infinite", [](TourRequest& r) { r.targets[0][3] = -kInf; },
       "Target 1: A must be a finite number (it is -inf)."},
      {"further axis", [](TourRequest& r) { r.targets[2][5] = kNaN; },
       "Target 3: axis 6 must be a finite number (it is nan)."},
      {"named targets", [](TourRequest& r) { r.targetNoun = "Waypoint"; r.targets[0][0] = kInf; },
       "Waypoint 1: X must be a finite number (it is inf)."},
      {"distance overflows", [](TourRequest& r) { r.targets[1][0] = 1e300; },
       "Target 2 is too far from the position before it: the distance overflows."},
  };
  for (const RejectCase& c : cases) {
    TourRequest request = DefaultTour();
    c.change(request);
    EXPECT_EQ(ValidateTourInputs(request), c.message) << c.name;

    TrajectoryPlanner planner = BusyPlanner();
    int samples = 0;
    const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample&) { ++samples; });
    EXPECT_EQ(outcome.error, c.message) << c.name;
    EXPECT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(samples, 0) << c.name;
    EXPECT_TRUE(planner.moves.empty()) << c.name;
    EXPECT_EQ(planner.GetTotalTime(), 0.0) << c.name;
    EXPECT_FALSE(planner.Step()) << c.name;
  }
}

TEST(Tour, ValidLimitsPass) {
  TourRequest request = DefaultTour();
  EXPECT_EQ(ValidateTourInputs(request), "");
  request.limits.cv = 0.0;  // no blend is allowed
  EXPECT_EQ(ValidateTourInputs(request), "");
}

TEST(Tour, TooManySamplesIsRejected) {
  TourRequest request = DefaultTour();
  request.maxSamples = 1000;
  TrajectoryPlanner planner = BusyPlanner();
  const TourOutcome outcome = QueueTour(planner, request);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error.find("more than the limit of 1000."), std::string::npos) << outcome.error;
  EXPECT_EQ(outcome.error.rfind("The tour needs ", 0), 0u) << outcome.error;
  EXPECT_TRUE(planner.moves.empty());
}

TEST(Tour, NonFiniteTimeIsRejected) {
  // Feedrate is finite and positive but so small that a cruise takes longer than a double holds.
  TourRequest request = DefaultTour();
  request.limits.feedrate = std::numeric_limits<double>::denorm_min();
  ASSERT_EQ(ValidateTourInputs(request), "");
  TrajectoryPlanner planner = BusyPlanner();
  const TourOutcome outcome = QueueTour(planner, request);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error.rfind("The planned tour time is not finite (", 0), 0u) << outcome.error;
  EXPECT_TRUE(planner.moves.empty());
}

TEST(Tour, DefaultTourSamplesEveryCycle) {
  TrajectoryPlanner planner;
  std::vector<double> times;
  std::vector<AxisPosition> positions;
  const TourOutcome outcome = RunTour(planner, DefaultTour(), [&](const MotionSample& s) {
    times.push_back(s.time);
    positions.push_back(s.position);
  });
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 4u);
  EXPECT_EQ(outcome.samples, times.size());
  EXPECT_LE(outcome.samples, outcome.sampleLimit);
  // One sample per started cycle of the planned time: the last cycle that passes the end yields none.
  EXPECT_NEAR(static_cast<double>(outcome.samples), std::ceil(outcome.totalTime / kCycleTime) - 1, 1.0);
  ASSERT_FALSE(times.empty());
  EXPECT_NEAR(times.front(), kCycleTime, 1e-15);
  EXPECT_TRUE(planner.moves.empty());
  EXPECT_EQ(planner.cycleTime, kCycleTime);
  EXPECT_TRUE(planner.blendingEnabled);
  EXPECT_EQ(planner.blendLength, 10.0);

  // Pressing "Read" twice with the same values sends the same points.
  std::vector<AxisPosition> again;
  RunTour(planner, DefaultTour(), [&](const MotionSample& s) { again.push_back(s.position); });
  EXPECT_EQ(again, positions);
}

TEST(Tour, StreamingWithARoomyWindowMatchesQueuingEverything) {
  std::vector<AxisPosition> queued, streamed;
  TrajectoryPlanner planner;
  const TourOutcome whole = RunTour(planner, DefaultTour(), [&](const MotionSample& s) { queued.push_back(s.position); });
  ASSERT_TRUE(whole.ok()) << whole.error;
  const TourOutcome stream =
      StreamTour(planner, DefaultTour(), 8, [&](const MotionSample& s) { streamed.push_back(s.position); });
  ASSERT_TRUE(stream.ok()) << stream.error;
  EXPECT_EQ(stream.movesQueued, whole.movesQueued);
  EXPECT_EQ(streamed, queued);
  // The stream reports the stepped time: within a cycle past the planned one.
  EXPECT_GT(stream.totalTime, whole.totalTime);
  EXPECT_LE(stream.totalTime - whole.totalTime, kCycleTime + 1e-9);
}

// One move ahead: each target is queued while the move before it runs, after that move's first
// sample. Planning the running move again is not allowed, so the corner is not blended and every
// move after the first corner starts from rest; the position never jumps.
TEST(Tour, StreamingOneMoveAheadQueuesEachMoveWhileTheOneBeforeItRuns) {
  TourRequest request;
  for (int k = 1; k <= 20; ++k) request.targets.push_back({{10.0 * k, k % 2 == 0 ? 0.0 : 5.0}});
  TrajectoryPlanner planner;
  std::uint64_t lastMove = 0;
  std::size_t addedWhileRunning = 0;  // moves started with only themselves queued: the next is added now
  std::vector<double> startSpeeds;    // path speed at each move's first sample
  AxisPosition previous;
  double longest = 0.0;
  const TourOutcome outcome = StreamTour(planner, request, 1, [&](const MotionSample& s) {
    if (s.move != lastMove || s.time == kCycleTime) {
      addedWhileRunning += planner.moves.size() == 1 ? 1 : 0;
      startSpeeds.push_back(s.pathSpeed);
      lastMove = s.move;
    }
    longest = std::max(longest, AxisDistance(previous, s.position));
    previous = s.position;
  });
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  ASSERT_EQ(startSpeeds.size(), 20u);
  // Two moves are queued before the first step; from the second move on, each move runs alone
  // when it starts, and the next one (if any is left) is queued after that first sample.
  EXPECT_EQ(addedWhileRunning, 19u);
  for (std::size_t k = 2; k < startSpeeds.size(); ++k)
    EXPECT_LT(startSpeeds[k], 1.0) << "move " << k << " starts from rest";  // units/s; 200 at full feed
  EXPECT_GT(startSpeeds[1], 10.0) << "the first corner, queued before the run, is blended";
  EXPECT_LE(longest, request.limits.feedrate / kSyncThreshold * kCycleTime);
  EXPECT_NEAR(previous[0], 200.0, 1e-3);
}

TEST(Tour, StreamingRejectsLikeQueuing) {
  TourRequest request = DefaultTour();
  request.limits.jerk = 0;
  TrajectoryPlanner planner = BusyPlanner();
  int samples = 0;
  const TourOutcome outcome = StreamTour(planner, request, 2, [&](const MotionSample&) { ++samples; });
  EXPECT_EQ(outcome.error, "Jerk must be a finite number greater than 0 (it is 0).");
  EXPECT_EQ(samples, 0);
  EXPECT_TRUE(planner.moves.empty());

  request = DefaultTour();
  request.maxSamples = 500;
  const TourOutcome tooLong = StreamTour(planner, request, 2, [&](const MotionSample&) { ++samples; });
  EXPECT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error.rfind("The tour needs more than 500 samples", 0), 0u) << tooLong.error;
  EXPECT_EQ(samples, 500);
  EXPECT_TRUE(planner.moves.empty());
}

TEST(Tour, AllWaypointsAtTheOrigin) {
  TourRequest request;
  request.targets = ClosedTourTargets({{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  TrajectoryPlanner planner;
  int samples = 0;
  const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample&) { ++samples; });
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 0u);
  EXPECT_EQ(outcome.totalTime, 0.0);
  EXPECT_EQ(samples, 0);
}

}  // namespace
}  // namespace korvath
