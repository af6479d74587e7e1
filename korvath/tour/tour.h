#pragma once

// The test bench's tour, shared by the dialog's Read command and the command line: validate the
// inputs (the planner itself checks none), queue the targets with blending, read the planned time,
// then step to the end, handing every sample to the caller.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/queue/trajectory_planner.h>

namespace korvath {

inline constexpr double kTourCycleTime = 0.001;                // s, one sample per cycle
inline constexpr std::size_t kDefaultMaxSamples = 2'000'000;   // about 33 minutes of motion

struct TourLimits {
  double feedrate = 200.0;
  double accel = 400.0;
  double jerk = 1000.0;
  double cv = 10.0;  // blend length at every corner
};

struct TourRequest {
  TourLimits limits;
  std::vector<AxisPosition> targets;  // visited in order, starting at the origin
  bool blending = true;
  std::size_t maxSamples = kDefaultMaxSamples;
  std::string targetNoun = "Target";  // how messages name a target: "Target 2: Y must be …"
};

// What queuing a tour gave; `error` names the value and the rule when the tour was rejected.
struct TourOutcome {
  std::string error;
  std::size_t movesQueued = 0;
  double totalTime = 0.0;       // s, as GetTotalTime reported it
  std::size_t sampleLimit = 0;  // stepping that produces more samples than this has gone wrong
  std::size_t samples = 0;      // produced by SampleTour

  bool ok() const { return error.empty(); }
};

// One produced sample, as the planner gave it, with the program line of its move.
struct TourSample : MotionSample {
  std::size_t sourceLine = 0;  // 0 when the tour was not read from a program
};

// The dialog's closed tour: its three waypoints (X, Y, Z, A) and back to the origin.
using TourWaypoint = std::array<double, 4>;
std::vector<AxisPosition> ClosedTourTargets(const std::array<TourWaypoint, 3>& waypoints);

// The limits' and the targets' rules; an empty string when they hold.
std::string ValidateTourInputs(const TourRequest& request);

// Resets `planner` at the origin and queues the request. A rejected tour leaves it reset and empty.
TourOutcome QueueTour(TrajectoryPlanner& planner, const TourRequest& request);

// Steps a queued tour to its end, calling sink(const TourSample&) once per produced sample.
template <class Sink>
void SampleTour(TrajectoryPlanner& planner, TourOutcome& outcome, Sink&& sink);

// QueueTour, then SampleTour when the tour was accepted.
template <class Sink>
TourOutcome RunTour(TrajectoryPlanner& planner, const TourRequest& request, Sink&& sink) {
  TourOutcome outcome = QueueTour(planner, request);
  if (outcome.ok()) SampleTour(planner, outcome, sink);
  return outcome;
}

std::string SteppingOverrunMessage(const TourOutcome& outcome);

// What the planner's last step produced, as the sink sees it.
inline TourSample LastSample(const TrajectoryPlanner& planner) { return {planner.GetSample()}; }

// For programs too long to queue at once: keeps at most `window` moves queued behind the one
// running and adds the next target whenever one is dropped, so memory stays bounded; a window of
// 0 queues everything first, as RunTour does. The total
// time is not known in advance: `totalTime` reports the stepped time, and stepping stops with an
// error past `maxSamples`. Corners further ahead than the window are not yet seen by the
// look-ahead, so a short window can plan some corners faster than queuing everything would.
template <class Sink>
TourOutcome StreamTour(TrajectoryPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink);

// Resets `planner` for a tour: origin, jerk, cycle, blend length and switch; false with the error
// set when the inputs are rejected.
bool StartTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome);

template <class Sink>
void SampleTour(TrajectoryPlanner& planner, TourOutcome& outcome, Sink&& sink) {
  outcome.samples = 0;
  while (planner.Step()) {
    if (++outcome.samples > outcome.sampleLimit) {
      // Never loop on: the planned time was checked, so this is a planner fault worth reporting.
      outcome.error = SteppingOverrunMessage(outcome);
      planner.Reset(planner.lastTarget, kKeepJerk);
      return;
    }
    sink(LastSample(planner));
  }
}

template <class Sink>
TourOutcome StreamTour(TrajectoryPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink) {
  if (window == 0) return RunTour(planner, request, sink);
  TourOutcome outcome;
  if (!StartTour(planner, request, outcome)) return outcome;
  const auto& targets = request.targets;
  std::size_t next = 0;
  const auto topUp = [&] {
    while (next < targets.size() && planner.moves.size() <= window) {
      const std::size_t queued = planner.moves.size();
      planner.AddMove(targets[next++], request.limits.feedrate, request.limits.accel);
      if (planner.moves.size() > queued) ++outcome.movesQueued;
    }
  };
  topUp();
  outcome.sampleLimit = request.maxSamples;
  while (planner.Step()) {
    if (++outcome.samples > outcome.sampleLimit) {
      outcome.error = "The tour needs more than " + std::to_string(request.maxSamples) + " samples (" +
                      std::to_string(planner.elapsedTime) + " s of motion stepped so far).";
      planner.Reset(planner.lastTarget, kKeepJerk);
      return outcome;
    }
    sink(LastSample(planner));
    topUp();
  }
  outcome.totalTime = planner.elapsedTime;
  return outcome;
}

}  // namespace korvath
