#pragma once

// How far a run's samples stray from the programmed path: the distance of each sample's X, Y, Z
// from the lines and true arcs (helices included) that the program states, not from the chords
// the planner runs. Streaming: the motions are added in program order as the samples need them,
// and a cursor follows the samples along the path, so each sample costs a bounded search of the
// motions around it and memory stays flat however long the program is.

#include <cstddef>
#include <cstdint>
#include <deque>

#include <korvath/motion/axes.h>
#include <korvath/motion/motion_sample.h>
#include <korvath/program/gcode/program_motion.h>

namespace korvath {

// How far around the cursor a sample is looked for. Ahead, the search covers at least `ahead`
// motions and every motion that starts within `reach` units of path after the cursor's motion, so
// that short motions passed within one cycle are not missed; `maxAhead` bounds it for runs of
// motions of no length.
struct PathSearch {
  std::size_t behind = 4;
  std::size_t ahead = 8;
  double reach = 20.0;  // units: 100 cycles at 200 units/s
  std::size_t maxAhead = 4096;
};

// The largest distance seen and the sample that had it.
struct PathDeviationPeak {
  double distance = 0.0;  // units
  double time = 0.0;      // s
  std::uint64_t move = 0;
  std::size_t sourceLine = 0;
  Vector3 point;
};

// Distance of `point` from one motion's X, Y, Z path: a line, an arc or helix, or the point where
// a dwell or stop holds.
double DistanceFromMotion(const ProgramMotion& motion, const Vector3& point);

class PathDeviation {
 public:
  explicit PathDeviation(const PathSearch& search = {});

  // The next programmed motion, in program order.
  void Add(const ProgramMotion& motion);
  // The motions added reach too little past the cursor for the next sample: add more while there
  // are more.
  bool WantsMotions() const;

  // Distance of `point` from the path near the cursor; the cursor moves on to the closest motion
  // when that lies ahead. Points must come in path order. Infinite before any motion was added.
  // With `runningLine` (the program line the point's move came from), the cursor goes no further
  // than the first motion after that line: a path that passes near itself later, a row of a raster
  // beside the next, cannot pull the cursor away from the motion that is running.
  double Distance(const Vector3& point, std::size_t runningLine = 0);
  // The same for a sample's X, Y, Z and its source line, keeping the largest.
  void Measure(const MotionSample& sample);

  const PathDeviationPeak& Largest() const { return largest_; }
  std::size_t Samples() const { return samples_; }

 private:
  struct Entry {
    ProgramMotion motion;
    double from = 0.0;  // length of path before it, since the first motion added
    double to = 0.0;    // and to its end
  };

  PathSearch search_;
  std::deque<Entry> motions_;  // from `behind` motions before the cursor on
  std::size_t cursor_ = 0;     // into motions_
  double added_ = 0.0;         // length of path added
  PathDeviationPeak largest_;
  std::size_t samples_ = 0;
};

}  // namespace korvath
