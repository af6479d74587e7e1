// Queuing moves: planning one move, planning with its corner blend, AddMove with and without
// blending, the whole look-ahead walk alone, the queue's storage alone, how queuing grows with
// the number of moves already queued, and AddMove's worst case in a controller's feeding loop.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/random_program.h"
#include <korvath/planner/blending/blend_moves.h>
#include <korvath/planner/moves/way_point.h>

namespace korvath::bench {
namespace {

constexpr MotionLimits kLimits = kProgramLimits;

// WayPoint::Plan alone: one 3-axis point-to-point move, no blend.
void PlanMove(benchmark::State& state) {
  const std::vector<AxisPosition> targets = RandomProgram(kProgramMoves);
  WayPoint move;
  AxisPosition from;
  std::size_t k = 0;
  for (auto _ : state) {
    move.Plan(SyncMode::Independent, from, targets[k], kLimits.feedrate, kLimits.accel, kLimits.jerk);
    benchmark::DoNotOptimize(move);
    from = targets[k];
    k = k + 1 == targets.size() ? 0 : k + 1;
  }
  state.counters["per_move"] = PerItem(static_cast<double>(state.iterations()));
}
BENCHMARK(PlanMove);

// What AddMove does for a move apart from appending it and walking the queue: WayPoint::SetUpToQueue
// and BlendMoves with the move before it. Two records take turns, so no copy is timed.
void PlanAndBlend(benchmark::State& state) {
  const std::vector<AxisPosition> targets = RandomProgram(kProgramMoves);
  WayPoint moves[2];
  moves[0].Plan(SyncMode::Independent, AxisPosition{}, targets[0], kLimits.feedrate, kLimits.accel, kLimits.jerk);
  std::size_t k = 1;
  for (auto _ : state) {
    WayPoint& previous = moves[(k - 1) & 1];
    WayPoint& next = moves[k & 1];
    const AxisPosition& from = targets[k == 0 ? targets.size() - 1 : k - 1];
    next.SetUpToQueue(SyncMode::Independent, from, targets[k], kLimits.feedrate, kLimits.accel, kLimits.jerk);
    BlendMoves(previous, next, kProgramBlendLength);
    benchmark::DoNotOptimize(next);
    k = k + 1 == targets.size() ? 0 : k + 1;
  }
  state.counters["per_move"] = PerItem(static_cast<double>(state.iterations()));
}
BENCHMARK(PlanAndBlend);

// AddMove over the 1 000-move program, one call per iteration; the queue is reset (untimed) after
// the last target, so the queue depth runs from 0 to 999. With blending off there is no blend and
// no look-ahead: planning plus appending. With blending on it is the whole AddMove.
void AddMoveOverProgram(benchmark::State& state) {
  const bool blending = state.range(0) != 0;
  const std::vector<AxisPosition> targets = RandomProgram(kProgramMoves);
  TrajectoryPlanner planner;
  PreparePlanner(planner, blending);
  std::size_t k = 0;
  const double faults = MinorPageFaults();
  for (auto _ : state) {
    planner.AddMove(targets[k], kLimits.feedrate, kLimits.accel);
    if (++k == targets.size()) {
      state.PauseTiming();
      PreparePlanner(planner, blending);
      k = 0;
      state.ResumeTiming();
    }
  }
  state.counters["per_move"] = PerItem(static_cast<double>(state.iterations()));
  state.counters["faults_per_move"] = (MinorPageFaults() - faults) / static_cast<double>(state.iterations());
}
BENCHMARK(AddMoveOverProgram)->ArgName("blending")->Arg(0)->Arg(1);

// The cost of one AddMove when `depth` moves are already queued. Each refill queues `depth` moves
// untimed, then a batch of a tenth as many is added timed, so the depth stays within 10 % of the
// figure named.
void AddMoveAtDepth(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  const std::size_t batch = std::max<std::size_t>(depth / 10, 10);
  const std::vector<AxisPosition> targets = RandomProgram(depth + batch);
  const std::vector<AxisPosition> prefix(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(depth));
  TrajectoryPlanner planner;
  std::size_t k = targets.size();
  for (auto _ : state) {
    if (k == targets.size()) {
      state.PauseTiming();
      QueueProgram(planner, prefix);
      k = depth;
      state.ResumeTiming();
    }
    planner.AddMove(targets[k++], kLimits.feedrate, kLimits.accel);
  }
  state.counters["per_move"] = PerItem(static_cast<double>(state.iterations()));
}
BENCHMARK(AddMoveAtDepth)->ArgName("queued")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole look-ahead walk alone over a queue that a pass has already settled: the price of each
// queued corner for a pass that visits them all, although none of them changes.
void LookAheadPassAlone(benchmark::State& state) {
  const auto queued = static_cast<std::size_t>(state.range(0));
  TrajectoryPlanner planner;
  QueueProgram(planner, RandomProgram(queued));
  for (auto _ : state) {
    planner.LookAheadPass();
    benchmark::ClobberMemory();
  }
  state.counters["per_corner"] = PerItem(static_cast<double>(state.iterations()) * static_cast<double>(queued - 1));
}
BENCHMARK(LookAheadPassAlone)->ArgName("queued")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Queuing a whole program at once, as a controller loading a part program would: AddMove per
// target from an empty queue, blending on. With `fullWalk`, every AddMove is followed by the
// look-ahead walk over the whole queue: what queuing costs when no corner is skipped.
void QueueWholeProgram(benchmark::State& state, bool fullWalk) {
  const auto moves = static_cast<std::size_t>(state.range(0));
  const std::vector<AxisPosition> targets = RandomProgram(moves);
  TrajectoryPlanner planner;
  const double faults = MinorPageFaults();
  for (auto _ : state) {
    PreparePlanner(planner);
    for (const AxisPosition& target : targets) {
      planner.AddMove(target, kLimits.feedrate, kLimits.accel);
      if (fullWalk) planner.LookAheadPass();
    }
    benchmark::DoNotOptimize(planner.moves.size());
    state.PauseTiming();
    planner.Reset(AxisPosition{}, kKeepJerk);  // releasing the storage is not queuing
    state.ResumeTiming();
  }
  const double queued = static_cast<double>(state.iterations()) * static_cast<double>(moves);
  state.counters["per_move"] = PerItem(queued);
  state.counters["faults_per_move"] = (MinorPageFaults() - faults) / queued;
}
BENCHMARK_CAPTURE(QueueWholeProgram, skipping, false)
    ->ArgName("moves")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueWholeProgram, full_walk, true)->ArgName("moves")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueWholeProgram, full_walk, true)
    ->ArgName("moves")
    ->Arg(10000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The queue's storage alone: appending `moves` copies of one planned record to an empty queue,
// with every doubling of the block on the way, then releasing it (untimed). Set beside
// QueueWholeProgram, it shows how much of queuing a long program is storage rather than planning.
void QueueStorageGrowth(benchmark::State& state) {
  const auto moves = static_cast<std::size_t>(state.range(0));
  WayPoint move;
  move.Plan(SyncMode::Independent, AxisPosition{}, RandomProgram(1)[0], kLimits.feedrate, kLimits.accel, kLimits.jerk);
  MoveQueue queue;
  const double faults = MinorPageFaults();
  for (auto _ : state) {
    for (std::size_t k = 0; k < moves; ++k) queue.push_back(move);
    benchmark::DoNotOptimize(queue.size());
    state.PauseTiming();
    queue.clear();
    state.ResumeTiming();
  }
  const double queued = static_cast<double>(state.iterations()) * static_cast<double>(moves);
  state.counters["per_move"] = PerItem(queued);
  state.counters["faults_per_move"] = (MinorPageFaults() - faults) / queued;
}
BENCHMARK(QueueStorageGrowth)->ArgName("moves")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// AddMove as a controller calls it: `depth` moves stay queued behind the running one, and each
// time the running move is dropped the next target is added, the new move's corner blended with
// the look-ahead settled in front of it. Every AddMove is timed alone (the stepping between them
// is not); the counters give the slowest call, the 99.9th and 99th percentiles and the median,
// which must not grow with the depth. The slowest call also takes whatever preempted the process.
// Before timing, the feeding goes on until every slot of the queue's storage has held a move, so
// that no timed call is the first to touch its memory.
void AddMoveWhileRunning(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  const std::vector<AxisPosition> targets = RandomProgram(depth + 4096);
  TrajectoryPlanner planner;
  PreparePlanner(planner);
  std::size_t next = 0;
  const auto feed = [&] {
    while (planner.moves.size() > depth) planner.Step();
    if (next == targets.size()) next = depth;  // random targets: the wrap is one more corner
    planner.AddMove(targets[next++], kLimits.feedrate, kLimits.accel);
  };
  for (std::size_t k = 0; k < depth + 1; ++k) feed();
  for (std::size_t k = depth + 1; k < planner.moves.capacity(); ++k) feed();

  std::vector<double> seconds;
  seconds.reserve(static_cast<std::size_t>(state.max_iterations));
  const double faults = MinorPageFaults();
  for (auto _ : state) {
    while (planner.moves.size() > depth) planner.Step();
    if (next == targets.size()) next = depth;
    const auto start = std::chrono::steady_clock::now();
    planner.AddMove(targets[next++], kLimits.feedrate, kLimits.accel);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds.push_back(took.count());
  }
  std::sort(seconds.begin(), seconds.end());
  const auto at = [&](double share) {
    return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(share * static_cast<double>(seconds.size())))];
  };
  state.counters["max_us"] = seconds.back() * 1e6;
  state.counters["p999_us"] = at(0.999) * 1e6;
  state.counters["p99_us"] = at(0.99) * 1e6;
  state.counters["median_us"] = at(0.5) * 1e6;
  state.counters["faults_per_move"] = (MinorPageFaults() - faults) / static_cast<double>(state.iterations());
}
BENCHMARK(AddMoveWhileRunning)
    ->ArgName("queued")
    ->Arg(10)
    ->Arg(1000)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

void RegisterLargeScaleBenchmarks() {
  for (const bool fullWalk : {false, true}) {
    benchmark::RegisterBenchmark(fullWalk ? "QueueWholeProgram/full_walk" : "QueueWholeProgram/skipping",
                                 QueueWholeProgram, fullWalk)
        ->ArgName("moves")
        ->Arg(100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("AddMoveWhileRunning", AddMoveWhileRunning)
      ->ArgName("queued")
      ->Arg(100000)
      ->Iterations(20000)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("QueueStorageGrowth", QueueStorageGrowth)
      ->ArgName("moves")
      ->Arg(100000)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace korvath::bench
