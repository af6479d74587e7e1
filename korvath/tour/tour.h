#pragma once

// The test bench's tour, shared by the dialog's Read command and the command line: validate the
// inputs (the planner itself checks none), queue the targets with blending, read the planned time,
// then step to the end, handing every sample to the caller.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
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
  bool dwell = false;          // held at the move's target by a dwell after it
};

// The planner's record of one move, handed to a sink that takes it just before the move's first
// sample: what the move was asked to do, how it was planned, and the corner at its end. A move
// that has produced a sample is not planned again, so the record is final; a move shorter than
// the rest of a cycle can end without a sample of its own, and then has no record.
struct PlannedMove {
  std::uint64_t move = 0;  // as TourSample::move
  std::size_t sourceLine = 0;
  double startTime = 0.0;  // s: the planner's time when the move's clock started, within its first cycle
  double duration = 0.0;   // s, as planned
  AxisPosition target;     // X, Y, Z at the programmed corner point, the further axes at their targets
  double length = 0.0;     // of the X, Y, Z line as programmed, before blends shortened it
  Vector3 direction;       // of that line, unit length; zero when only the further axes move
  double auxLength = 0.0;  // of the further axes' motion
  double feedrate = 0.0;   // the move's own limits, as it was queued with them
  double accel = 0.0;
  double jerk = 0.0;
  bool synchronised = false;  // the path was re-timed to the further axes, and may exceed the feedrate
  double startSpeed = 0.0;    // planned path speeds where the X, Y, Z line starts and ends
  double endSpeed = 0.0;
  double blendInTime = 0.0;  // s on the move's clock in the blend of the corner before it
  double lineTime = 0.0;     // s on the line between the blends
  // The corner at the end, towards the next move; blended when blendOutTime > 0.
  double blendOutTime = 0.0;      // s on this move's clock; the next move takes as long again
  double blendLength = 0.0;       // before and after the corner point
  double cornerSpeed = 0.0;       // through the blend
  double cornerSpeedLimit = 0.0;  // what the corner's angle and limits allow, before neighbours lowered it
  Vector3 cornerApproach;         // corner point − where the blend leaves this line
  Vector3 cornerDeparture;        // where the blend joins the next line − corner point
  BlendRows blend{};              // the blend curve, over u from 0 to 1

  bool blended() const { return blendOutTime > 0.0; }
};

// The record of the queue's front move, whose sample (move and line as the sink sees them) `sample` is.
PlannedMove PlannedMoveOf(const TrajectoryPlanner& planner, const TourSample& sample);

// The dialog's closed tour: its three waypoints (X, Y, Z, A) and back to the origin.
using TourWaypoint = std::array<double, 4>;
std::vector<AxisPosition> ClosedTourTargets(const std::array<TourWaypoint, 3>& waypoints);

// The limits' and the targets' rules; an empty string when they hold.
std::string ValidateTourInputs(const TourRequest& request);

// Resets `planner` at the origin and queues the request. A rejected tour leaves it reset and empty.
TourOutcome QueueTour(TrajectoryPlanner& planner, const TourRequest& request);

// Steps a queued tour to its end, calling sink(const TourSample&) once per produced sample. A sink
// that also takes a const PlannedMove& gets each move's record just before the move's first sample.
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
inline TourSample LastSample(const TrajectoryPlanner& planner) {
  TourSample sample;
  planner.ReadSample(sample);
  return sample;
}

// Before the first sample of a move new to the sink, hands it the move's record when the sink takes
// records. `nextRecord` is the first move number not yet handed over.
template <class Sink>
void HandRecord(const TrajectoryPlanner& planner, const TourSample& sample, Sink& sink, std::uint64_t& nextRecord) {
  if constexpr (std::is_invocable_v<Sink&, const PlannedMove&>) {
    if (sample.move >= nextRecord) {
      sink(PlannedMoveOf(planner, sample));
      nextRecord = sample.move + 1;
    }
  }
}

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

// One move's place in the planned time line, as TimeTour finds it.
struct TourMoveTime {
  std::uint64_t move = 0;  // as TourSample::move
  std::size_t sourceLine = 0;
  double start = 0.0;     // s
  double duration = 0.0;  // s, as planned
  double dwell = 0.0;     // s held at the move's target before the next move starts, on the cycle grid
};

// Plans a tour as StreamTour steps it, but ends each move in one step instead of one step a cycle,
// calling sink(const TourMoveTime&) for every move in order. Moves are queued when the one in front
// of them ends, as when stepping, so each duration is the one the move runs with. `totalTime` is
// the end of the last move, which the stepped run's last sample reaches to within a cycle;
// `samples` stays 0.
template <class Sink>
TourOutcome TimeTour(TrajectoryPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink);
template <class Sink>
TourOutcome TimeTour(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves,
                     std::size_t window, Sink&& sink);

// Resets `planner` for a tour: origin, jerk, cycle, blend length and switch; false with the error
// set when the inputs are rejected. StartTour checks the limits and the request's targets,
// StartFedTour the limits alone, for moves that a source hands over and are checked one by one.
bool StartTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome);
bool StartFedTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome);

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
  // The front move as samples name it: counted since the tour began, and its source line.
  std::uint64_t FrontMove() const { return planner_.moves.SerialOf(0) + serialBase_; }
  std::size_t FrontLine() const { return lines_[planner_.moves.SerialOf(0) & (lines_.size() - 1)]; }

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
  std::uint64_t nextRecord = 0;
  while (planner.Step()) {
    if (++outcome.samples > outcome.sampleLimit) {
      // Never loop on: the planned time was checked, so this is a planner fault worth reporting.
      outcome.error = SteppingOverrunMessage(outcome);
      planner.Reset(planner.lastTarget, kKeepJerk);
      return;
    }
    const TourSample sample = LastSample(planner);
    HandRecord(planner, sample, sink, nextRecord);
    sink(sample);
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
  if (!StartFedTour(planner, request, outcome)) return outcome;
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
  std::uint64_t nextRecord = 0;
  while (feed.TopUp(outcome)) {
    if (planner.Step()) {
      const TourSample sample = feed.Sample();
      HandRecord(planner, sample, sink, nextRecord);
      if (!give(sample)) return outcome;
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

// A step this much past a move's end finishes it however its clock rounds, and is far below any
// duration a move can have, so that the next move is never finished within it too.
inline constexpr double kMoveEndNudge = 1e-12;  // s

std::string NonFiniteTimeMessage(std::uint64_t move, double duration);
std::string MoveDidNotEndMessage(std::uint64_t move);

template <class Sink>
TourOutcome TimeTour(TrajectoryPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink) {
  TourOutcome outcome;
  // The targets are checked whole first, as StreamTour does.
  if (!StartTour(planner, request, outcome)) return outcome;
  TourTargetMoves moves(request);
  return TimeTour(planner, request, moves, window, sink);
}

template <class Sink>
TourOutcome TimeTour(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves,
                     std::size_t window, Sink&& sink) {
  TourOutcome outcome;
  if (!StartFedTour(planner, request, outcome)) return outcome;
  TourFeed feed(planner, request, moves, window);
  // Moves run back to back from the start of a chain until the queue drains; the stepped run then
  // holds any dwell from the cycle in which the chain's last move ended, so the next chain starts
  // on that cycle grid.
  const double cycle = planner.cycleTime;
  double chainStart = 0.0;
  double chainTime = 0.0;
  while (feed.TopUp(outcome)) {
    TourMoveTime time;
    const bool timed = !planner.moves.empty();
    if (timed) {
      WayPoint& front = planner.moves.front();
      time = {feed.FrontMove(), feed.FrontLine(), chainStart + chainTime, front.GetDuration()};
      if (!std::isfinite(time.duration)) {
        outcome.error = NonFiniteTimeMessage(time.move, time.duration);
        break;
      }
      chainTime += time.duration;
      // One step to the end of the move: the planner hands over and starts the next, which is
      // re-planned before the move that this end lets in is queued, as when stepping.
      const double nudge = std::max(kMoveEndNudge, 4.0 * (std::nextafter(time.duration, INFINITY) - time.duration));
      planner.cycleTime = time.duration - front.time + nudge;
      const std::uint64_t serial = planner.moves.SerialOf(0);
      const bool running = planner.Step();
      planner.cycleTime = cycle;
      if (running) {
        if (planner.moves.SerialOf(0) == serial) {
          outcome.error = MoveDidNotEndMessage(time.move);
          break;
        }
        feed.Sample();
        sink(time);
        continue;
      }
    } else {
      planner.Step();
    }
    if (feed.Drained()) {
      std::size_t held = 0;
      for (; feed.Holding(); ++held) feed.HoldSample();
      // The hold starts on the cycle in which the move ended, so it lasts from the move's end to
      // the next chain's start on the cycle grid.
      const double next = chainStart + std::floor(chainTime / cycle) * cycle + static_cast<double>(held) * cycle;
      time.dwell = held > 0 ? next - (chainStart + chainTime) : 0.0;
      chainStart = next;
      chainTime = 0.0;
    }
    if (timed) sink(time);
    if (feed.Finished()) {
      outcome.totalTime = chainStart + chainTime;
      return outcome;
    }
  }
  planner.cycleTime = cycle;
  planner.Reset(AxisPosition{}, kKeepJerk);
  return outcome;
}

}  // namespace korvath
