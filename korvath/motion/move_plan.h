#pragma once

// A planner's settled plan of one move: what was asked for, apart from what was planned. Handed to
// a caller when the move produces its first sample; a move that has produced a sample is never
// planned again, so the plan is final and nobody writes it back.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>

namespace korvath {

// How the path gets round the corner at a move's end, towards the next move.
enum class CornerKind : int {
  Blend,  // leaves the line before the corner point and joins the next one after it along a blend
  Turn,   // along a pair of clothoids, within a tolerance of the corner point
  Join,   // along a curve that joins two pieces whose heading or curvature jump
  Stop,   // comes to rest at the corner point
};

struct MoveCorner {
  CornerKind kind = CornerKind::Stop;
  double time = 0.0;        // s on this move's clock from where it leaves its own stretch to its end
  double reach = 0.0;       // units of the programmed path the corner takes before the corner point
  double speed = 0.0;       // path speed through the corner
  double speedLimit = 0.0;  // what the corner's shape and limits allow, before neighbours lowered it
  Vector3 approach;         // corner point − where the corner leaves this move
  Vector3 departure;        // where it joins the next move − corner point
  double deviation = 0.0;   // closest distance of the planned path to the corner point

  bool rounded() const { return kind != CornerKind::Stop; }
};

struct MovePlan {
  std::uint64_t move = 0;  // as MotionSample::move
  MoveRequest request;     // as it was queued; its target is the programmed corner point

  // The motion as programmed.
  double length = 0.0;     // of the X, Y, Z motion, before corners shortened it
  Vector3 direction;       // where it leaves its start, unit length; zero when only further axes move
  Vector3 endDirection;    // where it reaches its target
  double auxLength = 0.0;  // of the further axes' motion

  // As planned.
  double startTime = 0.0;   // s: when the move's clock started, within its first cycle
  double duration = 0.0;    // s
  double speedCap = 0.0;    // the highest path speed planned: the feedrate, unless re-timing raised it
  double startSpeed = 0.0;  // path speeds planned where the move's own stretch starts and ends
  double endSpeed = 0.0;
  double entryTime = 0.0;     // s on the move's clock in the corner before it
  double lineTime = 0.0;      // s on its own stretch between the corners
  bool synchronised = false;  // re-timed to its further axes: the path may exceed the feedrate

  // None where the path runs on into the next move without a corner (or there is none yet).
  std::optional<MoveCorner> corner;

  // Leaves its line before the corner point rather than stopping at it.
  bool rounded() const { return corner && corner->rounded(); }
};

// A move's place in the planned time line, found without sampling.
struct MoveTiming {
  std::uint64_t move = 0;  // as MotionSample::move
  std::size_t sourceLine = 0;
  double start = 0.0;     // s
  double duration = 0.0;  // s, as planned
  double dwell = 0.0;     // s held at the move's target before the next move starts
};

}  // namespace korvath
