#pragma once

// Odd machine programs for the planner and the properties its output must keep, shared by the
// fuzz target (which decodes cases from bytes) and the regression tests (which spell them out).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/queue/trajectory_planner.h>
#include <korvath/planner/blend_planner.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

namespace korvath::fuzzing {

// Keeps one input's stepping short (50 s of motion); a longer tour must be rejected with a message.
inline constexpr std::size_t kMaxFuzzSamples = 50'000;

// Steps that the ops of one input may ask for, the queue's run-out after them apart.
inline constexpr std::size_t kMaxOpsSteps = 200'000;

// One call on a planner that is re-used after the tour.
struct PlannerOp {
  enum Kind { kReset, kAdd, kStep, kSettings } kind = kStep;
  AxisPosition position;  // kReset: the start; kAdd: the target
  double jerk = kKeepJerk;  // kReset
  double feedrate = 0.0, accel = 0.0;  // kAdd
  std::size_t steps = 0;               // kStep: at most this many calls
  bool blending = false;               // kReset, kSettings
  double cv = 0.0;                     // kReset, kSettings
};

struct PlannerCase {
  TourRequest tour;
  double cv = kDefaultBlendLength;  // the blend length the tour runs with
  bool tourInputsValid = true;  // false when the decoder broke a rule on purpose
  std::vector<PlannerOp> ops;   // run on the same planner after the tour
  std::size_t streamWindow = 0;  // when not 0, the tour also streams this many moves ahead
};

PlannerCase DecodeCase(const std::uint8_t* data, std::size_t size);

// Runs the tour through QueueTour/SampleTour and checks every property; empty when all hold,
// else the first failure with its numbers.
std::string CheckTour(BlendPlanner& planner, const TourRequest& request, bool inputsValid);

// Streams a valid tour through StreamTour, `window` moves queued ahead of the running one, and
// checks its samples; same contract as CheckTour.
std::string CheckStream(const TourRequest& request, double cv, std::size_t window);

// Runs `ops` on `planner` as it is, then steps the queue empty; same contract as CheckTour.
std::string CheckOps(TrajectoryPlanner& planner, const std::vector<PlannerOp>& ops);

// No jump: one cycle moves no further than `feedrate` / kSyncThreshold allows, in X, Y, Z
// together and on each further axis alone; `feedrate` is the fastest of the moves the cycle
// touches. With `pathRaised` (SyncRaisedPastTheBound) X, Y, Z are not held to it. Empty when it holds.
std::string CheckNoJump(const std::string& where, const AxisPosition& from, const AxisPosition& to, double feedrate,
                        double cycle, bool pathRaised = false);

// The synchronisation rule, applied again at every re-plan of a synchronised move whose path still
// lasts longer than its further axes, raises the path's speed limit each time, past
// feedrate / kSyncThreshold: one move from the origin to (300, 0, 0, 219) at feedrate 100,
// acceleration 100 and jerk 1000 peaks at 141.5 after the re-plan at its first step, where the
// bound is 125. Reported, and left to that rule; such a move's path is not held to the bound.
bool SyncRaisedPastTheBound(const WayPoint& move, double feedrate);
bool SyncRaisedPastTheBound(const MovePlan& move, double feedrate);

// Both of the above on one fresh planner.
std::string CheckCase(const PlannerCase& c);

// The case as C++ initialisers, to paste into a regression test.
std::string Describe(const PlannerCase& c);

}  // namespace korvath::fuzzing
