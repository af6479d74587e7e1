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
#include <korvath/tour/tour_move.h>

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
  std::vector<AxisPosition> targets;  // visited in order from the origin, each at the feedrate limit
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

// The same for moves pulled from `moves` instead of the request's targets (which are not read):
// each move at its own feedrate under the limit, exact-stop corners unblended, dwells held in the
// samples, and every sample naming its move's source line. A window of 0 queues every move up to
// the next dwell before stepping. A move that breaks a rule, or a source that fails, ends the tour
// with the error.
template <class Sink>
TourOutcome StreamTour(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves,
                       std::size_t window, Sink&& sink);

// Resets `planner` for a tour: origin, jerk, cycle, blend length and switch; false with the error
// set when the inputs are rejected.
bool StartTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome);
void ResetForTour(TrajectoryPlanner& planner, const TourRequest& request);  // without checking

// The limits' rules alone; an empty string when they hold.
std::string ValidateTourLimits(const TourLimits& limits);

// A move's rules; `number` counts moves from 1 and `from` is where the move starts. Empty when
// they hold.
std::string ValidateTourMove(const TourMove& move, std::size_t number, const AxisPosition& from);

// A request's targets as moves at the feedrate limit.
class TourTargetMoves final : public TourMoveSource {
 public:
  explicit TourTargetMoves(const TourRequest& request) : request_(request) {}
  bool Next(TourMove& move) override;

 private:
  const TourRequest& request_;
  std::size_t next_ = 0;
};

// Feeds a planner from a move source while it is stepped: tops the queue up to the window, turns
// exact stops into unblended corners, holds dwells once the queue has drained, and names each
// sample's move and source line.
class TourFeed {
 public:
  TourFeed(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves, std::size_t window);

  // Queues moves until the window is full, the moves run out or a dwell waits for the queue to
  // drain. False, with the planner reset and `outcome.error` set, when a move is rejected.
  bool TopUp(TourOutcome& outcome);
  // The sample of the planner's last step, with its move counted since the tour began.
  TourSample Sample();
  // Called when a step found the queue empty. True when a dwell is now held: HoldSample then
  // gives its samples until Holding turns false.
  bool Drained();
  bool Holding() const { return holdCycles_ > 0; }
  TourSample HoldSample();
  // Every move has been queued and stepped.
  bool Finished() const { return exhausted_ && planner_.moves.empty() && !holdWaiting_; }

 private:
  void RecordLine(std::uint64_t serial, std::size_t line);
  void EndHold();

  TrajectoryPlanner& planner_;
  const TourRequest& request_;
  TourMoveSource& moves_;
  std::size_t window_;
  std::size_t pulled_ = 0;        // moves taken from the source
  bool exhausted_ = false;        // the source has no more moves
  bool stopAtCorner_ = false;     // the corner after the last queued move is an exact stop
  bool holdWaiting_ = false;      // a dwell waits for the queue to drain
  double holdTime_ = 0.0;         // s, of that dwell
  std::size_t holdLine_ = 0;
  std::size_t holdCycles_ = 0;    // hold samples still to give
  double lastTime_ = 0.0;         // of the last sample given
  std::uint64_t serialBase_ = 0;  // moves stepped before the queue last drained
  std::uint64_t queuedSinceDrain_ = 0;
  std::vector<std::size_t> lines_;  // source line by queued move, a ring indexed by the move's serial
};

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
  // The targets are checked whole first, so that a bad one is named as a target, before any sample.
  if (!StartTour(planner, request, outcome)) return outcome;
  TourTargetMoves moves(request);
  return StreamTour(planner, request, moves, window, sink);
}

template <class Sink>
TourOutcome StreamTour(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves,
                       std::size_t window, Sink&& sink) {
  TourOutcome outcome;
  outcome.error = ValidateTourLimits(request.limits);
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return outcome;
  }
  ResetForTour(planner, request);
  outcome.sampleLimit = request.maxSamples;
  const auto give = [&](const TourSample& sample) {
    if (++outcome.samples > outcome.sampleLimit) {
      outcome.error = "The tour needs more than " + std::to_string(request.maxSamples) + " samples (" +
                      std::to_string(sample.time) + " s of motion stepped so far).";
      planner.Reset(planner.lastTarget, kKeepJerk);
      return false;
    }
    sink(sample);
    return true;
  };
  TourFeed feed(planner, request, moves, window);
  while (feed.TopUp(outcome)) {
    if (planner.Step()) {
      if (!give(feed.Sample())) return outcome;
    } else if (feed.Drained()) {
      while (feed.Holding())
        if (!give(feed.HoldSample())) return outcome;
    } else if (feed.Finished()) {
      outcome.totalTime = planner.elapsedTime;
      return outcome;
    }
  }
  return outcome;
}

}  // namespace korvath
