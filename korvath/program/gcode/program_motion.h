#pragma once

// The programmed path as the program states it, one record per motion: lines, true arcs, dwells
// and stops, in millimetres and degrees. The planner runs arcs as chords; this is what they
// approximate, for drawing under the planned path and for checking the chords.

#include <cstddef>
#include <optional>

#include <korvath/motion/axes.h>

namespace korvath {

enum class GcodePlane { XY, ZX, YZ };  // G17, G18, G19

// Axis indices of a plane: its first and second axes, and the axis normal to it.
struct PlaneAxes {
  std::size_t first = 0, second = 1, normal = 2;
};
PlaneAxes AxesOf(GcodePlane plane);  // XY: X Y Z; ZX: Z X Y; YZ: Y Z X

struct ProgramArc {
  GcodePlane plane = GcodePlane::XY;
  double centreFirst = 0.0, centreSecond = 0.0;  // the centre in the plane's axes
  double startRadius = 0.0, endRadius = 0.0;     // within the program's rounding of each other
  double startAngle = 0.0;  // rad, of the start about the centre, from the first axis towards the second
  // rad, whole turns included: positive turns from the first axis towards the second, which is
  // counterclockwise (G3) seen from the positive end of the normal axis; negative for G2.
  double sweep = 0.0;
  std::size_t chords = 0;  // straight moves that run it within the arc tolerance
};

enum class MotionKind {
  Rapid,  // G0
  Feed,   // G1
  Arc,    // G2, G3
  Dwell,  // G4: hold the position
  Stop,   // M0, M1, M60: come to a stop, then go on
};

struct ProgramMotion {
  MotionKind kind = MotionKind::Feed;
  AxisPosition start;
  AxisPosition end;
  ProgramArc arc;          // for MotionKind::Arc
  double feedrate = 0.0;   // mm/s, or degrees/s for a move of rotary axes only
  double dwell = 0.0;      // s, for MotionKind::Dwell
  bool exactStop = false;  // the corner after it is a stop (G61)
  // mm the path may leave the programmed corner by, from G64 P; empty: the run's own blending. The
  // planner here blends by its fixed CV and does not read it.
  std::optional<double> pathTolerance;
  std::size_t line = 0;  // in the program, from 1
};

// The point `fraction` (0 to 1) along an arc motion: on the arc in its plane, with the radius going
// evenly from its start to its end value, every other axis evenly from start to end (a helix).
// A fraction of 1 gives the programmed end exactly.
AxisPosition PointOnArc(const ProgramMotion& motion, double fraction);

}  // namespace korvath
