#pragma once

// The workloads that the benchmarks and the allocation test share: the test bench's default tour
// and a random part program of straight 3-axis moves. Both sides include this file so that they
// measure the very same motion.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/queue/trajectory_planner.h>
#include <korvath/motion/defaults.h>
#include <korvath/tour/tour.h>

namespace korvath::bench {

inline constexpr std::uint64_t kProgramSeed = 20240601;
inline constexpr double kProgramBox = 100.0;  // targets lie in [0, 100)³, the further axes stay 0
inline constexpr std::size_t kProgramMoves = 1000;

// The limits and blend length of the random program, which are also the test bench's defaults.
inline constexpr MotionLimits kProgramLimits{200.0, 400.0, 1000.0};
inline constexpr double kProgramBlendLength = kDefaultBlendLength;

// `moves` targets, uniform in the box. The doubles are built from the generator's raw 53 high bits
// rather than through std::uniform_real_distribution, whose results differ between standard
// libraries: the program is the same on every platform.
inline std::vector<AxisPosition> RandomProgram(std::size_t moves, std::uint64_t seed = kProgramSeed) {
  std::mt19937_64 generator(seed);
  const auto coordinate = [&generator] {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53 * kProgramBox;
  };
  std::vector<AxisPosition> targets(moves);
  for (AxisPosition& target : targets) {
    target[0] = coordinate();
    target[1] = coordinate();
    target[2] = coordinate();
  }
  return targets;
}

// The dialog's default square tour: (100, 0), (100, 100), (0, 100) and back to the origin.
inline std::vector<AxisPosition> DefaultTour() { return ClosedTourTargets(kDefaultWaypoints); }

// Resets the planner at the origin and sets it up as the tour does: 1 ms cycle, blending at CV.
inline void PreparePlanner(TrajectoryPlanner& planner, bool blending = true,
                           const MotionLimits& limits = kProgramLimits) {
  planner.Reset(AxisPosition{}, limits.jerk);
  planner.cycleTime = kCycleTime;
  planner.blendLength = kProgramBlendLength;
  planner.blendingEnabled = blending;
}

// PreparePlanner, then every target queued with the limits' feedrate and acceleration.
inline void QueueProgram(TrajectoryPlanner& planner, const std::vector<AxisPosition>& targets,
                         bool blending = true, const MotionLimits& limits = kProgramLimits) {
  PreparePlanner(planner, blending, limits);
  for (const AxisPosition& target : targets) planner.AddMove(target, limits.feedrate, limits.accel);
}

}  // namespace korvath::bench
