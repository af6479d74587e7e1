/*
 * Checks tours, hands their moves to a planner and words what goes wrong. A list is added in one
 * go by QueueCheckedTour, which then works out its time and sample limit; a stream is topped up by
 * TourFeed::Pull as the run goes on. Both build their requests with RequestFor, so the same limits
 * and blending switch hold for either. A refusal ends up as text in the outcome's error, with the
 * planner reset.
 */
#include <korvath/tour/tour.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace korvath {
namespace {

std::string AxisName(std::size_t axis) {
  const char* letter = AxisLetter(axis);
  // An axis without a letter is numbered from 1, so index 6 would read "axis 7".
  return letter ? letter : "axis " + std::to_string(axis + 1);
}

// The limits are named as the dialog and the command line name them.
const char* LimitName(MoveCheck check) {
  switch (check) {
    case MoveCheck::BadAccel:
      return "Accel";
    case MoveCheck::BadJerk:
      return "Jerk";
    default:
      return "Feedrate";
  }
}

// NaN would fail the comparison by itself; isfinite is needed to turn away positive infinity.
bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

// A target of the request as a move at the feedrate limit.
ProgramMove TargetMove(const TourRequest& request, const AxisPosition& target) {
  ProgramMove move;
  move.target = target;
  move.feedrate = request.limits.feedrate;
  return move;
}

// Expects the limits to have passed already: any verdict other than NonFiniteTarget is worded as a
// distance overflow.
std::string DescribeTarget(const TourCheck& check, std::string_view noun) {
  const std::string name = std::string(noun) + " " + std::to_string(check.number);
  const MoveVerdict& v = check.verdict;
  if (v.check == MoveCheck::NonFiniteTarget)
    return name + ": " + AxisName(v.axis) + " must be a finite number (it is " + MessageNumber(v.value) + ").";
  return name + " is too far from the position before it: the distance overflows.";
}

std::string DescribeMove(const TourCheck& check) {
  const std::string name = "Move " + std::to_string(check.number) +
                           (check.sourceLine == 0 ? "" : " (line " + std::to_string(check.sourceLine) + ")");
  const MoveVerdict& v = check.verdict;
  switch (v.check) {
    case MoveCheck::NonFiniteTarget:
      return name + ": " + AxisName(v.axis) + " must be a finite number (it is " + MessageNumber(v.value) + ").";
    case MoveCheck::DistanceOverflows:
      return name + " is too far from the position before it: the distance overflows.";
    case MoveCheck::BadDwell:
      return name + ": the dwell must be a finite number of seconds, 0 or more (it is " + MessageNumber(v.value) + ").";
    case MoveCheck::BadTolerance:
      return name + ": the path tolerance must be a finite number greater than 0 (it is " + MessageNumber(v.value) +
             ").";
    case MoveCheck::BadShape:
    case MoveCheck::ShapeNotTaken:
      return name + ": " + DescribeVerdict(v) + ".";
    // Feedrate, acceleration and jerk share this sentence. A new MoveCheck without a case of its
    // own would be reported as jerk.
    default:
      return name + ": the " +
             (v.check == MoveCheck::BadFeedrate ? "feedrate"
              : v.check == MoveCheck::BadAccel  ? "acceleration"
                                                : "jerk") +
             " must be a finite number greater than 0 (it is " + MessageNumber(v.value) + ").";
  }
}

}  // namespace

// Returns empty text for a check that passed; StartTour stores the result as the outcome's error
// and relies on that.
std::string DescribeTourCheck(const TourCheck& check, std::string_view targetNoun) {
  switch (check.subject) {
    case TourCheck::Subject::None:
      return {};
    case TourCheck::Subject::Limits:
      return std::string(LimitName(check.verdict.check)) + " must be a finite number greater than 0 (it is " +
             MessageNumber(check.verdict.value) + ").";
    case TourCheck::Subject::Target:
      return DescribeTarget(check, targetNoun);
    case TourCheck::Subject::Move:
      return DescribeMove(check);
  }
  return {};
}

TourCheck CheckTourLimits(const MotionLimits& limits) {
  // The order decides which rule is named when several are broken: with accel 0 and jerk NaN,
  // accel is reported.
  const std::pair<MoveCheck, double> rules[] = {{MoveCheck::BadAccel, limits.accel},
                                                {MoveCheck::BadJerk, limits.jerk},
                                                {MoveCheck::BadFeedrate, limits.feedrate}};
  for (const auto& [check, value] : rules)
    if (!PositiveFinite(value)) return {TourCheck::Subject::Limits, {check, 0, value}};
  return {};
}

TourCheck CheckTourInputs(const TourRequest& request) {
  if (TourCheck check = CheckTourLimits(request.limits); !check.ok()) return check;
  AxisPosition from;  // every tour starts at the origin
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    // The request is built just as QueueCheckedTour builds it, so the check sees the capped
    // feedrate and the corner mode the planner will get.
    const MoveVerdict verdict = CheckMove(RequestFor(request, TargetMove(request, request.targets[t])), from);
    // Targets are numbered from 1 and the first bad one ends the check: a NaN in targets[1] is
    // reported as target 2.
    if (!verdict.accepted()) return {TourCheck::Subject::Target, verdict, t + 1};
    from = request.targets[t];
  }
  return {};
}

// Three waypoints give four targets, the last being the origin, which closes the tour. Axes that a
// waypoint does not cover keep AxisPosition's default.
std::vector<AxisPosition> ClosedTourTargets(const std::array<TourWaypoint, 3>& waypoints) {
  std::vector<AxisPosition> targets;
  for (const TourWaypoint& w : waypoints) {
    AxisPosition target;
    for (std::size_t axis = 0; axis < w.size(); ++axis) target[axis] = w[axis];
    targets.push_back(target);
  }
  targets.push_back(AxisPosition{});
  return targets;
}

MoveRequest RequestFor(const TourRequest& request, const ProgramMove& move) {
  MoveRequest r;
  r.target = move.target;
  // A move asking for 500 under a limit of 300 gets 300; one asking for 200 keeps it. The argument
  // order matters: std::min returns its first argument when that is NaN, so a NaN feedrate reaches
  // the move check instead of turning into the limit.
  r.feedrate = std::min(move.feedrate, request.limits.feedrate);
  r.accel = request.limits.accel;
  r.jerk = request.limits.jerk;
  // With blending off, the move's own corner mode is overridden by an exact stop. The dwell is not
  // part of the request; Pull adds it separately.
  r.endCorner = request.blending ? move.endCorner : CornerMode::ExactStop;
  r.sourceLine = move.sourceLine;
  r.tolerance = move.tolerance;
  r.path = move.path;
  return r;
}

// The reset comes before the verdict is looked at, so the planner is put back to the origin even
// when the tour is refused.
bool StartTour(MotionPlanner& planner, const TourCheck& check, TourOutcome& outcome) {
  planner.Reset(AxisPosition{});
  outcome.check = check;
  outcome.error = DescribeTourCheck(check);
  return outcome.ok();
}

TourOutcome QueueTour(MotionPlanner& planner, const TourRequest& request) {
  TourOutcome outcome;
  if (!StartTour(planner, CheckTourInputs(request), outcome)) return outcome;
  return QueueCheckedTour(planner, request);
}

// Does not reset the planner first: the caller must have put it at the origin and checked the
// limits. Targets may come unchecked, since Add judges each one.
TourOutcome QueueCheckedTour(MotionPlanner& planner, const TourRequest& request) {
  TourOutcome outcome;
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    const MoveVerdict verdict = planner.Add(RequestFor(request, TargetMove(request, request.targets[t])));
    if (!verdict.accepted()) {
      planner.Reset(AxisPosition{});
      // A fresh outcome, so that moves counted before the refusal are not reported as queued.
      TourOutcome refused;
      refused.check = {TourCheck::Subject::Target, verdict, t + 1};
      refused.error = DescribeTourCheck(refused.check);
      return refused;
    }
    // An accepted move is not necessarily a queued one, and only queued ones count.
    if (verdict.check == MoveCheck::Queued) ++outcome.movesQueued;
  }
  outcome.totalTime = planner.PlannedTime();

  // Kept as a double until it is known to be within maxSamples, because converting a value too
  // large for size_t is undefined. A time of 2.5 cycles rounds up to 3 and gives a sample limit of
  // 5.
  const double cycles = std::ceil(outcome.totalTime / planner.CycleTime());
  // This test has to come first: a NaN time would make the comparison with maxSamples false and go
  // on to the conversion.
  if (!std::isfinite(outcome.totalTime)) {
    outcome.error = "The planned tour time is not finite (" + MessageNumber(outcome.totalTime) +
                    " s): the limits are too extreme for these moves.";
  } else if (cycles > static_cast<double>(request.maxSamples)) {
    outcome.error = "The tour needs " + MessageNumber(cycles) + " samples (" + MessageNumber(outcome.totalTime) +
                    " s of motion), more than the limit of " + std::to_string(request.maxSamples) + ".";
  }
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{});
    return outcome;
  }
  // The stepped time agrees with the planned time to within a cycle; one more covers rounding.
  outcome.sampleLimit = static_cast<std::size_t>(cycles) + 2;
  return outcome;
}

// The position is never rewound here, so one object hands out the list once.
bool TourTargetMoves::Next(ProgramMove& move) {
  if (next_ == request_.targets.size()) return false;
  move = TargetMove(request_, request_.targets[next_++]);
  return true;
}

bool TourFeed::Pull(TourOutcome& outcome) {
  while (!NothingToPull()) {
    ProgramMove move;  // made only when one is pulled: most calls find the window full
    // False means either the end or a failure to read; an empty Error() marks the plain end, and
    // Pull then still returns true.
    if (!moves_.Next(move)) {
      exhausted_ = true;
      outcome.error = moves_.Error();
      break;
    }
    // Counts moves as they are read, before any check, so a refused move is named by its place in
    // the program.
    ++pulled_;
    // The dwell is checked before Add, so that a move with a bad dwell is refused without being
    // queued.
    MoveVerdict verdict = CheckDwell(move.dwell);
    if (verdict.accepted()) verdict = planner_.Add(RequestFor(request_, move));
    if (!verdict.accepted()) {
      outcome.check = {TourCheck::Subject::Move, verdict, pulled_, move.sourceLine};
      outcome.error = DescribeTourCheck(outcome.check);
      break;
    }
    if (verdict.check == MoveCheck::Queued) ++outcome.movesQueued;
    // Added after its own move, so that the wait follows that move and not the one before.
    if (move.dwell > 0.0) planner_.AddDwell(move.dwell, move.sourceLine);
  }
  if (outcome.ok()) return true;
  // A failed stream resets the planner to its last target, where a refused list goes back to the
  // origin, since earlier moves of a stream may already have run.
  planner_.Reset(planner_.LastTarget());
  return false;
}

std::string SampleBoundMessage(std::size_t maxSamples, double time) {
  return "The tour needs more than " + std::to_string(maxSamples) + " samples (" + std::to_string(time) +
         " s of motion stepped so far).";
}

// Moves count from 0 in samples and from 1 in messages, so move 0 is reported as move 1.
std::string NonFiniteTimeMessage(std::uint64_t move, double duration) {
  return "The planned time of move " + std::to_string(move + 1) + " is not finite (" + MessageNumber(duration) +
         " s): the limits are too extreme for it.";
}

std::string MoveDidNotEndMessage(std::uint64_t move) {
  return "Move " + std::to_string(move + 1) + " did not end at its planned time; the planner disagrees with itself.";
}

// Needs an outcome whose sampleLimit and totalTime are filled in, as QueueCheckedTour does for a
// list.
std::string SteppingOverrunMessage(const TourOutcome& outcome) {
  return "Stepping did not end within " + std::to_string(outcome.sampleLimit) + " samples of a tour planned for " +
         MessageNumber(outcome.totalTime) + " s.";
}

}  // namespace korvath
