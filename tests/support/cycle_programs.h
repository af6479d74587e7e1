#pragma once

// Programs that make runs of cycles stop (phases, blends, the ends of moves, further axes, exact
// stops, moves shorter than a cycle), the ways of feeding them, and the bitwise comparison of two
// samples, for the tests that hold runs to single cycles.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <korvath/motion/motion_sample.h>
#include <korvath/motion/move_request.h>

#include "planner/same_record.h"
#include "support/planner_defaults.h"

namespace korvath::testing {

inline constexpr double kBlendLength = 10.0;

struct Entry {
  AxisPosition target;
  bool exactStop = false;  // the corner at its end
};

// Targets on three axes, from the generator's raw bits so that the program is the same everywhere.
inline std::vector<Entry> RandomLines(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  const auto coordinate = [&generator] {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53 * 100.0;
  };
  std::vector<Entry> program(count);
  for (Entry& entry : program) entry.target = At(coordinate(), coordinate(), coordinate());
  return program;
}

struct Program {
  const char* name;
  std::vector<Entry> entries;
  bool furtherAxes = false;  // moves with further axes run their cycles one at a time
};

// What a run has to stop for: phases, blends, the ends of moves, further axes that move (a move's
// own, or the last cycle's of the move before), exact stops, moves shorter than a cycle, a line
// along one axis (the others at rest in every cycle) and a reversal.
inline std::vector<Program> Programs() {
  return {
      {"random lines, blended", RandomLines(16, 7)},
      {"along X, back, and along Y", {{At(80)}, {At(20)}, {At(20, 60)}, {At(20, 60, 30)}, {At(0, 0, 0)}}},
      {"further axes between lines",
       {{At(30, 10)},
        {At(30, 10, 0, 45)},
        {At(60, 20, 5, 45, 10)},
        {At(90, 20)},
        {At(90, 60, 0, 90)},
        {At(40, 60)},
        {At(0, 0)}},
       true},
      {"exact stops", {{At(50, 0), true}, {At(50, 50)}, {At(0, 50), true}, {At(0, 0), true}, {At(25, 25)}}},
      {"moves shorter than a cycle",
       {{At(10)}, {At(10.0001)}, {At(10.0001, 0.00005)}, {At(20, 5)}, {At(20.00002, 5)}, {At(30, 30, 3)}}},
  };
}

// Every sample value, bit for bit; an empty text when they agree.
inline std::string SampleDifference(const MotionSample& run, const MotionSample& single) {
  if (!SameBits(run.time, single.time)) return "time";
  if (!SameBits(run.position, single.position)) return "position";
  if (!SameBits(run.velocity, single.velocity)) return "velocity";
  if (!SameBits(run.accel, single.accel)) return "accel";
  if (!SameBits(run.pathSpeed, single.pathSpeed)) return "path speed";
  if (!SameBits(run.pathAccel, single.pathAccel)) return "path accel";
  if (run.move != single.move) return "move";
  return {};
}

// How moves reach the planner: all before the first cycle, or one more every `every` samples.
struct Feeding {
  const char* name;
  std::size_t every;  // 0: all at once
};
inline constexpr Feeding kFeedings[] = {{"all at once", 0}, {"one every 37 samples", 37}, {"one every sample", 1}};

inline MoveRequest RequestFor(const Entry& entry) {
  MoveRequest request;
  request.target = entry.target;
  request.feedrate = kFeed;
  request.accel = kAccel;
  request.jerk = kJerk;
  request.endCorner = entry.exactStop ? CornerMode::ExactStop : CornerMode::Blend;
  return request;
}

}  // namespace korvath::testing
