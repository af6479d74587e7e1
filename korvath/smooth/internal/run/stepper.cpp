#include <korvath/smooth/internal/run/stepper.h>

#include <cmath>
#include <cstring>

#include <korvath/motion/internal/cycle_motion.h>
#include <korvath/smooth/internal/schedule/look_ahead.h>

namespace korvath::smooth {
namespace {

// The motion of the cycle that ends at `position`, after `before`, into `after` (which may be
// `before`): the difference quotients two axes at a time, as the blending planner records them.
void RecordMotion(const AxisPosition& position, double dt, const MotionSample& before, MotionSample& after) {
  CyclePosition q;
  for (std::size_t k = 0; k < kAxisPairs; ++k) q.pair[k] = LoadPair(position.value, k);
  q.lastAxis = position[kAxisCount - 1];
  RecordCycleMotion(q, dt, {before.position, before.velocity, before.pathSpeed},
                    {after.position, after.velocity, after.accel, after.pathSpeed, after.pathAccel});
}

// A count of cycles as a double: the same value as converting it unsigned, for any count below
// 2^63; one instruction on x86-64, where converting it unsigned takes several.
double CountValue(std::uint64_t count) { return static_cast<double>(static_cast<std::int64_t>(count)); }

// Whether the run's axes past X, Y and Z hold the place and the rest they had before it, bit for
// bit: then their velocities and accelerations are +0 throughout and add nothing to the path.
bool FurtherAxesStill(std::span<const MotionSample> run, const MotionSample& before) {
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    if (before.velocity[axis] != 0.0) return false;
  constexpr std::size_t kFurtherBytes = (kAxisCount - kPathAxes) * sizeof(double);
  const double* const held = &before.position.value[kPathAxes];
  for (const MotionSample& sample : run)
    if (std::memcmp(&sample.position.value[kPathAxes], held, kFurtherBytes) != 0) return false;
  return true;
}

// The motion of a run whose positions are in place, after `before`: two cycles at a time where
// only X, Y and Z move, a cycle a lane, otherwise a cycle at a time. The same values either way.
void RecordRunMotion(std::span<MotionSample> run, const MotionSample& before, double dt) {
  std::size_t k = 0;
  if (run.size() >= 2 && FurtherAxesStill(run, before)) {
    CycleTrail<kPathAxes> trail{{before.position[0], before.position[1], before.position[2]},
                                {before.velocity[0], before.velocity[1], before.velocity[2]},
                                before.pathSpeed};
    for (; k + 1 < run.size(); k += 2) {
      MotionSample& first = run[k];
      MotionSample& second = run[k + 1];
      DoublePair at[kPathAxes];
      for (std::size_t axis = 0; axis < kPathAxes; ++axis) at[axis] = DoublePair{first.position[axis], second.position[axis]};
      RecordCyclePair(at, dt, trail, RatesOf(first), RatesOf(second));
    }
  }
  for (; k < run.size(); ++k) RecordMotion(run[k].position, dt, k == 0 ? before : run[k - 1], run[k]);
}

}  // namespace

void Stepper::Reset() {
  chainCycle_ = 0;
  cycles_ = 0;
  passed_ = 0.0;
  inFront_ = 0.0;
  frontStart_ = 0.0;
  endTime_ = 0.0;
  holdLeft_ = 0;
  holdLine_ = 0;
  lastMove_ = 0;
  sampledAny_ = false;
  frontReached_ = false;
  left_.serial = UINT64_MAX;
  left_.start = 0.0;
}

void Stepper::Hold(std::size_t cycles, std::size_t sourceLine) {
  holdLeft_ += cycles;
  holdLine_ = sourceLine;
}

// The first cycle at or after `time` (s into a chain).
std::size_t Stepper::CyclesToReach(double time) const {
  const double dt = dt_;
  if (!(time > 0.0)) return 0;
  auto n = static_cast<std::size_t>(std::ceil(time / dt));
  while (n > 0 && static_cast<double>(n - 1) * dt >= time) --n;
  while (static_cast<double>(n) * dt < time) ++n;
  return n;
}

void Stepper::FixFront(SectionQueue& queue) const {
  Section& front = queue.sections.front();
  if (front.fixed) return;
  front.fixed = true;
  LookAhead::ProfileOf(front);
}

void Stepper::PopFront(SectionQueue& queue) {
  const Section& front = queue.sections.front();
  left_.profile = LookAhead::ProfileOf(front);
  left_.serial = queue.base;
  left_.start = frontStart_;
  frontStart_ += LookAhead::ProfileOf(front).duration();
  queue.PopFront();
}

// Moves that end before the place are done; the front move is marked when it ends there.
void Stepper::FinishMoves(SectionQueue& queue, std::uint64_t serial, double s) {
  std::deque<Move>& moves = queue.moves;
  while (!moves.empty() && Before(moves.front().endSection, moves.front().endS, serial, s)) {
    moves.pop_front();
    frontReached_ = false;
  }
  if (!moves.empty()) {
    const Move& m = moves.front();
    frontReached_ = !Before(serial, s, m.endSection, m.endS);
  }
}

void Stepper::Record(MotionSample& s, const AxisPosition& position, bool dwell, std::uint64_t move,
                     std::size_t line) {
  RecordMotion(position, dt_, s, s);
  s.time = static_cast<double>(chainCycle_ + cycles_) * dt_;
  s.dwell = dwell;
  s.startsMove = !dwell && (!sampledAny_ || move != lastMove_);
  s.move = move;
  s.sourceLine = line;
  if (!dwell) {
    sampledAny_ = true;
    lastMove_ = move;
  }
}

// How many of the next cycles stay on the front section and short of the front move's end (and of
// the point where it counts as reached), with their positions in run_.
std::size_t Stepper::PositionsAhead(const SectionQueue& queue) {
  const Section& front = queue.sections.front();
  const Move& move = queue.moves.front();
  const SectionProfile& profile = LookAhead::ProfileOf(front);
  const ProfilePositions positions(profile);
  const double duration = profile.duration();
  const std::uint64_t serial = queue.base;
  std::size_t n = 0;
  for (; n < kRunCapacity; ++n) {
    const double t = CountValue(cycles_ + n + 1) * dt_ - passed_;
    if (!(t < duration)) break;
    const double s = positions.At(t);
    // FinishMoves would let the move go or find it reached: Step runs that cycle.
    if (Before(move.endSection, move.endS, serial, s) || frontReached_ == Before(serial, s, move.endSection, move.endS))
      break;
    front.PositionAt(s, run_[n].position);  // which writes every axis
  }
  return n;
}

// Those cycles change nothing but the clock and the sample, so they run together: their positions
// first, then their motion, and the cycles' chains overlap. The samples are Step's, bit for bit.
std::size_t Stepper::RunCycles(SectionQueue& queue, MotionSample& last) {
  if (holdLeft_ > 0 || queue.sections.empty() || queue.moves.empty() || !sampledAny_) return 0;
  const Move& move = queue.moves.front();
  if (!queue.sections.front().fixed || move.serial != lastMove_) return 0;
  const std::size_t n = PositionsAhead(queue);
  if (n == 0) return 0;
  RecordRunMotion({run_.data(), n}, last, dt_);
  for (std::size_t k = 0; k < n; ++k) {
    MotionSample& sample = run_[k];
    sample.time = CountValue(chainCycle_ + cycles_ + k + 1) * dt_;
    sample.dwell = false;
    sample.startsMove = false;
    sample.move = move.serial;
    sample.sourceLine = move.request.sourceLine;
  }
  cycles_ += n;
  last = run_[n - 1];
  return n;
}

bool Stepper::StepHold(MotionSample& sample) {
  ++chainCycle_;
  if (--holdLeft_ == 0) endTime_ = static_cast<double>(chainCycle_) * dt_;
  Record(sample, sample.position, true, lastMove_, holdLine_);
  return true;
}

// The chain comes to rest at the front section's end: its last sample is the end point itself.
bool Stepper::StepToRest(SectionQueue& queue, MotionSample& sample) {
  const Section& front = queue.sections.front();
  const double duration = LookAhead::ProfileOf(front).duration();
  const AxisPosition end = front.End();
  const std::uint64_t serial = queue.base;
  const double length = front.length;
  FinishMoves(queue, serial, length);
  const Move& m = queue.moves.front();
  const std::uint64_t move = m.serial;
  const std::size_t line = m.request.sourceLine;
  holdLeft_ = front.holdCycles;
  holdLine_ = front.holdLine;
  endTime_ = holdLeft_ > 0 ? static_cast<double>(chainCycle_ + cycles_ + holdLeft_) * dt_ : frontStart_ + duration;
  PopFront(queue);
  Record(sample, end, false, move, line);
  chainCycle_ += cycles_;
  cycles_ = 0;
  passed_ = 0.0;
  return true;
}

bool Stepper::Step(SectionQueue& queue, MotionSample& sample) {
  if (holdLeft_ > 0) return StepHold(sample);
  if (queue.sections.empty()) return false;
  if (!queue.sections.front().fixed) {
    frontStart_ = static_cast<double>(chainCycle_) * dt_;
    passed_ = 0.0;
  }
  FixFront(queue);
  ++cycles_;
  double t = static_cast<double>(cycles_) * dt_ - passed_;
  for (;;) {
    const Section& front = queue.sections.front();
    const double duration = LookAhead::ProfileOf(front).duration();
    if (t < duration) break;
    if (front.v1 == 0.0) return StepToRest(queue, sample);
    passed_ += duration;
    t -= duration;
    PopFront(queue);
    FixFront(queue);
  }
  const Section& front = queue.sections.front();
  const double s = LookAhead::ProfileOf(front).PositionAt(t);
  AxisPosition position;
  front.PositionAt(s, position);
  FinishMoves(queue, queue.base, s);
  const Move& m = queue.moves.front();
  Record(sample, position, false, m.serial, m.request.sourceLine);
  return true;
}

MotionPlanner::SkipResult Stepper::SkipMove(SectionQueue& queue, MoveTiming& timing) {
  using SkipResult = MotionPlanner::SkipResult;
  if (holdLeft_ > 0) {
    chainCycle_ += holdLeft_;
    holdLeft_ = 0;
    endTime_ = static_cast<double>(chainCycle_) * dt_;
  }
  if (queue.moves.empty() || queue.sections.empty()) return SkipResult::NothingEnded;
  if (!queue.sections.front().fixed) {
    frontStart_ = static_cast<double>(chainCycle_) * dt_;
    passed_ = 0.0;
    inFront_ = 0.0;
  }
  FixFront(queue);
  const Move m = queue.moves.front();
  const double start = frontStart_ + inFront_;
  while (queue.base < m.endSection) {
    if (queue.sections.size() == 1) return SkipResult::Fault;
    passed_ += LookAhead::ProfileOf(queue.sections.front()).duration();
    PopFront(queue);
    FixFront(queue);
    inFront_ = 0.0;
  }
  const Section& front = queue.sections.front();
  const SectionProfile& profile = LookAhead::ProfileOf(front);
  const double at = m.endS >= front.length ? profile.duration() : profile.TimeAt(m.endS);
  inFront_ = at;
  const double end = frontStart_ + at;
  timing = {m.serial, m.request.sourceLine, start, end - start, 0.0};
  if (!std::isfinite(timing.duration)) return SkipResult::Fault;
  queue.moves.pop_front();
  frontReached_ = false;
  if (at >= profile.duration() && front.v1 == 0.0) {
    // Rest: the next chain starts on the cycle grid, after the dwells.
    const std::size_t cycles = CyclesToReach(passed_ + profile.duration());
    chainCycle_ += cycles + front.holdCycles;
    if (front.dwells > 0) timing.dwell = static_cast<double>(chainCycle_) * dt_ - end;
    endTime_ = front.dwells > 0 ? static_cast<double>(chainCycle_) * dt_ : end;
    PopFront(queue);
    passed_ = 0.0;
    inFront_ = 0.0;
  }
  return SkipResult::Ended;
}

double Stepper::PlannedTime(const SectionQueue& queue) const {
  const double dt = dt_;
  const std::deque<Section>& sections = queue.sections;
  if (sections.empty()) {
    if (holdLeft_ > 0) return static_cast<double>(chainCycle_ + holdLeft_) * dt;
    return endTime_;
  }
  double base = static_cast<double>(chainCycle_ + holdLeft_) * dt;
  double chain = passed_;
  const bool running = sections.front().fixed;
  if (!running) chain = 0.0;
  double end = base;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    chain += LookAhead::ProfileOf(s).duration();
    end = base + chain;
    if (s.v1 == 0.0 && (i + 1 < sections.size() || s.holdCycles > 0)) {
      base += static_cast<double>(CyclesToReach(chain) + s.holdCycles) * dt;
      chain = 0.0;
      if (i + 1 == sections.size()) end = base;
    }
  }
  return end;
}

std::size_t Stepper::Queued(const SectionQueue& queue) const {
  const std::size_t moves = queue.moves.size() - (frontReached_ && !queue.moves.empty() ? 1 : 0);
  return moves + queue.Dwells() + (holdLeft_ > 0 ? 1 : 0);
}

}  // namespace korvath::smooth
