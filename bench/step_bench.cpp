// The control cycle: TrajectoryPlanner::Step over a queued workload, its distribution cycle by
// cycle, the floor of what any cycle must compute, and the fixed yardstick of the old floor.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bench/bench_support.h"
#include "bench/random_program.h"
#include <korvath/motion/internal/cycle_motion.h>
#include <korvath/planner/profile/velocity_profile.h>

namespace korvath::bench {
namespace {

enum class Workload { kDefaultTour, kRandomProgram };

std::vector<AxisPosition> Targets(Workload workload) {
  return workload == Workload::kDefaultTour ? DefaultTour() : RandomProgram(kProgramMoves);
}

// Queues the workload and settles every pending re-plan, as the tour does before it samples.
void QueueForStepping(TrajectoryPlanner& planner, const std::vector<AxisPosition>& targets) {
  QueueProgram(planner, targets);
  benchmark::DoNotOptimize(planner.GetTotalTime());
}

// Mean cost of a cycle: the timed region is nothing but Step calls until the queue runs empty.
void StepMean(benchmark::State& state, Workload workload) {
  const std::vector<AxisPosition> targets = Targets(workload);
  TrajectoryPlanner planner;
  double samples = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    QueueForStepping(planner, targets);
    state.ResumeTiming();
    while (planner.Step()) {
      benchmark::DoNotOptimize(planner.currentPosition);
      samples += 1.0;
    }
  }
  state.counters["samples_per_run"] = samples / static_cast<double>(state.iterations());
  state.counters["per_sample"] = PerItem(samples);
}
BENCHMARK_CAPTURE(StepMean, tour, Workload::kDefaultTour)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StepMean, program, Workload::kRandomProgram)->Unit(benchmark::kMillisecond);

// The same cycles a run at a time, as BlendPlanner steps them: StepRun into a buffer of 32
// samples, Step where no run can go on.
void StepRunMean(benchmark::State& state, Workload workload) {
  const std::vector<AxisPosition> targets = Targets(workload);
  TrajectoryPlanner planner;
  std::vector<MotionSample> run(32);
  std::vector<double> clocks(run.size());
  double samples = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    QueueForStepping(planner, targets);
    state.ResumeTiming();
    for (;;) {
      const std::size_t made = planner.StepRun(run.data(), clocks.data(), run.size());
      if (made == 0 && !planner.Step()) break;
      benchmark::DoNotOptimize(planner.currentPosition);
      samples += static_cast<double>(made == 0 ? 1 : made);
    }
  }
  state.counters["samples_per_run"] = samples / static_cast<double>(state.iterations());
  state.counters["per_sample"] = PerItem(samples);
}
BENCHMARK_CAPTURE(StepRunMean, tour, Workload::kDefaultTour)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StepRunMean, program, Workload::kRandomProgram)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::nano>(to - from).count();
}

// Value at quantile q of the sorted values, by the nearest lower rank.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1));
  return sorted[rank];
}

// What reading the clock twice costs; every timed cycle below includes it once.
double ClockOverhead() {
  std::vector<double> readings(10000);
  for (double& reading : readings) {
    const Clock::time_point from = Clock::now();
    const Clock::time_point to = Clock::now();
    reading = Nanoseconds(from, to);
  }
  std::sort(readings.begin(), readings.end());
  return Quantile(readings, 0.5);
}

// Each Step timed on its own, every cycle of every run kept, so the worst cycles are seen and not
// averaged away. A cycle in which a move ends (hand-over and drop of the front) is also kept apart.
// The final Step, which empties the queue and releases its storage, counts as a cycle too.
void StepCycles(benchmark::State& state, Workload workload) {
  const std::vector<AxisPosition> targets = Targets(workload);
  TrajectoryPlanner planner;
  QueueForStepping(planner, targets);
  const double cycles = std::ceil(planner.GetTotalTime() / planner.cycleTime) + 2.0;
  const auto runs = static_cast<std::size_t>(state.max_iterations);

  // Sized before timing starts so that recording allocates nothing inside the measured loop.
  std::vector<double> all;
  all.reserve(static_cast<std::size_t>(cycles) * runs);
  std::vector<double> boundaries;
  boundaries.reserve((targets.size() + 1) * runs);

  for (auto _ : state) {
    state.PauseTiming();
    QueueForStepping(planner, targets);
    state.ResumeTiming();
    bool produced = true;
    while (produced) {
      const std::size_t queued = planner.moves.size();
      const Clock::time_point from = Clock::now();
      produced = planner.Step();
      const Clock::time_point to = Clock::now();
      const double ns = Nanoseconds(from, to);
      all.push_back(ns);
      if (planner.moves.size() != queued) boundaries.push_back(ns);
    }
  }

  std::sort(all.begin(), all.end());
  std::sort(boundaries.begin(), boundaries.end());
  state.counters["median_ns"] = Quantile(all, 0.5);
  state.counters["p99.9_ns"] = Quantile(all, 0.999);
  state.counters["max_ns"] = all.empty() ? 0.0 : all.back();
  state.counters["end_of_move_median_ns"] = Quantile(boundaries, 0.5);
  state.counters["end_of_move_max_ns"] = boundaries.empty() ? 0.0 : boundaries.back();
  state.counters["clock_pair_ns"] = ClockOverhead();
  state.counters["cycles"] = static_cast<double>(all.size());
}
BENCHMARK_CAPTURE(StepCycles, tour, Workload::kDefaultTour)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StepCycles, program, Workload::kRandomProgram)->Iterations(5)->Unit(benchmark::kMillisecond);

// The yardstick: the floor kernel as it stood before the difference quotients went two at a time,
// kept unchanged so that the whole-program figure is compared with a fixed amount of work however
// fast the real floor becomes. One quintic of distance over time, the point on the line, and the
// velocity and acceleration difference quotients of all nine axes, one division at a time.
struct YardstickCycle {
  ProfilePhase phase;  // a ramp of a real planned profile
  double distance = 0.0;
  Vector3 start;
  Vector3 delta;
  double step = 0.001;
  double tau = 0.0;
  AxisPosition last;
  AxisValues velocity{};
  AxisValues accel{};
};

// Kept out of line so that, like Step, it is a call, and so that callgrind can count it alone.
[[gnu::noinline]] AxisPosition YardstickStep(YardstickCycle& c) {
  c.tau += c.step;
  if (c.tau > c.phase.duration) c.tau -= c.phase.duration;  // stay inside the phase
  const double t = c.tau;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double t4 = t3 * t;
  const double t5 = t4 * t;
  const ProfilePhase& p = c.phase;
  const double s = p.c5 * t5 + p.c4 * t4 + p.c3 * t3 + p.c2 * t2 + p.c1 * t + p.c0;
  const double share = s / c.distance;
  AxisPosition q;
  q[0] = c.start.x + share * c.delta.x;
  q[1] = c.start.y + share * c.delta.y;
  q[2] = c.start.z + share * c.delta.z;
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    const double v = (q[i] - c.last[i]) / c.step;
    c.accel[i] = (v - c.velocity[i]) / c.step;
    c.velocity[i] = v;
  }
  c.last = q;
  return q;
}

// A ramp of the program's limits over 100 units, the phase both floors evaluate.
ProfilePhase FloorPhase() {
  VelocityProfile profile;
  profile.distance = 100.0;
  profile.maxSpeed = kProgramLimits.feedrate;
  profile.maxAccel = kProgramLimits.accel;
  profile.maxJerk = kProgramLimits.jerk;
  profile.Plan();
  return profile.phases[1];
}

void StepFloorYardstick(benchmark::State& state) {
  YardstickCycle cycle;
  cycle.phase = FloorPhase();
  cycle.distance = 100.0;
  cycle.delta = {60.0, 80.0, 0.0};
  for (auto _ : state) benchmark::DoNotOptimize(YardstickStep(cycle));
  state.counters["per_sample"] = PerItem(static_cast<double>(state.iterations()));
}
BENCHMARK(StepFloorYardstick);

// The least that a cycle can do, in the planner's own arithmetic: one quintic of distance over
// time, the point on the line, and the cycle's motion as Step records it (the difference quotients
// of all nine axes two at a time, and the path speed over all nine with its change).
struct FloorCycle {
  ProfilePhase phase;
  double distance = 0.0;
  Vector3 start;
  Vector3 delta;
  double step = 0.001;
  double tau = 0.0;
  AxisPosition position;
  AxisPosition last;
  AxisValues velocity{};
  AxisValues accel{};
  double pathSpeed = 0.0;
  double pathAccel = 0.0;
};

[[gnu::noinline]] const AxisPosition& FloorStep(FloorCycle& c) {
  c.tau += c.step;
  if (c.tau > c.phase.duration) c.tau -= c.phase.duration;
  const double t = c.tau;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double t4 = t3 * t;
  const double t5 = t4 * t;
  const ProfilePhase& p = c.phase;
  const double s = p.c5 * t5 + p.c4 * t4 + p.c3 * t3 + p.c2 * t2 + p.c1 * t + p.c0;
  const double share = s / c.distance;
  const CyclePosition q{{{c.start.x + share * c.delta.x, c.start.y + share * c.delta.y},
                         {c.start.z + share * c.delta.z, 0.0},
                         {0.0, 0.0},
                         {0.0, 0.0}},
                        0.0};
  RecordCycleMotion(q, c.step, {c.last, c.velocity, c.accel, c.pathSpeed, c.pathAccel});
  q.StoreTo(c.position);
  return c.position;
}

void StepFloor(benchmark::State& state) {
  FloorCycle cycle;
  cycle.phase = FloorPhase();
  cycle.distance = 100.0;
  cycle.delta = {60.0, 80.0, 0.0};
  for (auto _ : state) benchmark::DoNotOptimize(FloorStep(cycle));
  state.counters["per_sample"] = PerItem(static_cast<double>(state.iterations()));
}
BENCHMARK(StepFloor);

}  // namespace
}  // namespace korvath::bench
