#pragma once

// A program's time by the junction-deviation rule of open CNC firmware, as a yardstick for the
// planners: constant-acceleration (trapezoid) speed profiles on straight segments, each junction
// as fast as a circle of deviation δ through it allows at the acceleration limit, each move at
// most at its feedrate. It keeps no jerk limit, so a jerk-limited planner takes longer.
//
// The rule: junction speed² = A·δ·sin(θ/2) / (1 − sin(θ/2)), θ the angle between the reversed
// incoming and the outgoing direction (π straight on, 0 a reversal). Arcs run as chords of sagitta
// δ, which makes the rule's speed on an arc about sqrt(A·R): its centripetal acceleration is A.
//
// Further axes: a move's length is the larger of its X, Y, Z length and its further axes' length,
// as the G-code reader measures an inverse-time move, and its feedrate is along that length; the
// angle at a junction is taken between the nine-axis displacements (millimetres and degrees as one
// space), as firmware that plans over all its axes does.
//
// A machine's own limits, when given, lower each segment's feedrate and acceleration by the
// slowest-axis rule along its direction, and a junction's acceleration by the same rule along the
// direction the corner accelerates in, the outgoing minus the incoming direction.

#include <cstddef>
#include <optional>
#include <vector>

#include <korvath/motion/axes.h>
#include <korvath/motion/machine_limits.h>
#include <korvath/program/gcode/program_motion.h>

namespace korvath {

struct YardstickSettings {
  double accel = 400.0;      // units/s²
  double feedrate = 200.0;   // units/s: the highest speed; caps every move's own, and rapids run at it
  double tolerance = 0.01;   // units: the junction deviation δ, and the arcs' chord sagitta
  std::optional<MachineLimits> machine;  // absent: the feedrate and acceleration alone bound every move
};

struct YardstickTimes {
  double time = 0.0;       // s, the estimate, dwells included
  double idealTime = 0.0;  // s, Σ length / feedrate and the dwells: every move at its feedrate throughout
  std::size_t segments = 0;  // straight segments timed, arcs' chords included
  std::size_t rests = 0;     // places the motion comes to rest: start, stops, dwells, exact stops, end
};

// The highest speed through a junction between unit directions `in` and `out` (nine axes), before
// the feedrates cap it; infinite straight on.
double JunctionSpeed(const AxisValues& in, const AxisValues& out, double accel, double deviation);

// The acceleration a junction between unit directions `in` and `out` may use: `settings.accel`,
// lowered by the machine's axes along out − in.
double CornerAccel(const YardstickSettings& settings, const AxisValues& in, const AxisValues& out);

// s to run `length` from speed v0 to v1 at most at vmax with acceleration ±accel, constant
// acceleration on each ramp. The speeds must be reachable from each other over the length.
double TrapezoidTime(double length, double v0, double v1, double vmax, double accel);

// Fed a program's motions in order (or targets), gives its time. Memory grows with the longest
// stretch between two rests, not with the program.
class JunctionEstimate {
 public:
  explicit JunctionEstimate(const YardstickSettings& settings);

  // Starts at the origin, at rest.
  void Add(const ProgramMotion& motion);
  // A straight move to `target` at the feedrate limit, blended into the next: a moves file's line.
  void AddTarget(const AxisPosition& target);

  // Comes to rest at the end and gives the times; the estimate is spent afterwards.
  YardstickTimes Finish();

  // With a machine: the first point run (an end, or a chord's end on an arc) outside its travel,
  // and the program line or the target's number (from 1) it belongs to; 0 for the start.
  const TravelVerdict& Travel() const { return travel_; }
  std::size_t TravelPlace() const { return travelPlace_; }

 private:
  struct Segment {
    double length = 0.0;
    double feedrate = 0.0;
    double accel = 0.0;
    double entryLimit = 0.0;  // the junction at its start, before the passes
  };

  void AddSegment(const AxisPosition& from, const AxisPosition& to, double feedrate);
  void LowerByAxes(const AxisPosition& from, const AxisPosition& to, Segment& segment) const;
  void CheckTravelAt(const AxisPosition& point);
  void Rest();  // times the open stretch, which ends at rest

  YardstickSettings settings_;
  YardstickTimes times_;
  AxisPosition position_;
  std::vector<Segment> stretch_;
  AxisValues lastDirection_{};  // of the last segment of the open stretch
  std::vector<double> speeds_;  // the junctions' speeds of a stretch, reused
  std::size_t place_ = 0;       // the line or target being added
  std::size_t targets_ = 0;
  TravelVerdict travel_;
  std::size_t travelPlace_ = 0;
};

}  // namespace korvath
