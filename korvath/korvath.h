#pragma once

// The planner in one include: positions and vectors, the speed profile, one move, corner blending
// and the queue that steps it all (link korvath::planner). The layers above have their own
// headers: <korvath/tour/tour.h> (korvath::tour), <korvath/program/...> (korvath::program) and
// <korvath/analysis/motion_report.h> (korvath::analysis).

#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/profile/velocity_profile.h>
#include <korvath/planner/moves/way_point.h>
#include <korvath/planner/blending/blend_moves.h>
#include <korvath/planner/queue/move_queue.h>
#include <korvath/planner/queue/trajectory_planner.h>
