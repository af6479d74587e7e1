#include <korvath/tour/tour.h>

#include <korvath/planner/blending/blend_moves.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace korvath {
namespace {

// Source lines of the queued moves; the ring doubles when a longer queue needs it.
constexpr std::size_t kFirstLineRing = 64;

std::string AxisName(std::size_t axis) {
  static constexpr const char* kNames[] = {"X", "Y", "Z", "A"};
  return axis < 4 ? kNames[axis] : "axis " + std::to_string(axis + 1);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string CheckPositiveLimit(const char* name, double value) {
  if (std::isfinite(value) && value > 0.0) return {};
  return std::string(name) + " must be a finite number greater than 0 (it is " + Number(value) + ").";
}

}  // namespace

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

std::string ValidateTourLimits(const TourLimits& limits) {
  for (const auto& error : {CheckPositiveLimit("Accel", limits.accel), CheckPositiveLimit("Jerk", limits.jerk),
                            CheckPositiveLimit("Feedrate", limits.feedrate)})
    if (!error.empty()) return error;
  if (!(std::isfinite(limits.cv) && limits.cv >= 0.0))
    return "CV must be a finite number, 0 or more (it is " + Number(limits.cv) + ").";
  return {};
}

std::string ValidateTourInputs(const TourRequest& request) {
  if (std::string error = ValidateTourLimits(request.limits); !error.empty()) return error;
  AxisPosition from;  // every tour starts at the origin
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    const AxisPosition& target = request.targets[t];
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      if (!std::isfinite(target[axis]))
        return request.targetNoun + " " + std::to_string(t + 1) + ": " + AxisName(axis) +
               " must be a finite number (it is " + Number(target[axis]) + ").";
    if (!std::isfinite(AxisDistance(from, target)))
      return request.targetNoun + " " + std::to_string(t + 1) +
             " is too far from the position before it: the distance overflows.";
    from = target;
  }
  return {};
}

namespace {

// A rejected tour leaves the planner reset at the origin and empty.
bool ResetForTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome, std::string error) {
  outcome.error = std::move(error);
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return false;
  }
  planner.Reset(AxisPosition{}, request.limits.jerk);
  planner.cycleTime = kTourCycleTime;
  planner.blendLength = request.limits.cv;
  planner.blendingEnabled = request.blending;
  return true;
}

}  // namespace

bool StartTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome) {
  return ResetForTour(planner, request, outcome, ValidateTourInputs(request));
}

bool StartFedTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome) {
  return ResetForTour(planner, request, outcome, ValidateTourLimits(request.limits));
}

TourOutcome QueueTour(TrajectoryPlanner& planner, const TourRequest& request) {
  TourOutcome outcome;
  if (!StartTour(planner, request, outcome)) return outcome;
  for (const AxisPosition& target : request.targets)
    planner.AddMove(target, request.limits.feedrate, request.limits.accel);
  outcome.movesQueued = planner.moves.size();
  outcome.totalTime = planner.GetTotalTime();

  const double cycles = std::ceil(outcome.totalTime / kTourCycleTime);
  if (!std::isfinite(outcome.totalTime)) {
    outcome.error = "The planned tour time is not finite (" + Number(outcome.totalTime) +
                    " s): the limits are too extreme for these moves.";
  } else if (cycles > static_cast<double>(request.maxSamples)) {
    outcome.error = "The tour needs " + Number(cycles) + " samples (" + Number(outcome.totalTime) +
                    " s of motion), more than the limit of " + std::to_string(request.maxSamples) + ".";
  }
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return outcome;
  }
  // The stepped time agrees with the planned time to within a cycle; one more covers rounding.
  outcome.sampleLimit = static_cast<std::size_t>(cycles) + 2;
  return outcome;
}

std::string ValidateTourMove(const TourMove& move, std::size_t number, const AxisPosition& from) {
  const std::string name =
      "Move " + std::to_string(number) + (move.sourceLine == 0 ? "" : " (line " + std::to_string(move.sourceLine) + ")");
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (!std::isfinite(move.target[axis]))
      return name + ": " + AxisName(axis) + " must be a finite number (it is " + Number(move.target[axis]) + ").";
  if (!std::isfinite(AxisDistance(from, move.target)))
    return name + " is too far from the position before it: the distance overflows.";
  if (!(std::isfinite(move.feedrate) && move.feedrate > 0.0))
    return name + ": the feedrate must be a finite number greater than 0 (it is " + Number(move.feedrate) + ").";
  if (!(std::isfinite(move.dwell) && move.dwell >= 0.0))
    return name + ": the dwell must be a finite number of seconds, 0 or more (it is " + Number(move.dwell) + ").";
  return {};
}

bool TourTargetMoves::Next(TourMove& move) {
  if (next_ == request_.targets.size()) return false;
  move = TourMove{request_.targets[next_++], request_.limits.feedrate};
  return true;
}

TourFeed::TourFeed(TrajectoryPlanner& planner, const TourRequest& request, TourMoveSource& moves,
                   std::size_t window)
    : planner_(planner), request_(request), moves_(moves), window_(window), lines_(kFirstLineRing) {}

bool TourFeed::TopUp(TourOutcome& outcome) {
  while (!exhausted_ && !holdWaiting_ && (window_ == 0 || planner_.moves.size() <= window_)) {
    TourMove move;  // made only when one is pulled: most calls find the window full
    if (!moves_.Next(move)) {
      exhausted_ = true;
      outcome.error = moves_.Error();
      break;
    }
    outcome.error = ValidateTourMove(move, ++pulled_, planner_.lastTarget);
    if (!outcome.ok()) break;

    const std::size_t queued = planner_.moves.size();
    const double feedrate = std::min(move.feedrate, request_.limits.feedrate);
    planner_.blendingEnabled = request_.blending && !stopAtCorner_;
    planner_.AddMove(move.target, feedrate, request_.limits.accel);
    planner_.blendingEnabled = request_.blending;
    if (planner_.moves.size() > queued) {
      ++outcome.movesQueued;
      ++queuedSinceDrain_;
      RecordLine(planner_.moves.SerialOf(queued), move.sourceLine);
      stopAtCorner_ = move.exactStop;
    } else {
      stopAtCorner_ = stopAtCorner_ || move.exactStop;  // a stop at the same place
    }
    if (move.dwell > 0.0) {
      holdWaiting_ = true;
      holdTime_ = move.dwell;
      holdLine_ = move.sourceLine;
    }
  }
  if (outcome.ok()) return true;
  planner_.Reset(planner_.lastTarget, kKeepJerk);
  return false;
}

void TourFeed::RecordLine(std::uint64_t serial, std::size_t line) {
  if (planner_.moves.size() > lines_.size()) {
    std::vector<std::size_t> larger(2 * lines_.size());
    for (std::uint64_t s = planner_.moves.SerialOf(0); s < serial; ++s)
      larger[s & (larger.size() - 1)] = lines_[s & (lines_.size() - 1)];
    lines_ = std::move(larger);
  }
  lines_[serial & (lines_.size() - 1)] = line;
}

TourSample TourFeed::Sample() {
  TourSample sample;
  planner_.ReadSample(sample);
  sample.sourceLine = lines_[sample.move & (lines_.size() - 1)];
  sample.move += serialBase_;
  lastTime_ = sample.time;
  return sample;
}

bool TourFeed::Drained() {
  serialBase_ += queuedSinceDrain_;
  queuedSinceDrain_ = 0;
  if (!holdWaiting_) return false;
  // The cycle in which the last move ended is the hold's first: the samples stay a cycle apart.
  holdCycles_ = static_cast<std::size_t>(std::llround(holdTime_ / planner_.cycleTime));
  if (holdCycles_ == 0) EndHold();
  return true;
}

TourSample TourFeed::HoldSample() {
  TourSample sample;
  lastTime_ += planner_.cycleTime;
  sample.time = lastTime_;
  sample.position = planner_.lastTarget;
  sample.move = serialBase_ == 0 ? 0 : serialBase_ - 1;
  sample.sourceLine = holdLine_;
  sample.dwell = true;
  if (--holdCycles_ == 0) EndHold();
  return sample;
}

void TourFeed::EndHold() {
  holdWaiting_ = false;
  holdCycles_ = 0;
  // The next move's first sample comes one cycle after the hold's last.
  planner_.elapsedTime = lastTime_;
}

PlannedMove PlannedMoveOf(const TrajectoryPlanner& planner, const TourSample& sample) {
  const WayPoint& m = planner.moves.front();
  PlannedMove record;
  record.move = sample.move;
  record.sourceLine = sample.sourceLine;
  record.startTime = sample.time - m.time;
  // The first evaluation has re-planned the move, so its duration is the one it runs with.
  record.duration = m.pathLength != 0.0 ? m.blendInTime + m.pathProfile.duration + m.blendOutTime
                                        : m.auxProfile.duration;
  record.blendOutTime = m.blendOutTime;
  const Vector3 corner = record.blended() ? m.blendStartPoint + m.cornerApproach : m.endPoint;
  record.target = ToAxisPosition(corner);
  const Vector3 aux[2] = {m.aux1End, m.aux2End};
  for (std::size_t group = 0; group < 2; ++group) {
    record.target[3 + 3 * group] = aux[group].x;
    record.target[4 + 3 * group] = aux[group].y;
    record.target[5 + 3 * group] = aux[group].z;
  }
  record.length = m.pathLength;
  record.direction = m.endPoint - m.startPoint;  // blends shorten the line, never turn it
  Normalize(record.direction);
  record.auxLength = m.auxLength;
  record.synchronised = m.syncMode == SyncMode::Synchronised;
  // Queuing gives both profiles the move's feedrate; only synchronisation changes the path's.
  record.feedrate = record.synchronised || m.pathLength == 0.0 ? m.auxProfile.maxSpeed : m.pathProfile.maxSpeed;
  record.accel = m.pathProfile.maxAccel;
  record.jerk = m.pathProfile.maxJerk;
  if (m.pathLength > 0.0) {
    record.startSpeed = m.pathProfile.lowSpeed;
    record.endSpeed = m.pathProfile.highSpeed;
    record.blendInTime = m.blendInTime;
    record.lineTime = m.pathProfile.duration;
  }
  if (record.blended()) {
    record.blendLength = m.blendOutLength;
    record.cornerSpeed = m.cornerSpeed;
    record.cornerSpeedLimit = m.cornerSpeedLimit;
    record.cornerApproach = m.cornerApproach;
    record.cornerDeparture = m.cornerDeparture;
    record.blend = m.blendOut;
  }
  return record;
}

std::string NonFiniteTimeMessage(std::uint64_t move, double duration) {
  return "The planned time of move " + std::to_string(move + 1) + " is not finite (" + Number(duration) +
         " s): the limits are too extreme for it.";
}

std::string MoveDidNotEndMessage(std::uint64_t move) {
  return "Move " + std::to_string(move + 1) + " did not end at its planned time; the planner disagrees with itself.";
}

std::string SteppingOverrunMessage(const TourOutcome& outcome) {
  return "Stepping did not end within " + std::to_string(outcome.sampleLimit) + " samples of a tour planned for " +
         Number(outcome.totalTime) + " s.";
}

}  // namespace korvath
