// Programs the fuzzer found, kept with the properties it checks; the first tests show that the
// properties pass a sound tour and catch what they should, so a silent checker cannot hide a
// finding.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fuzz/planner_cases.h"

namespace korvath::fuzzing {
namespace {

AxisPosition At(double x, double y, double z, double a = 0.0) { return {{x, y, z, a, 0, 0, 0, 0, 0}}; }

TourRequest Tour(MotionLimits limits, std::vector<AxisPosition> targets, bool blending = true) {
  TourRequest request;
  request.limits = limits;
  request.targets = std::move(targets);
  request.blending = blending;
  request.maxSamples = kMaxFuzzSamples;
  return request;
}

TEST(FuzzProperties, SoundToursKeepEveryProperty) {
  struct Case {
    const char* name;
    TourRequest request;
  };
  const Case cases[] = {
      {"default square", Tour({}, ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}}))},
      {"square without blending",
       Tour({}, ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}}), false)},
      {"collinear run", Tour({}, {At(10, 0, 0), At(20, 0, 0), At(30, 0, 0)})},
      {"exact reversal", Tour({}, {At(50, 0, 0), At(0, 0, 0), At(50, 0, 0)})},
      {"rotary only", Tour({}, {At(0, 0, 0, 90), At(0, 0, 0, 0)})},
      {"repeats", Tour({}, {At(5, 5, 0), At(5, 5, 0), At(5, 5, 0)})},
  };
  for (const Case& c : cases) {
    BlendPlanner planner;
    EXPECT_EQ(CheckTour(planner, c.request, true), "") << c.name;
  }
}

TEST(FuzzProperties, BrokenInputsAreRefusedWithTheRule) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    TourRequest request;
    double cv;
    const char* named;  // the message names the value
  };
  const Case cases[] = {
      {"feedrate 0", Tour({0.0, 400, 1000}, {At(1, 0, 0)}), 10, "Feedrate"},
      {"accel NaN", Tour({200, kNan, 1000}, {At(1, 0, 0)}), 10, "Accel"},
      {"jerk negative", Tour({200, 400, -1}, {At(1, 0, 0)}), 10, "Jerk"},
      {"cv negative", Tour({200, 400, 1000}, {At(1, 0, 0)}), -1, "CV"},
      {"target infinite", Tour({}, {At(1, 0, 0), At(1, kInf, 0)}), 10, "Target 2: Y"},
  };
  for (const Case& c : cases) {
    BlendPlanner planner({c.cv, kCycleTime});
    EXPECT_EQ(CheckTour(planner, c.request, false), "") << c.name;
    // The blend length is the planner's own setting, checked where the planner is chosen.
    const std::string settings = CheckPlannerChoice(ChooseBlend(planner.Settings()));
    const std::string error = settings.empty() ? QueueTour(planner, c.request).error : settings;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.name << ": " << error;
  }
}

// A cycle may travel feedrate / 0.8 × cycle, in X, Y, Z together and on each further axis alone.
TEST(FuzzProperties, NoJumpCheckHoldsTheCycleTravel) {
  struct Case {
    const char* name;
    AxisPosition to;
    bool jumps;
  };
  const double travel = 200.0 / kSyncThreshold * 0.001;  // 0.25
  const Case cases[] = {
      {"at rest", At(0, 0, 0), false},
      {"the whole travel in X", At(travel, 0, 0), false},
      {"spread over X, Y, Z", At(0.14, 0.14, 0.14), false},  // 0.242
      {"X, Y, Z together too far", At(0.15, 0.15, 0.15), true},
      {"a hair too far in Y", At(0, travel * (1 + 1e-8), 0), true},
      {"A alone at the travel", At(0, 0, 0, -travel), false},
      {"A too far, X still", At(0, 0, 0, 0.26), true},
      {"the last axis too far", {{0, 0, 0, 0, 0, 0, 0, 0, 0.3}}, true},
  };
  for (const Case& c : cases) {
    const std::string failure = CheckNoJump(c.name, At(0, 0, 0), c.to, 200.0, 0.001);
    EXPECT_EQ(!failure.empty(), c.jumps) << c.name << ": " << failure;
  }
}

// The checker must see a commanded position that leaves the program's box: here a move queued
// behind its back runs first, from the origin towards the box.
TEST(FuzzProperties, OpsCheckCatchesAPositionOutsideTheBox) {
  TrajectoryPlanner planner;
  planner.Reset({}, 1000.0);
  planner.AddMove(At(100, 0, 0), 200, 400);
  const std::vector<PlannerOp> ops = {
      {PlannerOp::kAdd, At(100, 10, 0), kKeepJerk, 200, 400},
      {PlannerOp::kStep, {}, kKeepJerk, 0, 0, 10},
  };
  const std::string failure = CheckOps(planner, ops);
  EXPECT_NE(failure.find("outside the box on axis 1"), std::string::npos) << failure;
}

// Found: an XYZ path below the short-peak tolerance (1e-4 here) beside a longer motion of the
// further axes. The path profile used to plan no phase at all (duration 0); the synchronisation
// rule then divided the auxiliary duration by it, re-planned the path at speed 0 and the move's
// duration became infinite: the first sample was NaN, and the tour refused valid inputs.
TEST(FuzzFindings, MicroPathBesideAuxMotionStaysFinite) {
  const AxisPosition target{{0, 1e-5, 0, 0, 0, 0, 0, 0.047, 0}};
  {
    TrajectoryPlanner planner;
    planner.Reset({}, 1000.0);
    planner.AddMove(target, 1000.0, 100.0);
    const double total = planner.GetTotalTime();
    EXPECT_TRUE(std::isfinite(total)) << total;
    ASSERT_TRUE(planner.Step());
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      EXPECT_TRUE(std::isfinite(planner.currentPosition[axis])) << "axis " << axis + 1;
  }
  {
    BlendPlanner planner({0.1, kCycleTime});
    EXPECT_EQ(CheckTour(planner, Tour({1000, 100, 1000}, {target}), true), "");
  }
  {
    // As found: behind another move, with moves queued before stepping.
    TrajectoryPlanner planner;
    const std::vector<PlannerOp> ops = {
        {PlannerOp::kReset, {}, 1000.0, 0, 0, 0, false, 0.1},
        {PlannerOp::kAdd, At(0.036, 0.029568, 0), kKeepJerk, 100, 1e5},
        {PlannerOp::kAdd, {{0.036, 0.029568465295930851, 0, 0, 0, 0, 0, 0.047, 0}}, kKeepJerk, 1000, 100},
    };
    EXPECT_EQ(CheckOps(planner, ops), "");
  }
}

// Found: a blended corner whose reachable speed came out as 0, because a micro-move's profile had
// no phase. The once-only correction after the re-plan (and the look-ahead after it) set the corner
// speed to 0 and the blend time to the blend length over it, which is infinite: GetTotalTime was
// inf, the tour refused valid inputs, and a planner stepped directly never finished the move.
TEST(FuzzFindings, CornerSpeedLoweredToZeroKeepsAFiniteBlend) {
  struct Case {
    const char* name;
    TourRequest request;
    double cv;
  };
  const Case cases[] = {
      // The last move is a micro-move whose profile had no phase and started at speed 0.
      {"micro-move after a micro corner",
       Tour({1, 10, 10},
            {At(0.010577111296935528, -0.001766, 0), At(0.010577, -0.001766, 0),
             At(0.010577, -0.001766, 3.5311793318703959e-07)}),
       0.001},
      // The first move becomes synchronised to its further axes only when the blend's re-plan
      // shortens it, and then planned an end speed of 0.
      {"move synchronised by its blend",
       Tour({10, 0.1, 166616},
            {{{0, 0, 0.000552, 0, 0, 0.000206, 0, 0, 0.000177}}, {{0, 0, 0.000545, 0, 0, 0.000206, 0, 0, 0.000177}}}),
       1e-5},
  };
  for (const Case& c : cases) {
    BlendPlanner blend({c.cv, kCycleTime});
    EXPECT_EQ(CheckTour(blend, c.request, true), "") << c.name;
    TrajectoryPlanner planner;
    planner.Reset({}, c.request.limits.jerk);
    planner.blendingEnabled = true;
    planner.blendLength = c.cv;
    for (const AxisPosition& t : c.request.targets) planner.AddMove(t, c.request.limits.feedrate, c.request.limits.accel);
    for (std::size_t i = 0; i < planner.moves.size(); ++i)
      EXPECT_TRUE(std::isfinite(planner.moves[i].blendOutTime) && planner.moves[i].cornerSpeed >= 0.0)
          << c.name << ": move " << i << " blendOutTime " << planner.moves[i].blendOutTime << " cornerSpeed "
          << planner.moves[i].cornerSpeed;
  }
}

// Found: blending on with a blend length of 0 leaves the corner speeds set but the profiles
// un-planned until a move first runs. A micro-move between two corners passed Advance on the
// duration of its rest-to-rest plan, Evaluate then re-planned it between the corner speeds to a
// shorter profile, and its clock lay in an end blend of length 0: u = t / 0 and the sample was
// NaN. Calling GetTotalTime before stepping hid it.
TEST(FuzzFindings, MicroMoveBetweenSharpBlendedCornersStaysFinite) {
  TrajectoryPlanner planner;
  const std::vector<PlannerOp> ops = {
      {PlannerOp::kReset, At(10, 0, 0), 0.2186648866759815, 0, 0, 0, true, 0.0},
      {PlannerOp::kAdd, At(10.028212981455651, 0, 0), kKeepJerk, 1, 0.1},
      {PlannerOp::kAdd, At(10.028212981455651, 0, 1.3e-05), kKeepJerk, 100, 10000},
      {PlannerOp::kAdd, At(0, 0, 0), kKeepJerk, 0.1, 1000},
      {PlannerOp::kStep, {}, kKeepJerk, 0, 0, 2000},  // the NaN comes at sample 1796
  };
  EXPECT_EQ(CheckOps(planner, ops), "");
}

// Found: moves added while the only queued move runs, with a blend length far beyond the moves.
// The blend re-plans the running move; its profile's cursor still named a phase of the old table,
// so the next evaluation ran that phase's quintic at a large negative offset: a commanded X of
// -7.9e8 on a path between 0 and 8533.
TEST(FuzzFindings, MoveReplannedWhileRunningStaysOnItsPath) {
  TrajectoryPlanner planner;
  const double y = 235.08330742783846, a = 217.9031599436006;
  const std::vector<PlannerOp> ops = {
      {PlannerOp::kReset, {{0, y, 0, a, 0, 0, 0, 0, 0}}, 265173.06703257875, 0, 0, 0, true, 10274.5948544618},
      {PlannerOp::kAdd, {{1501.3107289081711, y, 0, a, 0, 0, 0, 0, 0}}, kKeepJerk, 3874.6751204561283, 32054.008882605736},
      {PlannerOp::kAdd, {{8532.9862768546282, y, 0, a, 0, 0, 0, 0, 0}}, kKeepJerk, 3874.6751204561283, 32054.008882605933},
      {PlannerOp::kStep, {}, kKeepJerk, 0, 0, 118},
      {PlannerOp::kAdd, {{1501.3107289081709, y, 0, a, 0, 0, 0, 0, 0}}, kKeepJerk, 125.85803249065191, 1581.6753954287321},
      {PlannerOp::kStep, {}, kKeepJerk, 0, 0, 3728},
      {PlannerOp::kAdd, {{3332.5495431930067, y, 0, a, 0, 0, 0, 0, 0}}, kKeepJerk, 196.87652764034388, 420.27098876396872},
      {PlannerOp::kAdd, {{3332.5495431930067, y, -3.8746748284991073, a, 0, 0, 0, 0, 0}}, kKeepJerk, 104.61834437608016, 0.10000000000015047},
      {PlannerOp::kStep, {}, kKeepJerk, 0, 0, 1091},
  };
  EXPECT_EQ(CheckOps(planner, ops), "");
}

// Reported, not mended here: re-applied at the re-plan of its first step, the synchronisation rule
// raises this move's path past feedrate / 0.8 (141.5 against 125). The no-jump check exempts the
// path of such a move; this test fails once the rule no longer does it, and the exemption can go.
TEST(FuzzFindings, SynchronisationRuleRaisesThePathPastTheBound) {
  const TourRequest request = Tour({100, 100, 1000}, {At(300, 0, 0, 219)});
  BlendPlanner blend;
  EXPECT_EQ(CheckTour(blend, request, true), "");

  // Through the interface, where the tour's check reads the exemption from the move's plan.
  TourOutcome outcome = QueueTour(blend, request);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  double fastest = 0.0;
  bool exempt = false;
  AxisPosition previous;
  struct Sink {
    double& fastest;
    bool& exempt;
    AxisPosition& previous;
    void operator()(const MovePlan& plan) { exempt = exempt || SyncRaisedPastTheBound(plan, 100.0); }
    void operator()(const MotionSample& s) {
      fastest = std::max(fastest, Length(ToVector3(s.position) - ToVector3(previous)) / kCycleTime);
      previous = s.position;
    }
  };
  SampleTour(blend, outcome, Sink{fastest, exempt, previous});
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_GT(fastest, 100.0 / kSyncThreshold * 1.1);
  EXPECT_TRUE(exempt);

  // On the planner itself, where the ops' check reads it from the running move's record.
  TrajectoryPlanner planner;
  planner.Reset({}, 1000.0);
  planner.cycleTime = kCycleTime;
  planner.AddMove(At(300, 0, 0, 219), 100.0, 100.0);
  fastest = 0.0;
  exempt = false;
  previous = AxisPosition{};
  for (int cycle = 0; cycle < 10'000 && planner.Step(); ++cycle) {  // the move lasts under 4 s
    fastest = std::max(fastest, Length(ToVector3(planner.currentPosition) - ToVector3(previous)) / planner.cycleTime);
    exempt = exempt || SyncRaisedPastTheBound(planner.moves.front(), 100.0);
    previous = planner.currentPosition;
  }
  EXPECT_GT(fastest, 100.0 / kSyncThreshold * 1.1);
  EXPECT_TRUE(exempt);
}

}  // namespace
}  // namespace korvath::fuzzing
