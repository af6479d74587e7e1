#pragma once

// A move as a caller asks a planner for it, and the one check every request goes through.

#include <cstddef>
#include <optional>
#include <string>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_path.h>

namespace korvath {

// How the corner at the end of a move, towards the move queued after it, is run.
enum class CornerMode : int {
  Blend,      // as the planner blends corners
  ExactStop,  // the path comes to rest at the programmed point
};

struct MoveRequest {
  AxisPosition target;    // from where the move queued before it ends
  double feedrate = 0.0;  // units/s, the highest path speed
  double accel = 0.0;     // units/s²
  double jerk = 0.0;      // units/s³
  CornerMode endCorner = CornerMode::Blend;
  std::size_t sourceLine = 0;  // the program line it came from; 0 when there is none
  // How far the path may leave the programmed corner at the end of this move; unset, the
  // planner's own setting. A planner that blends by a set length instead ignores it.
  std::optional<double> tolerance;
  MovePath path;  // a line unless set; only a planner that TakesCurves() runs another shape
};

// What became of a request. Everything from NonFiniteTarget on is a refusal: nothing was queued.
enum class MoveCheck : int {
  Queued,
  ZeroLength,         // the target is where the last move ends: nothing to run, not an error
  NonFiniteTarget,    // an axis of the target is infinite or not a number
  DistanceOverflows,  // the distance from the last target is too large to compute
  BadFeedrate,        // not a finite number above 0
  BadAccel,
  BadJerk,
  BadDwell,      // a dwell that is not a finite number of seconds, 0 or more
  BadTolerance,  // a path tolerance that is not a finite number above 0
  BadShape,      // an arc or curve whose geometry cannot be run (no radius, no sweep, ends apart)
  ShapeNotTaken,  // an arc or curve given to a planner that runs straight lines only
};

inline bool Accepted(MoveCheck check) { return check == MoveCheck::Queued || check == MoveCheck::ZeroLength; }

// A check's verdict with what it found: the axis and value at fault.
struct MoveVerdict {
  MoveCheck check = MoveCheck::Queued;
  std::size_t axis = 0;  // for NonFiniteTarget
  double value = 0.0;    // the value at fault

  bool accepted() const { return Accepted(check); }
};

// Checks a request that starts at `from`. The planners call it on every request, so a caller
// never needs to; ZeroLength is reported for a target at `from` on all nine axes.
MoveVerdict CheckMove(const MoveRequest& request, const AxisPosition& from);
MoveVerdict CheckDwell(double seconds);

// The reason as a person reads it, without the move's name: "the feedrate must be a finite number
// greater than 0 (it is -1)". Empty for an accepted verdict.
std::string DescribeVerdict(const MoveVerdict& verdict);

}  // namespace korvath
