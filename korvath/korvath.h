#pragma once

// The planners in one include: the motion interface that every planner implements and every
// caller uses (link korvath::motion), the blending planner with its records, from positions and
// the speed profile to the queue that steps it all (link korvath::planner), and the face of the
// limit-keeping planner (link korvath::smooth) where it is installed. The layers above
// have their own headers: <korvath/tour/tour.h> (korvath::tour), <korvath/program/...>
// (korvath::program), <korvath/analysis/motion_report.h> (korvath::analysis) and
// <korvath/fit/curve_fit_source.h> (korvath::fit).

#include <korvath/motion/axes.h>
#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/motion/move_source.h>
#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/profile/velocity_profile.h>
#include <korvath/planner/moves/way_point.h>
#include <korvath/planner/blending/blend_moves.h>
#include <korvath/planner/queue/move_queue.h>
#include <korvath/planner/queue/trajectory_planner.h>
#include <korvath/planner/blend_planner.h>
// An install of the planner component alone leaves the limit-keeping planner out.
#if __has_include(<korvath/smooth/smooth_planner.h>)
#include <korvath/smooth/smooth_planner.h>
#endif
