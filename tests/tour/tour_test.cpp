// The shared tour: its typed checks and their messages, the planner choice's settings, and that a
// rejected tour plans nothing.

#include <korvath/planner/moves/way_point.h>
#include <korvath/planner/blend_planner.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "support/distance.h"

namespace korvath {
namespace {

using korvath::testing::Distance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TourRequest DefaultTour() {
  TourRequest request;
  request.targets = ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}});
  return request;
}

// Gives a planner a queued tour, running, so that a rejection visibly clears it.
void MakeBusy(MotionPlanner& planner) {
  ASSERT_TRUE(QueueTour(planner, DefaultTour()).ok());
  ASSERT_TRUE(planner.Step());
  ASSERT_GT(planner.Queued(), 0u);
}

// What a planner shows once a rejection has reset it: nothing queued, nothing planned, nothing to
// step, and the origin as the next move's start.
void ExpectClear(MotionPlanner& planner, const char* name) {
  EXPECT_EQ(planner.Queued(), 0u) << name;
  EXPECT_EQ(planner.PlannedTime(), 0.0) << name;
  EXPECT_EQ(planner.LastTarget(), AxisPosition{}) << name;
  EXPECT_FALSE(planner.Step()) << name;
}

TEST(Tour, ClosedTourTargets) {
  const std::vector<AxisPosition> targets = ClosedTourTargets({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0], (AxisPosition{{1, 2, 3, 4, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(targets[2], (AxisPosition{{9, 10, 11, 12, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(targets[3], AxisPosition{});
}

TEST(Tour, RejectedInputsNameTheValueAndTheRule) {
  using Subject = TourCheck::Subject;
  struct RejectCase {
    const char* name;
    void (*change)(TourRequest&);
    Subject subject;
    MoveCheck check;
    std::size_t number;  // of the target; 0 for the limits
    const char* message;
  };
  const RejectCase cases[] = {
      {"accel 0", [](TourRequest& r) { r.limits.accel = 0; }, Subject::Limits, MoveCheck::BadAccel, 0,
       "Accel must be a finite number greater than 0 (it is 0)."},
      {"accel negative", [](TourRequest& r) { r.limits.accel = -400; }, Subject::Limits, MoveCheck::BadAccel, 0,
       "Accel must be a finite number greater than 0 (it is -400)."},
      {"jerk not a number", [](TourRequest& r) { r.limits.jerk = kNaN; }, Subject::Limits, MoveCheck::BadJerk, 0,
       "Jerk must be a finite number greater than 0 (it is nan)."},
      {"jerk infinite", [](TourRequest& r) { r.limits.jerk = kInf; }, Subject::Limits, MoveCheck::BadJerk, 0,
       "Jerk must be a finite number greater than 0 (it is inf)."},
      {"feedrate 0", [](TourRequest& r) { r.limits.feedrate = 0; }, Subject::Limits, MoveCheck::BadFeedrate, 0,
       "Feedrate must be a finite number greater than 0 (it is 0)."},
      {"target Y not a number", [](TourRequest& r) { r.targets[1][1] = kNaN; }, Subject::Target,
       MoveCheck::NonFiniteTarget, 2, "Target 2: Y must be a finite number (it is nan)."},
      {"target A infinite", [](TourRequest& r) { r.targets[0][3] = -kInf; }, Subject::Target,
       MoveCheck::NonFiniteTarget, 1, "Target 1: A must be a finite number (it is -inf)."},
      {"further axis", [](TourRequest& r) { r.targets[2][5] = kNaN; }, Subject::Target, MoveCheck::NonFiniteTarget,
       3, "Target 3: axis 6 must be a finite number (it is nan)."},
      {"distance overflows", [](TourRequest& r) { r.targets[1][0] = 1e300; }, Subject::Target,
       MoveCheck::DistanceOverflows, 2, "Target 2 is too far from the position before it: the distance overflows."},
  };
  for (const RejectCase& c : cases) {
    TourRequest request = DefaultTour();
    c.change(request);
    const TourCheck check = CheckTourInputs(request);
    EXPECT_EQ(check.subject, c.subject) << c.name;
    EXPECT_EQ(check.verdict.check, c.check) << c.name;
    EXPECT_EQ(check.number, c.number) << c.name;
    EXPECT_EQ(DescribeTourCheck(check), c.message) << c.name;

    BlendPlanner planner;
    MakeBusy(planner);
    int samples = 0;
    const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample&) { ++samples; });
    EXPECT_EQ(outcome.error, c.message) << c.name;
    EXPECT_EQ(outcome.check.subject, c.subject) << c.name;
    EXPECT_EQ(outcome.check.verdict.check, c.check) << c.name;
    EXPECT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(samples, 0) << c.name;
    ExpectClear(planner, c.name);
  }
}

TEST(Tour, TheCallerNamesTheTargets) {
  TourRequest request = DefaultTour();
  request.targets[0][0] = kInf;
  const TourCheck check = CheckTourInputs(request);
  EXPECT_EQ(DescribeTourCheck(check, "Waypoint"), "Waypoint 1: X must be a finite number (it is inf).");
  EXPECT_EQ(DescribeTourCheck(check), "Target 1: X must be a finite number (it is inf).");
  EXPECT_EQ(DescribeTourCheck(TourCheck{}, "Waypoint"), "");
}

TEST(Tour, ValidLimitsPass) {
  const TourCheck check = CheckTourInputs(DefaultTour());
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(DescribeTourCheck(check), "");
  EXPECT_TRUE(CheckTourLimits(MotionLimits{}).ok());
}

// The blend length belongs to the planner now: its rules are checked where the planner is chosen.
TEST(PlannerChoice, BlendLengthAndCycleRules) {
  struct SettingsCase {
    const char* name;
    BlendSettings settings;
    BlendSettingsCheck check;
    const char* message;
  };
  const SettingsCase cases[] = {
      {"defaults", {}, BlendSettingsCheck::Ok, ""},
      {"CV 0: no blend is allowed", {.blendLength = 0.0}, BlendSettingsCheck::Ok, ""},
      {"CV negative", {.blendLength = -1}, BlendSettingsCheck::BadBlendLength,
       "CV must be a finite number, 0 or more (it is -1)."},
      {"CV infinite", {.blendLength = kInf}, BlendSettingsCheck::BadBlendLength,
       "CV must be a finite number, 0 or more (it is inf)."},
      {"CV not a number", {.blendLength = kNaN}, BlendSettingsCheck::BadBlendLength,
       "CV must be a finite number, 0 or more (it is nan)."},
      {"cycle 0", {.cycleTime = 0.0}, BlendSettingsCheck::BadCycleTime,
       "The cycle time must be a finite number greater than 0 (it is 0)."},
      {"cycle negative", {.cycleTime = -0.001}, BlendSettingsCheck::BadCycleTime,
       "The cycle time must be a finite number greater than 0 (it is -0.001)."},
      {"cycle infinite", {.cycleTime = kInf}, BlendSettingsCheck::BadCycleTime,
       "The cycle time must be a finite number greater than 0 (it is inf)."},
  };
  for (const SettingsCase& c : cases) {
    EXPECT_EQ(CheckBlendSettings(c.settings), c.check) << c.name;
    EXPECT_EQ(CheckPlannerChoice(ChooseBlend(c.settings)), c.message) << c.name;
  }
}

// The chosen planner is made with its settings.
TEST(PlannerChoice, MakesThePlannerWithItsSettings) {
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(ChooseBlend({.blendLength = 2.5}));
  ASSERT_NE(planner, nullptr);
  const auto* blend = dynamic_cast<const BlendPlanner*>(planner.get());
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->Settings().blendLength, 2.5);
  EXPECT_EQ(planner->CycleTime(), kCycleTime);
  EXPECT_EQ(planner->Queued(), 0u);
}

TEST(Tour, TooManySamplesIsRejected) {
  TourRequest request = DefaultTour();
  request.maxSamples = 1000;
  BlendPlanner planner;
  MakeBusy(planner);
  const TourOutcome outcome = QueueTour(planner, request);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error.find("more than the limit of 1000."), std::string::npos) << outcome.error;
  EXPECT_EQ(outcome.error.rfind("The tour needs ", 0), 0u) << outcome.error;
  ExpectClear(planner, "too many samples");
}

TEST(Tour, NonFiniteTimeIsRejected) {
  // Feedrate is finite and positive but so small that a cruise takes longer than a double holds.
  TourRequest request = DefaultTour();
  request.limits.feedrate = std::numeric_limits<double>::denorm_min();
  ASSERT_TRUE(CheckTourInputs(request).ok());
  BlendPlanner planner;
  MakeBusy(planner);
  const TourOutcome outcome = QueueTour(planner, request);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error.rfind("The planned tour time is not finite (", 0), 0u) << outcome.error;
  ExpectClear(planner, "time not finite");
}

// Collects the samples' times and positions, and every move's settled plan.
struct TourRecord {
  std::vector<double> times;
  std::vector<AxisPosition> positions;
  std::vector<MovePlan> plans;
  void operator()(const MovePlan& plan) { plans.push_back(plan); }
  void operator()(const MotionSample& s) {
    times.push_back(s.time);
    positions.push_back(s.position);
  }
};

TEST(Tour, DefaultTourSamplesEveryCycle) {
  BlendPlanner planner;
  TourRecord record;
  const TourOutcome outcome = RunTour(planner, DefaultTour(), record);
  const std::vector<double>& times = record.times;
  const std::vector<AxisPosition>& positions = record.positions;
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 4u);
  EXPECT_EQ(outcome.samples, times.size());
  EXPECT_LE(outcome.samples, outcome.sampleLimit);
  // One sample per started cycle of the planned time: the last cycle that passes the end yields none.
  EXPECT_NEAR(static_cast<double>(outcome.samples), std::ceil(outcome.totalTime / kCycleTime) - 1, 1.0);
  ASSERT_FALSE(times.empty());
  EXPECT_NEAR(times.front(), kCycleTime, 1e-15);
  EXPECT_EQ(planner.Queued(), 0u);
  EXPECT_FALSE(planner.Step());
  EXPECT_EQ(planner.CycleTime(), kCycleTime);
  // A planner made without settings blends every corner of the tour over the default length.
  EXPECT_EQ(planner.Settings().blendLength, 10.0);
  ASSERT_EQ(record.plans.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(record.plans[k].rounded()) << "corner " << k;
    EXPECT_EQ(record.plans[k].corner->reach, 10.0) << "corner " << k;
  }

  // Pressing "Read" twice with the same values sends the same points.
  std::vector<AxisPosition> again;
  RunTour(planner, DefaultTour(), [&](const MotionSample& s) { again.push_back(s.position); });
  EXPECT_EQ(again, positions);
}

TEST(Tour, StreamingWithARoomyWindowMatchesQueuingEverything) {
  std::vector<AxisPosition> queued, streamed;
  BlendPlanner planner;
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
  BlendPlanner planner;
  std::uint64_t lastMove = 0;
  std::size_t addedWhileRunning = 0;  // moves started with only themselves queued: the next is added now
  std::vector<double> startSpeeds;    // path speed at each move's first sample
  AxisPosition previous;
  double longest = 0.0;
  const TourOutcome outcome = StreamTour(planner, request, 1, [&](const MotionSample& s) {
    if (s.move != lastMove || s.time == kCycleTime) {
      addedWhileRunning += planner.Queued() == 1 ? 1 : 0;
      startSpeeds.push_back(s.pathSpeed);
      lastMove = s.move;
    }
    longest = std::max(longest, Distance(previous, s.position));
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
  BlendPlanner planner;
  MakeBusy(planner);
  int samples = 0;
  const TourOutcome outcome = StreamTour(planner, request, 2, [&](const MotionSample&) { ++samples; });
  EXPECT_EQ(outcome.error, "Jerk must be a finite number greater than 0 (it is 0).");
  EXPECT_EQ(samples, 0);
  ExpectClear(planner, "jerk 0");

  request = DefaultTour();
  request.maxSamples = 500;
  const TourOutcome tooLong = StreamTour(planner, request, 2, [&](const MotionSample&) { ++samples; });
  EXPECT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error.rfind("The tour needs more than 500 samples", 0), 0u) << tooLong.error;
  EXPECT_EQ(samples, 500);
  EXPECT_EQ(planner.Queued(), 0u);
  EXPECT_FALSE(planner.Step());
}

TEST(Tour, AllWaypointsAtTheOrigin) {
  TourRequest request;
  request.targets = ClosedTourTargets({{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  BlendPlanner planner;
  int samples = 0;
  const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample&) { ++samples; });
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.movesQueued, 0u);
  EXPECT_EQ(outcome.totalTime, 0.0);
  EXPECT_EQ(samples, 0);
}

}  // namespace
}  // namespace korvath
