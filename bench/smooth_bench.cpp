// Queuing moves on the smooth planner: Add over the random program, whose corners are sharp and
// far apart, and over a circle of short chords, where every Add walks back over the sections
// within a stopping distance.

#include <cmath>
#include <cstddef>
#include <vector>

#include "bench/bench_support.h"
#include "bench/random_program.h"
#include <korvath/smooth/smooth_planner.h>

namespace korvath::bench {
namespace {

MoveRequest RequestTo(const AxisPosition& target) {
  MoveRequest request;
  request.target = target;
  request.feedrate = kProgramLimits.feedrate;
  request.accel = kProgramLimits.accel;
  request.jerk = kProgramLimits.jerk;
  return request;
}

std::vector<AxisPosition> Chords(std::size_t count, double radius, double step) {
  std::vector<AxisPosition> targets;
  for (std::size_t k = 1; k <= count; ++k) {
    const double angle = step * static_cast<double>(k);
    targets.push_back(AxisPosition{{radius * std::cos(angle) - radius, radius * std::sin(angle)}});
  }
  return targets;
}

// One Add per iteration; the planner is reset (untimed) after the last target.
void SmoothAdd(benchmark::State& state, const std::vector<AxisPosition>& targets) {
  SmoothPlanner planner;
  std::size_t k = 0;
  for (auto _ : state) {
    planner.Add(RequestTo(targets[k]));
    if (++k == targets.size()) {
      state.PauseTiming();
      planner.Reset(AxisPosition{});
      k = 0;
      state.ResumeTiming();
    }
  }
  state.counters["per_move"] = PerItem(static_cast<double>(state.iterations()));
}

void SmoothAddRandomProgram(benchmark::State& state) { SmoothAdd(state, RandomProgram(100 * kProgramMoves)); }
BENCHMARK(SmoothAddRandomProgram);

// Chords of 1 unit on a circle of radius 100: the limits' stopping distance spans about 180 of them.
void SmoothAddChords(benchmark::State& state) { SmoothAdd(state, Chords(100 * kProgramMoves, 100.0, 0.01)); }
BENCHMARK(SmoothAddChords);

}  // namespace
}  // namespace korvath::bench
