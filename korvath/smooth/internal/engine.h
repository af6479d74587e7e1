#pragma once

// The limit-keeping planner behind its face: the queue of sections and moves, and the stages
// that work on it in turn, intake (with the path and the limits) → look-ahead → stepper.

#include <cstddef>
#include <span>

#include <korvath/motion/motion_planner.h>
#include <korvath/smooth/internal/intake.h>
#include <korvath/smooth/internal/plan.h>
#include <korvath/smooth/internal/queue.h>
#include <korvath/smooth/internal/run/stepper.h>
#include <korvath/smooth/internal/schedule/look_ahead.h>
#include <korvath/smooth/internal/window.h>
#include <korvath/smooth/smooth_planner.h>

namespace korvath::smooth {

class Engine {
 public:
  explicit Engine(const SmoothSettings& settings)
      : settings_(settings), intake_(settings.tolerance), stepper_(settings.cycleTime) {}

  void Reset(const AxisPosition& start, MotionSample& sample);
  MoveVerdict Add(const MoveRequest& request) { return intake_.Add(request, queue_, lookAhead_); }
  MoveVerdict AddDwell(double seconds, std::size_t sourceLine);
  bool Step(MotionSample& sample) { return stepper_.Step(queue_, sample); }
  // Cycles run together into Run(), the last also into `last`; 0 where Step must run the next.
  std::size_t RunCycles(MotionSample& last) { return stepper_.RunCycles(queue_, last); }
  std::span<const MotionSample> Run(std::size_t count) const { return stepper_.Run(count); }
  MovePlan Plan(const MotionSample& sample) const { return PlanOfFront(queue_, stepper_, sample, settings_.cycleTime); }
  MotionPlanner::SkipResult SkipMove(MoveTiming& timing) { return stepper_.SkipMove(queue_, timing); }
  double PlannedTime() const { return stepper_.PlannedTime(queue_); }
  std::size_t Queued() const { return stepper_.Queued(queue_); }
  bool WantsMore() const { return window_.WantsMore(queue_, settings_.cycleTime); }
  const AxisPosition& LastTarget() const { return intake_.LastTarget(); }

 private:
  SmoothSettings settings_;
  SectionQueue queue_;
  Intake intake_;
  LookAhead lookAhead_;
  Stepper stepper_;
  Window window_;
};

}  // namespace korvath::smooth
