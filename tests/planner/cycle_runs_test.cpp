// Runs of cycles (TrajectoryPlanner::StepRun, and BlendPlanner, which steps by them) against the
// same program stepped a single cycle at a time: the same samples and the same move records, bit
// for bit, whatever the run's length, however the moves are fed, and whatever the caller reads
// between two samples.

#include <korvath/planner/blend_planner.h>
#include <korvath/planner/queue/trajectory_planner.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "same_record.h"
#include "support/cycle_programs.h"
#include "support/planner_defaults.h"

namespace korvath {
namespace {

using namespace korvath::testing;

TrajectoryPlanner MakePlanner() {
  TrajectoryPlanner planner;
  planner.Reset(AxisPosition{}, kJerk);
  planner.cycleTime = kCycle;
  planner.blendLength = kBlendLength;
  return planner;
}

// Queues an entry as BlendPlanner queues a request: the corner before it blends unless the entry
// before asked for an exact stop.
void Queue(TrajectoryPlanner& planner, const std::vector<Entry>& entries, std::size_t index) {
  planner.blendingEnabled = index == 0 || !entries[index - 1].exactStop;
  planner.AddMove(entries[index].target, kFeed, kAccel);
}

// Adds the entries that `samples` samples into the run are due, the same for either planner.
void FeedDue(TrajectoryPlanner& planner, const std::vector<Entry>& entries, const Feeding& feeding, std::size_t samples,
             std::size_t& fed) {
  while (fed < entries.size() && (feeding.every == 0 || fed <= samples / feeding.every)) Queue(planner, entries, fed++);
}

TEST(CycleRuns, GiveTheSamplesAndRecordsOfSingleCycles) {
  constexpr std::size_t kCapacities[] = {1, 2, 3, 16};  // odd lengths end on a single cycle
  for (const Program& program : Programs()) {
    for (const Feeding& feeding : kFeedings) {
      for (const std::size_t capacity : kCapacities) {
        SCOPED_TRACE(std::string(program.name) + ", " + feeding.name + ", runs of " + std::to_string(capacity));
        TrajectoryPlanner runs = MakePlanner();
        TrajectoryPlanner single = MakePlanner();
        std::size_t fedRuns = 0;
        std::size_t fedSingle = 0;
        std::array<MotionSample, 16> buffer{};
        std::array<double, 16> clocks{};
        std::size_t samples = 0;
        std::size_t fromRuns = 0;
        bool running = true;
        while (running) {
          // Moves come between calls, so both get them before the cycles of this call.
          FeedDue(runs, program.entries, feeding, samples, fedRuns);
          FeedDue(single, program.entries, feeding, samples, fedSingle);
          std::size_t made = runs.StepRun(buffer.data(), clocks.data(), capacity);
          const bool fromRun = made > 0;
          fromRuns += made;
          if (!fromRun) {
            running = runs.Step();
            if (running) buffer[0] = runs.GetSample();
            made = running ? 1 : 0;
          }
          for (std::size_t k = 0; k < made; ++k) {
            if (fromRun) buffer[k].move = runs.moves.SerialOf(0);  // the caller's to name
            ASSERT_TRUE(single.Step()) << "sample " << samples;
            ASSERT_EQ(SampleDifference(buffer[k], single.GetSample()), "") << "sample " << samples;
            if (fromRun) {
              ASSERT_TRUE(SameBits(clocks[k], single.moves.front().time)) << "sample " << samples;
            }
            ++samples;
          }
          if (!running) {
            ASSERT_FALSE(single.Step()) << "the single cycles go on after sample " << samples;
            break;
          }
          // Left as the single cycles leave it: the next cycle, a run or not, starts from here.
          ASSERT_TRUE(SameBits(runs.elapsedTime, single.elapsedTime)) << "sample " << samples;
          ASSERT_TRUE(SameBits(runs.currentPosition, single.currentPosition)) << "sample " << samples;
          ASSERT_EQ(runs.moves.size(), single.moves.size()) << "sample " << samples;
          ASSERT_TRUE(SameRecord(runs.moves.front(), single.moves.front())) << "sample " << samples;
        }
        EXPECT_GT(samples, 0u);
        // Not a comparison of single cycles with themselves: with room for two, most cycles of lines
        // ran in runs.
        if (capacity >= 2 && feeding.every != 1) {
          EXPECT_GT(fromRuns, program.furtherAxes ? 0 : samples / 2);
        }
      }
    }
  }
}

// What PlannedTime reports for the single cycles: from the front move's start, the queued moves'
// durations.
double PlannedTimeOf(TrajectoryPlanner planner) {
  if (planner.moves.empty()) return planner.elapsedTime;
  const double start = planner.elapsedTime - planner.moves.front().time;
  const double sum = planner.GetTotalTime();
  return start == 0.0 ? sum : start + sum;
}

// BlendPlanner shows a run's samples one step at a time: the sample, its move's plan where it
// starts a move and the planned time read at any sample are those of the single cycles, and a copy
// taken within a run shows and steps on as the original does.
TEST(CycleRuns, BlendPlannerShowsEverySampleWithItsPlanAndTime) {
  for (const Program& program : Programs()) {
    for (const Feeding& feeding : kFeedings) {
      SCOPED_TRACE(std::string(program.name) + ", " + feeding.name);
      BlendPlanner planner(BlendSettings{kBlendLength, kCycle});
      TrajectoryPlanner single = MakePlanner();
      std::size_t fedPlanner = 0;
      std::size_t fedSingle = 0;
      std::size_t samples = 0;
      std::optional<BlendPlanner> copy;  // taken at sample 500, then fed and stepped alike
      for (;;) {
        while (fedPlanner < program.entries.size() && (feeding.every == 0 || fedPlanner <= samples / feeding.every)) {
          const MoveRequest request = RequestFor(program.entries[fedPlanner++]);
          ASSERT_TRUE(planner.Add(request).accepted());
          if (copy) copy->Add(request);
        }
        FeedDue(single, program.entries, feeding, samples, fedSingle);
        const bool stepped = planner.Step();
        ASSERT_EQ(stepped, single.Step()) << "sample " << samples;
        if (copy) {
          ASSERT_EQ(copy->Step(), stepped) << "sample " << samples;
        }
        if (!stepped) break;
        const MotionSample& sample = planner.Sample();
        ASSERT_EQ(SampleDifference(sample, single.GetSample()), "") << "sample " << samples;
        // Reading the time walks the queue: every 53rd sample lands at every place within a run.
        if (samples % 53 == 0) {
          ASSERT_TRUE(SameBits(planner.PlannedTime(), PlannedTimeOf(single))) << "sample " << samples;
        }
        if (planner.StartedMove()) {
          ASSERT_TRUE(SameBits(planner.Plan().startTime, single.elapsedTime - single.moves.front().time))
              << "sample " << samples;
        }
        if (samples == 500) copy.emplace(planner);
        if (copy) {
          ASSERT_EQ(SampleDifference(copy->Sample(), sample), "") << "the copy's sample " << samples;
          if (samples % 53 == 0) {
            ASSERT_TRUE(SameBits(copy->PlannedTime(), planner.PlannedTime())) << "sample " << samples;
          }
        }
        ++samples;
      }
      EXPECT_TRUE(copy.has_value()) << "the program is shorter than the sample the copy is taken at";
    }
  }
}

}  // namespace
}  // namespace korvath
