// A control cycle must not allocate: this binary replaces the global allocation functions with
// counting ones and steps queued programs to their end.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <korvath/analysis/motion_report.h>
#include <korvath/planner/blend_planner.h>
#include "bench/random_program.h"

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> deallocations{0};

void* CountedAllocate(std::size_t size, std::size_t alignment) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// GCC pairs the new-expressions it inlines with this free() and warns, not seeing that every
// operator new here is the replaced one, which takes its memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void CountedFree(void* p) {
  if (p == nullptr) return;
  deallocations.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = CountedAllocate(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }

namespace korvath {
namespace {

// Without this, a replacement that silently failed to link would make every other test pass.
TEST(CountingAllocator, SeesTheAllocationsOfThisBinary) {
  const std::size_t before = allocations.load();
  {
    std::vector<int> values(16);
    TrajectoryPlanner planner;
    bench::QueueProgram(planner, bench::DefaultTour());  // the queue's storage grows
    EXPECT_EQ(planner.moves.size(), 4u);
  }
  EXPECT_GE(allocations.load() - before, 2u);
}

struct ProgramCase {
  const char* name;
  std::vector<AxisPosition> targets;
};

std::vector<ProgramCase> Programs() {
  return {{"default tour", bench::DefaultTour()}, {"random program", bench::RandomProgram(bench::kProgramMoves)}};
}

// The planner behind the interface, with the benchmarks' blend length.
BlendPlanner ProgramPlanner() { return BlendPlanner({.blendLength = bench::kProgramBlendLength}); }

// The program queued as a tour under the benchmarks' limits.
TourOutcome QueueAsTour(MotionPlanner& planner, const ProgramCase& program) {
  TourRequest request;
  request.limits = bench::kProgramLimits;
  request.targets = program.targets;
  return QueueTour(planner, request);
}

// Every Step of a queued program, the one that empties the queue included, allocates nothing; only
// that last one releases storage (a free inside the loop can take a lock, too). Each step's counts are kept in locals, so nothing the test itself
// does is counted.
TEST(Step, AllocatesNothingFromFirstCycleToEmptyQueue) {
  for (const ProgramCase& program : Programs()) {
    TrajectoryPlanner planner;
    bench::QueueProgram(planner, program.targets);
    const double totalTime = planner.GetTotalTime();

    std::size_t samples = 0;
    std::size_t allocatingSteps = 0;
    std::size_t freeingSteps = 0;
    bool freedOnLastStep = false;
    const double sampleBound = totalTime / planner.cycleTime + 10;
    for (bool produced = true; produced;) {
      ASSERT_LE(static_cast<double>(samples), sampleBound) << program.name << ": stepping runs past the planned time";
      const std::size_t allocatedBefore = allocations.load();
      const std::size_t freedBefore = deallocations.load();
      produced = planner.Step();
      const bool allocated = allocations.load() != allocatedBefore;
      const bool freed = deallocations.load() != freedBefore;
      allocatingSteps += allocated ? 1 : 0;
      freeingSteps += freed ? 1 : 0;
      if (produced)
        ++samples;
      else
        freedOnLastStep = freed;
    }

    EXPECT_EQ(allocatingSteps, 0u) << program.name;
    EXPECT_EQ(freeingSteps, 1u) << program.name;
    EXPECT_TRUE(freedOnLastStep) << program.name;
    EXPECT_TRUE(planner.moves.empty()) << program.name;
    // The loop really stepped the whole program: one sample per cycle of the planned time, give or
    // take the final partial cycle and the rounding of the summed durations.
    EXPECT_NEAR(static_cast<double>(samples), totalTime / planner.cycleTime, 2.0) << program.name;
  }
}

// The shared tour loop adds nothing per sample to the planner's own stepping.
TEST(SampleTour, TrivialSinkAllocatesNothing) {
  for (const ProgramCase& program : Programs()) {
    BlendPlanner planner = ProgramPlanner();
    TourOutcome outcome = QueueAsTour(planner, program);
    ASSERT_TRUE(outcome.ok()) << program.name << ": " << outcome.error;

    std::size_t calls = 0;
    const std::size_t before = allocations.load();
    SampleTour(planner, outcome, [&calls](const MotionSample&) { ++calls; });
    const std::size_t allocated = allocations.load() - before;

    EXPECT_EQ(allocated, 0u) << program.name;
    EXPECT_TRUE(outcome.ok()) << program.name << ": " << outcome.error;
    EXPECT_GT(calls, 0u) << program.name;
    EXPECT_EQ(calls, outcome.samples) << program.name;
  }
}

// The motion report as the sink: every sample and move record of a program, its corners' and
// stretches' tables included, adds nothing to the heap once the analysis is built.
TEST(MotionAnalysis, AllocatesNothingWhileSampling) {
  for (const ProgramCase& program : Programs()) {
    BlendPlanner planner = ProgramPlanner();
    TourOutcome outcome = QueueAsTour(planner, program);
    ASSERT_TRUE(outcome.ok()) << program.name << ": " << outcome.error;
    MotionAnalysis analysis;

    const std::size_t before = allocations.load();
    SampleTour(planner, outcome, analysis);
    const std::size_t allocated = allocations.load() - before;

    EXPECT_EQ(allocated, 0u) << program.name;
    const MotionReport report = analysis.Finish();
    EXPECT_EQ(report.totals.samples, outcome.samples) << program.name;
    EXPECT_GT(report.totals.corners, 0u) << program.name;
  }
}

// A controller keeps a few moves queued ahead of the running one and adds the next one whenever a
// move is dropped: once the queue's storage has grown to hold them, neither AddMove nor Step
// allocates, whether the new corner is blended, left sharp next to the running move, or lowers
// the corners ahead of it.
TEST(AddMove, FeedingAWarmedQueueWhileItRunsAllocatesNothing) {
  const std::vector<AxisPosition> targets = bench::RandomProgram(bench::kProgramMoves);
  for (const std::size_t window : {1u, 2u, 5u, 50u}) {
    TrajectoryPlanner planner;
    bench::PreparePlanner(planner);
    std::size_t next = 0;
    const auto topUp = [&] {
      while (next < targets.size() && planner.moves.size() <= window)
        planner.AddMove(targets[next++], bench::kProgramLimits.feedrate, bench::kProgramLimits.accel);
    };
    // Warming up: the storage grows while the first moves are queued and the queue fills.
    topUp();
    for (int cycle = 0; cycle < 100 && planner.Step(); ++cycle) topUp();

    std::size_t adds = 0;
    std::size_t allocatingAdds = 0;
    std::size_t allocatingSteps = 0;
    const std::size_t cycleLimit = 10'000'000;  // the program lasts well under 3 hours of motion
    for (std::size_t cycle = 0; cycle < cycleLimit; ++cycle) {
      std::size_t before = allocations.load();
      const bool produced = planner.Step();
      allocatingSteps += allocations.load() != before ? 1 : 0;
      if (!produced) break;
      while (next < targets.size() && planner.moves.size() <= window) {
        before = allocations.load();
        planner.AddMove(targets[next++], bench::kProgramLimits.feedrate, bench::kProgramLimits.accel);
        allocatingAdds += allocations.load() != before ? 1 : 0;
        ++adds;
      }
    }
    EXPECT_TRUE(planner.moves.empty()) << "window " << window;
    EXPECT_EQ(next, targets.size()) << "window " << window;
    EXPECT_GT(adds, targets.size() - window - 10) << "window " << window;
    EXPECT_EQ(allocatingAdds, 0u) << "window " << window;
    EXPECT_EQ(allocatingSteps, 0u) << "window " << window;
  }
}

// Queuing a whole program allocates only where the queue's storage doubles, never for the blend or
// the look-ahead. The records' block grows through realloc, which the counting operator new does
// not see; the block of marks beside it is allocated anew at each doubling, and counted.
TEST(AddMove, AllocatesOnlyWhenTheQueueStorageGrows) {
  const std::vector<AxisPosition> targets = bench::RandomProgram(5000);
  TrajectoryPlanner planner;
  bench::PreparePlanner(planner);
  std::size_t growths = 0;
  for (const AxisPosition& target : targets) {
    const std::size_t queued = planner.moves.size();
    const std::size_t before = allocations.load();
    planner.AddMove(target, bench::kProgramLimits.feedrate, bench::kProgramLimits.accel);
    const std::size_t allocated = allocations.load() - before;
    // The storage starts with 8 records and doubles when full.
    const bool full = queued == 0 || (queued >= 8 && (queued & (queued - 1)) == 0);
    EXPECT_EQ(allocated, full ? 1u : 0u) << "at " << queued << " moves queued";
    growths += full ? 1 : 0;
  }
  EXPECT_EQ(planner.moves.size(), targets.size());
  EXPECT_EQ(growths, 11u);  // 8, 16, ..., 8192
}

}  // namespace
}  // namespace korvath
