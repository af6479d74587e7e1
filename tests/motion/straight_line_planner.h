#pragma once

// A planner made for tests, behind the motion interface: every move runs along its straight line at
// its own feedrate, starting and stopping at once (an exact stop at every corner), and a dwell holds
// the last target. It shares no code with the planner the library ships, so callers that run on it
// show that they need nothing but the interface.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>

#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>

namespace korvath::testing {

class StraightLinePlanner final : public MotionPlanner {
 public:
  explicit StraightLinePlanner(double cycleTime = kCycleTime) : cycle_(cycleTime) { Reset(AxisPosition{}); }

  void Reset(const AxisPosition& start) override {
    ++queueChanges_;
    stretches_.clear();
    lastTarget_ = start;
    now_ = 0.0;
    end_ = 0.0;
    moves_ = 0;
    nextPlan_ = 0;
    sample_ = MotionSample{};
    sample_.position = start;
    plan_ = MovePlan{};
  }

  MoveVerdict Add(const MoveRequest& request) override {
    ++queueChanges_;
    const MoveVerdict verdict = CheckMove(request, lastTarget_);
    if (verdict.check != MoveCheck::Queued) return verdict;
    Stretch stretch;
    stretch.request = request;
    stretch.from = lastTarget_;
    stretch.move = moves_++;
    stretch.duration = Distance(lastTarget_, request.target) / request.feedrate;
    Append(stretch);
    lastTarget_ = request.target;
    return verdict;
  }

  MoveVerdict AddDwell(double seconds, std::size_t sourceLine) override {
    ++queueChanges_;
    const MoveVerdict verdict = CheckDwell(seconds);
    const double cycles = verdict.accepted() ? std::round(seconds / cycle_) : 0.0;
    if (cycles == 0.0) return verdict;
    Stretch stretch;
    stretch.dwell = true;
    stretch.request.target = lastTarget_;
    stretch.request.sourceLine = sourceLine;
    stretch.from = lastTarget_;
    stretch.move = moves_ == 0 ? 0 : moves_ - 1;  // samples of a dwell belong to the move before it
    stretch.duration = cycles * cycle_;
    Append(stretch);
    return verdict;
  }

  // A sample at every cycle until the cycle that reaches the end of everything queued, which is at
  // the last target.
  bool Step() override {
    ++queueChanges_;
    sample_.startsMove = false;
    while (!stretches_.empty() && stretches_.front().end <= now_) stretches_.pop_front();
    if (stretches_.empty()) return false;
    now_ += cycle_;
    while (stretches_.size() > 1 && stretches_.front().end < now_) stretches_.pop_front();
    const Stretch& stretch = stretches_.front();
    const MotionSample previous = sample_;
    sample_ = MotionSample{};
    sample_.time = now_;
    sample_.position = PositionAt(stretch, now_);
    // Difference quotients over the cycle while moving; a dwell is held at rest.
    for (std::size_t axis = 0; axis < kAxisCount && !stretch.dwell; ++axis) {
      sample_.velocity[axis] = (sample_.position[axis] - previous.position[axis]) / cycle_;
      sample_.accel[axis] = (sample_.velocity[axis] - previous.velocity[axis]) / cycle_;
    }
    sample_.pathSpeed = std::hypot(sample_.velocity[0], sample_.velocity[1], sample_.velocity[2]);
    sample_.pathAccel = (sample_.pathSpeed - previous.pathSpeed) / cycle_;
    sample_.move = stretch.move;
    sample_.sourceLine = stretch.request.sourceLine;
    sample_.dwell = stretch.dwell;
    sample_.startsMove = !stretch.dwell && stretch.move >= nextPlan_;
    if (sample_.startsMove) {
      nextPlan_ = stretch.move + 1;
      plan_ = PlanOf(stretch);
    }
    return true;
  }

  MovePlan Plan() const override { return plan_; }

  SkipResult SkipMove(MoveTiming& timing) override {
    ++queueChanges_;
    if (stretches_.empty()) return SkipResult::NothingEnded;
    const Stretch front = stretches_.front();
    stretches_.pop_front();
    now_ = front.end;
    if (front.dwell) return SkipResult::NothingEnded;  // held before the first move
    timing = {front.move, front.request.sourceLine, front.start, front.duration, 0.0};
    if (!std::isfinite(front.duration)) return SkipResult::Fault;
    while (!stretches_.empty() && stretches_.front().dwell) {
      timing.dwell += stretches_.front().duration;
      now_ = stretches_.front().end;
      stretches_.pop_front();
    }
    return SkipResult::Ended;
  }

  double PlannedTime() const override { return end_; }
  std::size_t Queued() const override { return stretches_.size(); }
  const MotionSample& Sample() const override { return sample_; }
  std::uint64_t QueueChanges() const override { return queueChanges_; }
  AxisPosition LastTarget() const override { return lastTarget_; }
  double CycleTime() const override { return cycle_; }

  // Over all nine axes: the length a move runs at its feedrate.
  static double Distance(const AxisPosition& a, const AxisPosition& b) {
    double sum = 0.0;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) sum += (b[axis] - a[axis]) * (b[axis] - a[axis]);
    return std::sqrt(sum);
  }

 private:
  // A move or a dwell on the time line.
  struct Stretch {
    MoveRequest request;
    AxisPosition from;
    std::uint64_t move = 0;
    bool dwell = false;
    double start = 0.0;  // s
    double duration = 0.0;
    double end = 0.0;
  };

  // Back to back with what is queued; after a queue that ran empty, from now.
  void Append(Stretch& stretch) {
    stretch.start = stretches_.empty() && now_ > end_ ? now_ : end_;
    stretch.end = stretch.start + stretch.duration;
    end_ = stretch.end;
    stretches_.push_back(stretch);
  }

  static AxisPosition PositionAt(const Stretch& stretch, double time) {
    const double share = (time - stretch.start) / stretch.duration;
    if (stretch.dwell || share >= 1.0) return stretch.request.target;
    AxisPosition position;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      position[axis] = stretch.from[axis] + (stretch.request.target[axis] - stretch.from[axis]) * share;
    return position;
  }

  static MovePlan PlanOf(const Stretch& stretch) {
    MovePlan plan;
    plan.move = stretch.move;
    plan.request = stretch.request;
    const Vector3 line = ToVector3(stretch.request.target) - ToVector3(stretch.from);
    plan.length = std::sqrt(Dot(line, line));
    plan.direction = plan.length > 0.0 ? line * (1.0 / plan.length) : Vector3{};
    plan.endDirection = plan.direction;
    double auxSquares = 0.0;
    for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
      auxSquares += (stretch.request.target[axis] - stretch.from[axis]) * (stretch.request.target[axis] - stretch.from[axis]);
    plan.auxLength = std::sqrt(auxSquares);
    plan.startTime = stretch.start;
    plan.duration = stretch.duration;
    plan.speedCap = stretch.request.feedrate;
    plan.lineTime = stretch.duration;  // startSpeed and endSpeed stay 0: it starts and stops at once
    return plan;
  }

  double cycle_;
  MotionSample sample_;
  std::uint64_t queueChanges_ = 0;
  std::deque<Stretch> stretches_;
  AxisPosition lastTarget_;
  double now_ = 0.0;  // s, of the last sample
  double end_ = 0.0;  // s, where everything queued so far ends
  std::uint64_t moves_ = 0;
  std::uint64_t nextPlan_ = 0;  // the first move whose plan has not been given
  MovePlan plan_;
};

}  // namespace korvath::testing
