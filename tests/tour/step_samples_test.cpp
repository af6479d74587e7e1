// StepSamples against Step, for every planner that makes runs of cycles.

#include <korvath/motion/motion_planner.h>
#include <korvath/planner/blend_planner.h>
#include <korvath/smooth/smooth_planner.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "support/cycle_programs.h"

namespace korvath {
namespace {

using namespace korvath::testing;

// Both planners make runs of cycles: a planner of each kind, fresh.
struct Kind {
  const char* name;
  std::unique_ptr<MotionPlanner> (*make)();
};
const Kind kKinds[] = {
    {"blending",
     [] {
       return std::unique_ptr<MotionPlanner>(new BlendPlanner(BlendSettings{kBlendLength, kCycle}));
     }},
    {"limit-keeping",
     [] {
       return std::unique_ptr<MotionPlanner>(new SmoothPlanner(SmoothSettings{0.01, kCycle}));
     }},
};

// StepSamples hands out a run at once: the samples, in order, that Step gives one by one, with the
// same plans and the same answers to Queued and WantsMore where moves are added between calls, and
// a move's first sample alone.
TEST(StepSamples, GivesWhatStepGivesOneByOne) {
  for (const Kind& kind : kKinds) {
    for (const Program& program : Programs()) {
      for (const Feeding& feeding : kFeedings) {
        SCOPED_TRACE(std::string(kind.name) + ", " + program.name + ", " + feeding.name);
        const std::unique_ptr<MotionPlanner> spansPlanner = kind.make();
        const std::unique_ptr<MotionPlanner> stepsPlanner = kind.make();
        MotionPlanner& spans = *spansPlanner;
        MotionPlanner& steps = *stepsPlanner;
        std::size_t fedSpans = 0;
        std::size_t fedSteps = 0;
        std::size_t given = 0;  // samples
        std::size_t calls = 0;
        for (;; ++calls) {
          // Moves come between calls, and to the stepped planner after as many samples.
          while (fedSpans < program.entries.size() && (feeding.every == 0 || fedSpans <= calls / feeding.every)) {
            ASSERT_TRUE(spans.Add(RequestFor(program.entries[fedSpans++])).accepted());
            ASSERT_TRUE(steps.Add(RequestFor(program.entries[fedSteps++])).accepted());
          }
          const std::span<const MotionSample> samples = spans.StepSamples();
          if (samples.empty()) {
            ASSERT_FALSE(steps.Step()) << "sample " << given;
            if (spans.Queued() == 0) break;
            continue;
          }
          for (std::size_t k = 0; k < samples.size(); ++k) {
            ASSERT_TRUE(steps.Step()) << "sample " << given;
            ASSERT_EQ(SampleDifference(samples[k], steps.Sample()), "") << "sample " << given;
            if (samples[k].startsMove) {
              ASSERT_EQ(samples.size(), 1u) << "a move's first sample comes alone; sample " << given;
              ASSERT_TRUE(SameBits(spans.Plan().startTime, steps.Plan().startTime)) << "sample " << given;
            }
            ++given;
          }
          ASSERT_EQ(SampleDifference(spans.Sample(), samples.back()), "") << "the last is shown; sample " << given;
          ASSERT_EQ(spans.Queued(), steps.Queued()) << "sample " << given;
          ASSERT_EQ(spans.WantsMore(), steps.WantsMore()) << "sample " << given;
        }
        EXPECT_GT(given, calls) << "no call gave more than one sample";
      }
    }
  }
}

}  // namespace
}  // namespace korvath
