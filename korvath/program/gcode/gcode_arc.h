#pragma once

// An arc's geometry from what a G2 or G3 line gives: its centre (from I J K or from R), radii,
// angles and sweep, and the chords that run it within a tolerance.

#include <cstddef>
#include <string>

#include <korvath/program/gcode/program_motion.h>

namespace korvath {

// Share of the radius by which a large arc's end may lie off its circle.
inline constexpr double kRelativeRadiusTolerance = 1e-4;

// More chords than this for one arc is refused: the tolerance is surely far too fine for it.
inline constexpr double kMaxChordsPerArc = 1e8;

struct ArcInputs {
  GcodePlane plane = GcodePlane::XY;
  AxisPosition start, end;  // mm and degrees
  bool clockwise = false;   // G2
  bool byRadius = false;    // R given: `radius` holds it, negative for the larger arc
  double radius = 0.0;
  double centreFirst = 0.0, centreSecond = 0.0;  // when the centre is given
  std::size_t turns = 1;                         // P: 2 adds one full turn
  // How far the end may lie off the start's circle: this, or a share of the radius for large arcs.
  double radiusTolerance = 0.001;
  double chordTolerance = 0.001;  // the chords' largest sagitta
};

// Fills `arc`; empty on success, else why the arc cannot be made, as a sentence without the place.
std::string BuildArc(const ArcInputs& inputs, ProgramArc& arc);

// Chords for a sweep at a radius so that none departs from the arc by more than `tolerance`; a
// chord spans at most a quarter turn.
double ChordsFor(double sweep, double radius, double tolerance);

}  // namespace korvath
