// A feed asks a planner whether to add more only once the planner's QueueChanges() has moved: every
// planner must move it whenever what it answers (Queued(), WantsMore()) may have changed, and a
// planner that does not must still not hang a tour.

#include <korvath/planner/blend_planner.h>
#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/straight_line_planner.h"
#include "support/distance.h"

namespace korvath {
namespace {

struct PlannerCase {
  const char* name;
  std::function<std::unique_ptr<MotionPlanner>()> make;
};

const PlannerCase kPlanners[] = {
    {"blending", [] { return std::make_unique<BlendPlanner>(); }},
    {"limit-keeping", [] { return std::make_unique<SmoothPlanner>(); }},
    {"straight-line", [] { return std::make_unique<testing::StraightLinePlanner>(); }},
};

// A move of the program below, or a dwell after the moves before it.
struct Entry {
  AxisPosition target;
  double dwell = 0.0;  // s; when above 0 the entry is a dwell and has no target
  CornerMode endCorner = CornerMode::Blend;
};

AxisPosition At(double x, double y = 0, double z = 0, double a = 0) { return {{x, y, z, a, 0, 0, 0, 0, 0}}; }

// Dwells at the start, between moves and at the end, a zero-length move, an exact stop, a move of
// a further axis alone, and short moves that end within a cycle of each other.
std::vector<Entry> Program() {
  return {{{}, 0.012},
          {At(20)},
          {At(20, 15), 0.0, CornerMode::ExactStop},
          {At(20, 15)},
          {{}, 0.005},
          {At(20, 15, 0, 30)},
          {At(20.0004, 15)},
          {At(20.0008, 15.0003)},
          {At(5, 5, 2)},
          {{}, 0.003}};
}

MoveRequest Request(const Entry& entry) {
  MoveRequest request;
  request.target = entry.target;
  request.feedrate = 150.0;
  request.accel = 2000.0;
  request.jerk = 50000.0;
  request.endCorner = entry.endCorner;
  return request;
}

struct Answers {
  std::size_t queued = 0;
  bool wantsMore = false;
  std::uint64_t changes = 0;
};

Answers AnswersOf(const MotionPlanner& planner) {
  return {planner.Queued(), planner.WantsMore(), planner.QueueChanges()};
}

// Fails when the call that went from `before` to the planner's state now changed an answer without
// moving the count.
void ExpectCounted(const Answers& before, const MotionPlanner& planner, const std::string& call) {
  const Answers after = AnswersOf(planner);
  if (after.queued != before.queued || after.wantsMore != before.wantsMore) {
    EXPECT_NE(after.changes, before.changes)
        << call << ": Queued() " << before.queued << " -> " << after.queued << ", WantsMore() " << before.wantsMore
        << " -> " << after.wantsMore;
  }
}

// Adds the program an entry at a time, stepping (or skipping) `between` times after each, then runs
// the rest out, checking every call.
void RunChecked(MotionPlanner& planner, bool skipping, std::size_t between) {
  Answers before = AnswersOf(planner);
  planner.Reset(AxisPosition{});
  ExpectCounted(before, planner, "Reset");
  const auto advance = [&](const std::string& call) {
    before = AnswersOf(planner);
    bool ran = false;
    if (skipping) {
      MoveTiming timing;
      ran = planner.SkipMove(timing) == MotionPlanner::SkipResult::Ended;
    } else {
      ran = planner.Step();
    }
    ExpectCounted(before, planner, call);
    return ran || planner.Queued() > 0;
  };
  std::size_t index = 0;
  for (const Entry& entry : Program()) {
    const std::string name = "entry " + std::to_string(index++);
    before = AnswersOf(planner);
    if (entry.dwell > 0.0)
      planner.AddDwell(entry.dwell, 0);
    else
      planner.Add(Request(entry));
    ExpectCounted(before, planner, name + " added");
    for (std::size_t k = 0; k < between; ++k) advance(name + ", call " + std::to_string(k) + " after it");
  }
  std::size_t calls = 0;
  while (advance("running out, call " + std::to_string(calls))) ASSERT_LT(++calls, 100000u) << "never ran out";
  EXPECT_EQ(planner.Queued(), 0u);
}

TEST(QueueChanges, EveryPlannerCountsWhatChangesItsAnswers) {
  for (const PlannerCase& planner : kPlanners) {
    for (const bool skipping : {false, true}) {
      // Added all at once, a move or dwell at a time while running, and in between.
      for (const std::size_t between : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(std::string(planner.name) + (skipping ? ", skipping" : ", stepping") + ", " +
                     std::to_string(between) + " calls after each entry");
        const std::unique_ptr<MotionPlanner> made = planner.make();
        RunChecked(*made, skipping, between);
      }
    }
  }
}

// The blending planner behind the interface, with a count that never moves.
class UncountingPlanner final : public MotionPlanner {
 public:
  void Reset(const AxisPosition& start) override {
    inner_.Reset(start);
  }
  MoveVerdict Add(const MoveRequest& request) override { return inner_.Add(request); }
  MoveVerdict AddDwell(double seconds, std::size_t line) override { return inner_.AddDwell(seconds, line); }
  bool Step() override {
    // A tour that stepped past every cycle its moves can need would otherwise loop for ever.
    if (++steps_ > kStepBudget) throw std::runtime_error("stepped on with nothing queued");
    return inner_.Step();
  }
  const MotionSample& Sample() const override { return inner_.Sample(); }
  std::uint64_t QueueChanges() const override { return 0; }
  MovePlan Plan() const override { return inner_.Plan(); }
  SkipResult SkipMove(MoveTiming& timing) override {
    if (++steps_ > kStepBudget) throw std::runtime_error("skipped on with nothing queued");
    return inner_.SkipMove(timing);
  }
  double PlannedTime() const override { return inner_.PlannedTime(); }
  std::size_t Queued() const override { return inner_.Queued(); }
  AxisPosition LastTarget() const override { return inner_.LastTarget(); }
  double CycleTime() const override { return inner_.CycleTime(); }

 private:
  static constexpr std::size_t kStepBudget = 1000000;  // ten times the cycles of the moves below
  BlendPlanner inner_;
  std::size_t steps_ = 0;
};

TEST(QueueChanges, APlannerThatNeverCountsStillRunsEveryMove) {
  TourRequest request;
  for (int k = 1; k <= 20; ++k) request.targets.push_back(At(10.0 * (k % 2), 5.0 * k));
  for (const bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed" : "stepped");
    UncountingPlanner planner;
    TourOutcome outcome;
    AxisPosition last;
    std::size_t moves = 0;
    ASSERT_NO_THROW({
      if (timed)
        outcome = TimeTour(planner, request, 3, [&](const MoveTiming&) { ++moves; });
      else
        outcome = StreamTour(planner, request, 3, [&](const MotionSample& s) { last = s.position; });
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.movesQueued, request.targets.size());
    // The path's share leaves the end within rounding of the target: nanometres on 100 mm.
    if (timed)
      EXPECT_EQ(moves, request.targets.size());
    else
      EXPECT_LT(testing::Distance(last, request.targets.back()), 1e-6);
  }
}

}  // namespace
}  // namespace korvath
