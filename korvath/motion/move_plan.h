#pragma once

// A planner's settled plan of one move: what was asked for, apart from what was planned. Handed to
// a caller when the move produces its first sample; a move that has produced a sample is never
// planned again, so the plan is final and nobody writes it back.

#include <cstddef>
#include <cstdint>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>

namespace korvath {

struct MovePlan {
  std::uint64_t move = 0;  // as MotionSample::move
  MoveRequest request;     // as it was queued; its target is the programmed corner point

  // The line in X, Y, Z as programmed, and the further axes' motion.
  double length = 0.0;     // of the X, Y, Z motion as programmed, before corners shortened it
  Vector3 direction;       // where it leaves its start, unit length; zero when only further axes move
  Vector3 endDirection;    // where it reaches its target
  double auxLength = 0.0;  // of the further axes' motion

  // The timing.
  double startTime = 0.0;   // s: when the move's clock started, within its first cycle
  double duration = 0.0;    // s, as planned
  double speedCap = 0.0;    // the highest path speed planned: the feedrate, unless re-timing raised it
  double startSpeed = 0.0;  // path speeds planned where the move's own stretch starts and ends
  double endSpeed = 0.0;
  double blendInTime = 0.0;   // s on the move's clock in the corner before it
  double lineTime = 0.0;      // s on its own stretch between the corners
  bool synchronised = false;  // re-timed to its further axes: the path may exceed the feedrate

  // The corner at the end, towards the next move; blended when blendOutTime > 0.
  double blendOutTime = 0.0;      // s on this move's clock; the next move takes as long again
  double blendLength = 0.0;       // before and after the corner point
  double cornerSpeed = 0.0;       // through the blend
  double cornerSpeedLimit = 0.0;  // what the corner's angle and limits allow, before neighbours lowered it
  Vector3 cornerApproach;         // corner point − where the blend leaves this move
  Vector3 cornerDeparture;        // where the blend joins the next move − corner point
  double cornerDeviation = 0.0;   // closest distance of the planned path to the corner point

  bool blended() const { return blendOutTime > 0.0; }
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
