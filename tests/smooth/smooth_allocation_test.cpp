// Stepping the smooth planner must not allocate: this binary replaces the global allocation
// functions with counting ones, queues programs and steps them to their end.

#include <korvath/smooth/smooth_planner.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};

void* CountedAllocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// GCC pairs the new-expressions it inlines with this free() and warns, not seeing that every
// operator new here is the replaced one, which takes its memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace korvath {
namespace {

TEST(SmoothPlannerAllocation, CountingSeesThisBinary) {
  const std::size_t before = allocations.load();
  std::vector<int> values(16);
  EXPECT_GT(allocations.load(), before);
}

TEST(SmoothPlannerAllocation, SteppingAllocatesNothing) {
  struct Case {
    const char* name;
    std::vector<AxisPosition> targets;
    bool dwells;
  };
  std::vector<AxisPosition> spiral;
  for (int k = 1; k <= 400; ++k) {
    const double angle = 0.05 * k;
    spiral.push_back(AxisPosition{
        {(10 + 0.1 * k) * std::cos(angle), (10 + 0.1 * k) * std::sin(angle), 0.01 * k, k % 50 == 0 ? 1.0 * k : 0.0}});
  }
  const Case cases[] = {
      {"square", {AxisPosition{{100}}, AxisPosition{{100, 100}}, AxisPosition{{0, 100}}, AxisPosition{}}, false},
      {"spiral with further axes and dwells", spiral, true},
  };
  for (const Case& c : cases) {
    SmoothPlanner planner;
    MoveRequest request;
    request.feedrate = 200;
    request.accel = 1000;
    request.jerk = 1e6;
    for (std::size_t i = 0; i < c.targets.size(); ++i) {
      request.target = c.targets[i];
      planner.Add(request);
      if (c.dwells && i % 37 == 0) planner.AddDwell(0.01, i);
    }
    planner.PlannedTime();
    const std::size_t before = allocations.load();
    std::size_t samples = 0;
    while (planner.Queued() > 0)
      if (planner.Step()) {
        ++samples;
        if (planner.StartedMove()) planner.Plan();
      }
    EXPECT_EQ(allocations.load() - before, 0u) << c.name;
    EXPECT_GT(samples, 100u) << c.name;
  }
}

// Arcs, a spline and the quintics that join them to lines: their pieces are made when they are
// added, and stepping only evaluates them.
TEST(SmoothPlannerAllocation, SteppingCurvesAllocatesNothing) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<MoveRequest> requests;
  MoveRequest request;
  request.feedrate = 200;
  request.accel = 1000;
  request.jerk = 1e6;
  const auto add = [&](AxisPosition target, MovePath path) {
    request.target = target;
    request.path = std::move(path);
    requests.push_back(request);
  };
  MovePath arc;
  arc.shape = PathShape::Arc;
  arc.arc = {0, 1, 2, 10, 5, -kPi};
  add(AxisPosition{{10}}, {});
  add(AxisPosition{{10, 10}}, arc);
  arc.arc = {0, 1, 2, 10, 15, 2 * kPi};
  add(AxisPosition{{10, 10, 2}}, arc);
  auto spline = std::make_shared<SplinePath>();
  spline->points = {{10, 10, 2}, {0, 10, 2}, {-10, 20, 2}, {-20, 20, 2}, {-30, 10, 2}};
  spline->knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  MovePath curve;
  curve.shape = PathShape::Spline;
  curve.spline = spline;
  add(AxisPosition{{-30, 10, 2}}, curve);
  add(AxisPosition{{-30, 0, 2}}, {});

  SmoothPlanner planner;
  for (const MoveRequest& r : requests) ASSERT_TRUE(planner.Add(r).accepted());
  planner.PlannedTime();
  const std::size_t before = allocations.load();
  std::size_t samples = 0;
  while (planner.Queued() > 0)
    if (planner.Step()) {
      ++samples;
      if (planner.StartedMove()) planner.Plan();
    }
  EXPECT_EQ(allocations.load() - before, 0u);
  EXPECT_GT(samples, 100u);
}

}  // namespace
}  // namespace korvath
