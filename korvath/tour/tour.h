#pragma once

// Runs a tour or a program through any planner of the motion interface, for the command line and
// the test bench alike: check the inputs, queue the moves (all at once, or streamed through a
// window), and step to the end, handing every sample, and every move's settled plan, to the caller.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <korvath/motion/defaults.h>
#include <korvath/motion/message_number.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/motion/move_source.h>

namespace korvath {

struct TourRequest {
  MotionLimits limits;
  std::vector<AxisPosition> targets;  // visited in order from the origin, each at the feedrate limit
  bool blending = true;               // false: every corner is an exact stop
  std::size_t maxSamples = kDefaultMaxSamples;
};

// Which rule a tour broke, and where.
struct TourCheck {
  enum class Subject : int {
    None,    // every rule held
    Limits,  // verdict: BadAccel, BadJerk or BadFeedrate of the limits
    Target,  // the request's target `number`
    Move,    // the source's move `number`, from `sourceLine`
  };
  Subject subject = Subject::None;
  MoveVerdict verdict;
  std::size_t number = 0;  // from 1
  std::size_t sourceLine = 0;

  bool ok() const { return subject == Subject::None; }
};

// The check as a person reads it: "Accel must be a finite number greater than 0 (it is 0).",
// "Target 2: Y must be a finite number (it is nan).", "Move 4 (line 9): the feedrate must be …".
// `targetNoun` names a target ("Waypoint" for the bench's square).
std::string DescribeTourCheck(const TourCheck& check, std::string_view targetNoun = "Target");

// The limits' rules, then every target's.
TourCheck CheckTourLimits(const MotionLimits& limits);
TourCheck CheckTourInputs(const TourRequest& request);

// What running a tour gave; `error` says why it was rejected or stopped.
struct TourOutcome {
  TourCheck check;  // set when the inputs broke a rule; `error` then describes it
  std::string error;
  std::size_t movesQueued = 0;
  double totalTime = 0.0;       // s, as planned
  std::size_t sampleLimit = 0;  // stepping that produces more samples than this has gone wrong
  std::size_t samples = 0;      // produced by SampleTour

  bool ok() const { return error.empty(); }
};

// The dialog's closed tour: its three waypoints (X, Y, Z, A) and back to the origin.
std::vector<AxisPosition> ClosedTourTargets(const std::array<TourWaypoint, 3>& waypoints);

// The move request for a target or a program's move under the tour's limits: the move's own
// feedrate capped by the limit, exact stops where the move or the request asks for them.
MoveRequest RequestFor(const TourRequest& request, const ProgramMove& move);

// Resets `planner` at the origin and queues the request's targets. A rejected tour leaves it reset
// and empty.
TourOutcome QueueTour(MotionPlanner& planner, const TourRequest& request);
// The same on a planner reset at the origin, with the limits checked: the planner's own check of
// each target (Add) names a refused one, which leaves the planner reset and empty before any
// sample; then the planned time is checked against the sample bound.
TourOutcome QueueCheckedTour(MotionPlanner& planner, const TourRequest& request);

// Asked before every sample, or every move's timing, whether the caller stops the run there. The
// plain runs never stop; a job that can be cancelled asks now and then (see job.h).
struct NeverStop {
  static constexpr bool kMayStop = false;
  bool Stop(const MotionSample&) { return false; }
  bool Stop(const MoveTiming&) { return false; }
};

// Hands a sink that takes plans the settled plan of a move at its first sample, `sample`, which is
// the planner's last (a move's first sample comes alone).
template <class Sink>
void HandPlan(const MotionPlanner& planner, const MotionSample& sample, Sink& sink) {
  if constexpr (std::is_invocable_v<Sink&, const MovePlan&>)
    if (sample.startsMove) sink(planner.Plan());
}

// Steps a queued tour to its end, calling sink(const MotionSample&) once per produced sample. A sink
// that also takes a const MovePlan& gets each move's plan just before the move's first sample.
template <class Sink, class Watch = NeverStop>
void SampleTour(MotionPlanner& planner, TourOutcome& outcome, Sink&& sink, Watch&& watch = {});

// QueueTour, then SampleTour when the tour was accepted.
template <class Sink>
TourOutcome RunTour(MotionPlanner& planner, const TourRequest& request, Sink&& sink) {
  TourOutcome outcome = QueueTour(planner, request);
  if (outcome.ok()) SampleTour(planner, outcome, sink);
  return outcome;
}

// For programs too long to queue at once: keeps at most `window` moves queued behind the one
// running and adds the next whenever one ends, so memory stays bounded; a window of 0 queues
// everything first. The total time is the stepped time, and stepping stops with an error past
// `maxSamples`. A planner that looks ahead over queued moves only sees as far as the window.
template <class Sink>
TourOutcome StreamTour(MotionPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink);

// The same for moves pulled from `moves` instead of the request's targets (which are not read):
// each move at its own feedrate under the limit, exact stops and dwells as the moves ask, every
// sample naming its move's source line. A move that breaks a rule, or a source that fails, ends
// the tour with the error.
template <class Sink, class Watch = NeverStop>
TourOutcome StreamTour(MotionPlanner& planner, const TourRequest& request, MoveSource& moves, std::size_t window,
                       Sink&& sink, Watch&& watch = {});

// Plans a tour as StreamTour steps it, but runs each move to its end without sampling, calling
// sink(const MoveTiming&) for every move in order. `totalTime` is the end of the last move, which
// the stepped run's last sample reaches to within a cycle; `samples` stays 0.
template <class Sink>
TourOutcome TimeTour(MotionPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink);
template <class Sink, class Watch = NeverStop>
TourOutcome TimeTour(MotionPlanner& planner, const TourRequest& request, MoveSource& moves, std::size_t window,
                     Sink&& sink, Watch&& watch = {});


std::string SteppingOverrunMessage(const TourOutcome& outcome);
std::string SampleBoundMessage(std::size_t maxSamples, double time);
std::string NonFiniteTimeMessage(std::uint64_t move, double duration);
std::string MoveDidNotEndMessage(std::uint64_t move);

// A request's targets as moves at the feedrate limit.
class TourTargetMoves final : public MoveSource {
 public:
  explicit TourTargetMoves(const TourRequest& request) : request_(request) {}
  bool Next(ProgramMove& move) override;

 private:
  const TourRequest& request_;
  std::size_t next_ = 0;
};

// Feeds a planner from a move source while it runs: tops the queue up to the window and checks
// every move on the way in.
class TourFeed {
 public:
  TourFeed(MotionPlanner& planner, const TourRequest& request, MoveSource& moves, std::size_t window)
      : planner_(planner), request_(request), moves_(moves), window_(window) {}

  // Queues moves until the window is full and the planner wants no more, or the moves run out.
  // False, with the planner reset and `outcome.error` set, when a move is refused or the source
  // fails. Called between every two samples, and mostly finding the window still full: the planner
  // is asked again only once its queue may have changed.
  bool TopUp(TourOutcome& outcome) {
    if (planner_.QueueChanges() == fullAt_) return true;
    if (!NothingToPull() && !Pull(outcome)) return false;
    fullAt_ = planner_.QueueChanges();
    return true;
  }
  // Every move has been queued and run.
  bool Finished() const { return exhausted_ && planner_.Queued() == 0; }
  // The next TopUp asks the planner whatever it counts: called where it produced nothing, so that
  // a planner that counts its changes too seldom starves for a cycle instead of forever.
  void AskAgain() { fullAt_ = kNotFull; }

 private:
  static constexpr std::uint64_t kNotFull = ~std::uint64_t{0};  // no count a planner reaches

  // The moves have run out, or the window is full and the planner wants no more.
  bool NothingToPull() const {
    return exhausted_ || (window_ != 0 && planner_.Queued() > window_ && !planner_.WantsMore());
  }
  bool Pull(TourOutcome& outcome);

  MotionPlanner& planner_;
  const TourRequest& request_;
  MoveSource& moves_;
  std::size_t window_;
  std::size_t pulled_ = 0;  // moves taken from the source
  bool exhausted_ = false;  // the source has no more moves
  std::uint64_t fullAt_ = kNotFull;  // the planner's QueueChanges() when nothing was left to pull
};

// Resets `planner` at the origin for a tour whose limits hold; false, with the outcome's check and
// error set and the planner reset, when they do not.
bool StartTour(MotionPlanner& planner, const TourCheck& check, TourOutcome& outcome);

// A watch that stops the run leaves the planner reset where it stood, and the outcome without error.
template <class Watch, class Event>
bool StopsHere(MotionPlanner& planner, Watch& watch, const Event& event) {
  if constexpr (std::remove_cvref_t<Watch>::kMayStop) {
    if (watch.Stop(event)) {
      planner.Reset(planner.LastTarget());
      return true;
    }
  }
  return false;
}

template <class Sink, class Watch>
void SampleTour(MotionPlanner& planner, TourOutcome& outcome, Sink&& sink, Watch&& watch) {
  outcome.samples = 0;
  for (;;) {
    const std::span<const MotionSample> samples = planner.StepSamples();
    if (samples.empty()) {
      if (planner.Queued() == 0) return;
      continue;
    }
    for (const MotionSample& sample : samples) {
      if (++outcome.samples > outcome.sampleLimit) {
        // Never loop on: the planned time was checked, so this is a planner fault worth reporting.
        outcome.error = SteppingOverrunMessage(outcome);
        planner.Reset(planner.LastTarget());
        return;
      }
      if (StopsHere(planner, watch, sample)) return;
      HandPlan(planner, sample, sink);
      sink(sample);
    }
  }
}

template <class Sink>
TourOutcome StreamTour(MotionPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink) {
  if (window == 0) return RunTour(planner, request, sink);
  TourOutcome outcome;
  // The targets are checked whole first, so that a bad one is named as a target, before any sample.
  if (!StartTour(planner, CheckTourInputs(request), outcome)) return outcome;
  TourTargetMoves moves(request);
  return StreamTour(planner, request, moves, window, sink);
}

template <class Sink, class Watch>
TourOutcome StreamTour(MotionPlanner& planner, const TourRequest& request, MoveSource& moves, std::size_t window,
                       Sink&& sink, Watch&& watch) {
  TourOutcome outcome;
  if (!StartTour(planner, CheckTourLimits(request.limits), outcome)) return outcome;
  outcome.sampleLimit = request.maxSamples;
  TourFeed feed(planner, request, moves, window);
  while (feed.TopUp(outcome)) {
    // The samples of one call leave the planner's queue as it is, but for a move's first sample,
    // which comes alone: topping up between calls is topping up between every two samples.
    const std::span<const MotionSample> samples = planner.StepSamples();
    if (!samples.empty()) {
      for (const MotionSample& sample : samples) {
        if (++outcome.samples > outcome.sampleLimit) {
          outcome.error = SampleBoundMessage(request.maxSamples, sample.time);
          planner.Reset(planner.LastTarget());
          return outcome;
        }
        if (StopsHere(planner, watch, sample)) return outcome;
        HandPlan(planner, sample, sink);
        sink(sample);
      }
    } else if (feed.Finished()) {
      outcome.totalTime = planner.PlannedTime();
      return outcome;
    } else {
      feed.AskAgain();
    }
  }
  return outcome;
}

template <class Sink>
TourOutcome TimeTour(MotionPlanner& planner, const TourRequest& request, std::size_t window, Sink&& sink) {
  TourOutcome outcome;
  // The targets are checked whole first, as StreamTour does.
  if (!StartTour(planner, CheckTourInputs(request), outcome)) return outcome;
  TourTargetMoves moves(request);
  return TimeTour(planner, request, moves, window, sink);
}

template <class Sink, class Watch>
TourOutcome TimeTour(MotionPlanner& planner, const TourRequest& request, MoveSource& moves, std::size_t window,
                     Sink&& sink, Watch&& watch) {
  TourOutcome outcome;
  if (!StartTour(planner, CheckTourLimits(request.limits), outcome)) return outcome;
  TourFeed feed(planner, request, moves, window);
  while (feed.TopUp(outcome)) {
    MoveTiming timing;
    const MotionPlanner::SkipResult result = planner.SkipMove(timing);
    if (result == MotionPlanner::SkipResult::Fault) {
      outcome.error = std::isfinite(timing.duration) ? MoveDidNotEndMessage(timing.move)
                                                     : NonFiniteTimeMessage(timing.move, timing.duration);
      break;
    }
    if (result == MotionPlanner::SkipResult::Ended) {
      if (StopsHere(planner, watch, timing)) return outcome;
      sink(timing);
    }
    if (result == MotionPlanner::SkipResult::NothingEnded) feed.AskAgain();
    if (feed.Finished()) {
      outcome.totalTime = planner.PlannedTime();
      return outcome;
    }
  }
  planner.Reset(AxisPosition{});
  return outcome;
}

}  // namespace korvath
