#include <korvath/planner/blend_planner.h>

#include <algorithm>
#include <cmath>

#include <korvath/planner/blending/blend_deviation.h>
#include <korvath/motion/internal/cycle_motion.h>

namespace korvath {
namespace {

// Requests of the queued moves; the ring doubles when a longer queue needs it.
constexpr std::size_t kFirstRequestRing = 64;

// A step this much past a move's end finishes it however its clock rounds, and is far below any
// duration a move can have, so that the next move is never finished within it too.
constexpr double kMoveEndNudge = 1e-12;  // s

}  // namespace

BlendSettingsCheck CheckBlendSettings(const BlendSettings& settings) {
  if (!(std::isfinite(settings.blendLength) && settings.blendLength >= 0.0)) return BlendSettingsCheck::BadBlendLength;
  if (!(std::isfinite(settings.cycleTime) && settings.cycleTime > 0.0)) return BlendSettingsCheck::BadCycleTime;
  return BlendSettingsCheck::Ok;
}

BlendPlanner::BlendPlanner(const BlendSettings& settings)
    : settings_(settings), requests_(kFirstRequestRing), requestMask_(kFirstRequestRing - 1) {
  Reset(AxisPosition{});
}

void BlendPlanner::Reset(const AxisPosition& start) {
  ++queueChanges_;
  planner_.Reset(start, kKeepJerk);
  planner_.cycleTime = settings_.cycleTime;
  planner_.blendLength = settings_.blendLength;
  lastTarget_ = start;
  MotionSample& sample = shown_.Own();
  sample = MotionSample{};
  sample.position = start;
  nextPlan_ = 0;
  stopAtCorner_ = false;
  holdPending_ = false;
  holdTime_ = 0.0;
  holdLine_ = 0;
  holdCycles_ = 0;
  waiting_.clear();
  lastTime_ = 0.0;
  serialBase_ = 0;
  queuedSinceDrain_ = 0;
  skipping_ = false;
  chainStart_ = 0.0;
  chainTime_ = 0.0;
  runLength_ = 0;
  runNext_ = 0;
  inRun_ = false;
  runNamed_ = 0;
}

MoveVerdict BlendPlanner::Add(const MoveRequest& request) {
  ++queueChanges_;
  if (!request.path.IsLine()) return {MoveCheck::ShapeNotTaken};
  const MoveVerdict verdict = CheckMove(request, lastTarget_);
  if (!verdict.accepted()) return verdict;
  if (verdict.check == MoveCheck::Queued) lastTarget_ = request.target;
  if (holdPending_ || holdCycles_ > 0)
    waiting_.push_back({request, std::nullopt});
  else
    Queue(request, verdict.check);
  return verdict;
}

MoveVerdict BlendPlanner::AddDwell(double seconds, std::size_t sourceLine) {
  ++queueChanges_;
  const MoveVerdict verdict = CheckDwell(seconds);
  if (!verdict.accepted() || seconds == 0.0) return verdict;
  if (holdPending_ || holdCycles_ > 0) {
    Waiting dwell{{}, seconds};
    dwell.move.sourceLine = sourceLine;
    waiting_.push_back(dwell);
  } else {
    BeginDwell(seconds, sourceLine);
  }
  return verdict;
}

void BlendPlanner::BeginDwell(double seconds, std::size_t sourceLine) {
  holdPending_ = true;
  holdTime_ = seconds;
  holdLine_ = sourceLine;
}

void BlendPlanner::Queue(const MoveRequest& request, MoveCheck check) {
  const bool exactStop = request.endCorner == CornerMode::ExactStop;
  if (check == MoveCheck::ZeroLength) {
    stopAtCorner_ = stopAtCorner_ || exactStop;  // a stop at the same place
    return;
  }
  const std::size_t queued = planner_.moves.size();
  planner_.jerkLimit = request.jerk;
  planner_.blendingEnabled = !stopAtCorner_;
  planner_.AddMove(request.target, request.feedrate, request.accel);
  ++queuedSinceDrain_;
  RecordRequest(planner_.moves.SerialOf(queued), request);
  stopAtCorner_ = exactStop;
}

void BlendPlanner::RecordRequest(std::uint64_t serial, const MoveRequest& request) {
  if (planner_.moves.size() > requests_.size()) {
    std::vector<MoveRequest> larger(2 * requests_.size());
    for (std::uint64_t s = planner_.moves.SerialOf(0); s < serial; ++s)
      larger[s & (larger.size() - 1)] = requests_[s & requestMask_];
    requests_ = std::move(larger);
    requestMask_ = requests_.size() - 1;
  }
  requests_[serial & requestMask_] = request;
}

bool BlendPlanner::Step() {
  if (runNext_ < runLength_) [[likely]] return GiveRunSample();
  return StepAfterRun();
}

std::span<const MotionSample> BlendPlanner::StepSamples() {
  std::size_t from = runNext_;
  if (runNext_ >= runLength_) {
    if (!StepAfterRun()) return {};
    if (!inRun_) return {&Sample(), 1};
    from = 0;  // a run has started, its first sample given
  }
  // The rest of the run at once, its last sample shown.
  runNext_ = runLength_;
  inRun_ = true;
  shown_.Show(run_[runLength_ - 1]);
  return {&run_[from], runLength_ - from};
}

// Kept apart, so that giving a run's sample is a short call of its own.
[[gnu::noinline]] bool BlendPlanner::StepAfterRun() {
  inRun_ = false;
  if (holdCycles_ > 0) [[unlikely]] {
    ++queueChanges_;
    return HoldSample();
  }
  if (StartRun()) return true;
  if (!planner_.Step()) [[unlikely]] {
    ++queueChanges_;
    if (!Drained()) return false;
    return holdCycles_ > 0 && HoldSample();
  }
  // The front move's sample, read as the cycle stored it.
  const WayPoint& front = planner_.moves.front();
  const std::uint64_t serial = planner_.moves.SerialOf(0);
  MotionSample& sample = shown_.Own();
  sample.time = planner_.elapsedTime;
  CopyAxisValues(planner_.currentPosition.value, sample.position.value);
  CopyAxisValues(front.axisVelocity, sample.velocity);
  CopyAxisValues(front.axisAccel, sample.accel);
  sample.pathSpeed = front.pathSpeed;
  sample.pathAccel = front.pathAccel;
  sample.move = serial + serialBase_;
  sample.sourceLine = RequestOf(serial).sourceLine;
  sample.dwell = false;
  lastTime_ = sample.time;
  sample.startsMove = sample.move >= nextPlan_;
  // A move leaves the queue only in the step that gives the first sample of a later one.
  if (sample.startsMove) {
    nextPlan_ = sample.move + 1;
    ++queueChanges_;
  }
  return true;
}

// Within a run the queue stays as it is: the front move has started and does not end in it.
bool BlendPlanner::StartRun() {
  runNext_ = 0;
  runLength_ = planner_.StepRun(run_.data(), runClocks_.data(), kRunCapacity);
  if (runLength_ == 0) return false;
  // The run leaves the fields that name the sample alone: each slot is named once for a move.
  const std::uint64_t serial = planner_.moves.SerialOf(0);
  const std::uint64_t move = serial + serialBase_;
  if (move != runNamedFor_) {
    runNamedFor_ = move;
    runNamed_ = 0;
  }
  const std::size_t sourceLine = RequestOf(serial).sourceLine;
  for (; runNamed_ < runLength_; ++runNamed_) {
    MotionSample& sample = run_[runNamed_];
    sample.move = move;
    sample.sourceLine = sourceLine;
    sample.dwell = false;
    sample.startsMove = false;
  }
  lastTime_ = run_[runLength_ - 1].time;
  return GiveRunSample();
}

bool BlendPlanner::GiveRunSample() {
  shown_.Show(run_[runNext_++]);
  inRun_ = true;
  return true;
}

// The front move's clock at the sample given.
double BlendPlanner::SampleClock() const {
  return inRun_ ? runClocks_[runNext_ - 1] : planner_.moves.front().time;
}

// The queue ran empty. True when a dwell is now held: its samples follow, unless it rounds to no
// cycle at all.
bool BlendPlanner::Drained() {
  serialBase_ += queuedSinceDrain_;
  queuedSinceDrain_ = 0;
  if (!holdPending_) return false;
  // The cycle in which the last move ended is the hold's first: the samples stay a cycle apart.
  holdCycles_ = static_cast<std::size_t>(std::llround(holdTime_ / planner_.cycleTime));
  if (holdCycles_ == 0) EndHold();
  return true;
}

bool BlendPlanner::HoldSample() {
  lastTime_ += planner_.cycleTime;
  MotionSample& sample = shown_.Own();
  sample = MotionSample{};
  sample.time = lastTime_;
  sample.position = planner_.lastTarget;
  sample.move = serialBase_ == 0 ? 0 : serialBase_ - 1;
  sample.sourceLine = holdLine_;
  sample.dwell = true;
  if (--holdCycles_ == 0) EndHold();
  return true;
}

// Moves that waited for the dwell are queued now, up to the next dwell, before the next step.
void BlendPlanner::EndHold() {
  holdPending_ = false;
  holdCycles_ = 0;
  // The next move's first sample comes one cycle after the hold's last.
  planner_.elapsedTime = lastTime_;
  AxisPosition from = planner_.lastTarget;
  while (!waiting_.empty() && !holdPending_) {
    const Waiting next = waiting_.front();
    waiting_.pop_front();
    if (next.dwell) {
      BeginDwell(*next.dwell, next.move.sourceLine);
    } else {
      const MoveCheck check = CheckMove(next.move, from).check;
      if (check == MoveCheck::Queued) from = next.move.target;
      Queue(next.move, check);
    }
  }
}

MovePlan BlendPlanner::Plan() const {
  const WayPoint& m = planner_.moves.front();
  MovePlan plan;
  plan.move = Sample().move;
  plan.request = RequestOf(planner_.moves.SerialOf(0));
  plan.startTime = Sample().time - SampleClock();
  // The first evaluation has re-planned the move, so its duration is the one it runs with.
  plan.duration = m.pathLength != 0.0 ? m.blendInTime + m.pathProfile.duration + m.blendOutTime : m.auxProfile.duration;
  plan.length = m.pathLength;
  Vector3 direction = m.endPoint - m.startPoint;  // blends shorten the line, never turn it
  Normalize(direction);
  plan.direction = direction;
  plan.endDirection = direction;
  plan.auxLength = m.auxLength;
  plan.synchronised = m.syncMode == SyncMode::Synchronised;
  plan.speedCap = m.pathLength > 0.0 ? m.pathProfile.maxSpeed : m.auxProfile.maxSpeed;
  if (m.pathLength > 0.0) {
    plan.startSpeed = m.pathProfile.lowSpeed;
    plan.endSpeed = m.pathProfile.highSpeed;
    plan.entryTime = m.blendInTime;
    plan.lineTime = m.pathProfile.duration;
  }
  if (m.blendOutTime > 0.0) {
    MoveCorner& corner = plan.corner.emplace();
    corner.kind = CornerKind::Blend;
    corner.time = m.blendOutTime;
    corner.reach = m.blendOutLength;
    corner.speed = m.cornerSpeed;
    corner.speedLimit = m.cornerSpeedLimit;
    corner.approach = m.cornerApproach;
    corner.departure = m.cornerDeparture;
    corner.deviation = BlendDeviation(m.blendOut, ToVector3(plan.request.target));
  } else if (plan.endSpeed == 0.0) {
    plan.corner.emplace();  // at rest
  }
  return plan;
}

MotionPlanner::SkipResult BlendPlanner::SkipMove(MoveTiming& timing) {
  ++queueChanges_;
  skipping_ = true;
  const double cycle = planner_.cycleTime;
  const bool timed = !planner_.moves.empty();
  if (timed) {
    WayPoint& front = planner_.moves.front();
    const std::uint64_t serial = planner_.moves.SerialOf(0);
    timing = {serial + serialBase_, RequestOf(serial).sourceLine, chainStart_ + chainTime_, front.GetDuration(), 0.0};
    if (!std::isfinite(timing.duration)) return SkipResult::Fault;
    chainTime_ += timing.duration;
    // One step to the end of the move: the planner hands over and starts the next, which is
    // re-planned before the move that this end lets in is queued, as when stepping.
    const double nudge = std::max(kMoveEndNudge, 4.0 * (std::nextafter(timing.duration, INFINITY) - timing.duration));
    planner_.cycleTime = timing.duration - front.time + nudge;
    const bool running = planner_.Step();
    planner_.cycleTime = cycle;
    if (running) {
      if (planner_.moves.SerialOf(0) == serial) return SkipResult::Fault;
      lastTime_ = planner_.elapsedTime;
      return SkipResult::Ended;
    }
  } else {
    planner_.Step();
  }
  if (Drained()) {
    std::size_t held = 0;
    for (; holdCycles_ > 0; ++held) HoldSample();
    // The hold starts on the cycle in which the move ended, so it lasts from the move's end to the
    // next chain's start on the cycle grid.
    const double next = chainStart_ + std::floor(chainTime_ / cycle) * cycle + static_cast<double>(held) * cycle;
    if (timed) timing.dwell = held > 0 ? next - (chainStart_ + chainTime_) : 0.0;
    chainStart_ = next;
    chainTime_ = 0.0;
  }
  return timed ? SkipResult::Ended : SkipResult::NothingEnded;
}

double BlendPlanner::Duration(std::size_t index) const {
  // A pending re-plan is finished on a copy, so that reading the time changes nothing; the move
  // makes the same re-plan itself when it first runs.
  WayPoint move = planner_.moves[index];
  return move.GetDuration();
}

double BlendPlanner::PlannedTime() const {
  double sum = 0.0;
  for (std::size_t i = 0; i < planner_.moves.size(); ++i) sum = Duration(i) + sum;
  // Queued moves run from the front move's start; with nothing queued, the motion ended within the
  // cycle that found the queue empty.
  double start = planner_.elapsedTime;
  if (skipping_)
    start = chainStart_ + chainTime_;
  else if (inRun_)
    start = Sample().time - SampleClock();  // the planner's own time is the run's last
  else if (!planner_.moves.empty())
    start = planner_.elapsedTime - planner_.moves.front().time;
  return start == 0.0 ? sum : start + sum;
}

std::size_t BlendPlanner::Queued() const {
  return planner_.moves.size() + waiting_.size() + (holdPending_ || holdCycles_ > 0 ? 1 : 0);
}

}  // namespace korvath
