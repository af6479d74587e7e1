#pragma once

// The settled plan of the front move, for the caller at its first sample: its times and speeds
// as the sections queued, and the one left last, give them, and the corner it ends in.

#include <korvath/motion/motion_sample.h>
#include <korvath/motion/move_plan.h>
#include <korvath/smooth/internal/queue.h>
#include <korvath/smooth/internal/run/stepper.h>

namespace korvath::smooth {

MovePlan PlanOfFront(const SectionQueue& queue, const Stepper& stepper, const MotionSample& sample, double cycleTime);

}  // namespace korvath::smooth
