#pragma once

// The caps of a piece: pure functions of the piece and the limits of the moves either side of it.
// A section runs at a speed cap and changes its speed within the acceleration and jerk left at
// that cap, so that speed, acceleration and jerk along the path stay within the moves' limits.

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>
#include <korvath/smooth/internal/path/pieces.h>

namespace korvath::smooth {

struct Limits {
  double cap = 0.0;    // speed
  double accel = 0.0;  // left for speed changes at the cap
  double jerk = 0.0;
};

// Of a move's own limits, and of a move's limits against the one before it.
struct MoveLimits {
  double feedrate = 0.0, accel = 0.0, jerk = 0.0;
};
MoveLimits LowerOf(const MoveLimits& a, const MoveLimits& b);
inline MoveLimits MoveLimitsOf(const MoveRequest& request) { return {request.feedrate, request.accel, request.jerk}; }

// Pairs whose limits lie within this factor of each other run as one section, at the lower: the
// corners of rounded chords differ by that much.
inline constexpr double kJoinedLimits = 1.25;

// A line of `pathLength` in X, Y, Z and `auxLength` of the further axes: with the further axes
// moving further, the path's limits shrink so that theirs hold too.
Limits LineLimits(const MoveLimits& move, double pathLength, double auxLength);

// How long a section may grow by taking further moves or pairs: a few stopping distances, so that
// a long run of short moves still becomes sections that a streaming caller can keep ahead of.
double MergeLimit(const Limits& limits);

// A corner's clothoid pair between two moves; an accel or jerk not above 0 where it cannot run.
Limits TurnLimits(const TurnPiece& pair, const MoveLimits& moves);

// The highest speed at which a curve of these bounds on |P''| and |P'''| keeps the limits.
double CurveTop(double curvature, double third, const MoveLimits& moves);
// The cap, and the limits left for speed changes, of a stretch of a curve with those bounds: the
// highest cap, or a lower one under which `run` units are run from rest to rest sooner.
Limits CurveLimits(double curvature, double third, const MoveLimits& moves, double run);

// Two pairs' limits close enough to run as one section, and the lower of them.
bool NearLimits(const Limits& a, const Limits& b);
Limits LowerOf(const Limits& a, const Limits& b);

}  // namespace korvath::smooth
