#pragma once

// Corner blending: the path leaves the previous move a blend length before the corner and joins
// the new one the same length after it, along a smooth curve passed at a computed corner speed.

#include <korvath/planner/moves/way_point.h>

namespace korvath {

// Share of the acceleration limit granted to the centripetal acceleration of a corner.
inline constexpr double kCornerAccelShare = 0.8;

// Shortest blend length used for the corner speed, so that a blend length of 0 still yields one.
inline constexpr double kMinCornerSpeedLength = 0.001;

// A corner speed that the re-planned profiles miss by no more than this is kept.
inline constexpr double kCornerSpeedTolerance = 0.001;

// Blends the corner between the last queued move and the new move, both changed in place. False
// when the corner cannot be blended (a move without an X, Y, Z line, or synchronised), and then
// neither move is touched.
bool BlendMoves(WayPoint& previous, WayPoint& next, double blendLength);

// Sets the corner between `move` and `next` to `speed`, re-times its blend and re-plans both moves;
// a corner without a blend is left as it is. Used when a corner's speed is lowered after blending.
void ReplanForEndSpeed(WayPoint& move, WayPoint& next, double speed);

// Highest speed at which a corner of angle theta (π straight on) may be passed over a blend of
// length x, under the previous move's acceleration and jerk limits.
double BlendCornerSpeed(double theta, double x, const WayPoint& previous);

}  // namespace korvath
