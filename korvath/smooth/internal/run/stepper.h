#pragma once

// The stepper: the only writer of the clock. Chains of motion start on a cycle, from rest; each
// cycle takes the front section's position at its time, marks the section running (its speeds
// never change again) and drops the sections and moves it has left behind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <korvath/motion/motion_planner.h>
#include <korvath/smooth/internal/queue.h>

namespace korvath::smooth {

class Stepper {
 public:
  explicit Stepper(double cycleTime) : dt_(cycleTime) {}

  void Reset();
  // Dwell cycles to give before the next section starts (nothing is queued to hold after).
  void Hold(std::size_t cycles, std::size_t sourceLine);
  bool Step(SectionQueue& queue, MotionSample& sample);
  // Cycles that change nothing but the clock and the sample, run together into Run(); the last
  // also into `last`. 0 where Step must run the next.
  std::size_t RunCycles(SectionQueue& queue, MotionSample& last);
  std::span<const MotionSample> Run(std::size_t count) const { return {run_.data(), count}; }
  MotionPlanner::SkipResult SkipMove(SectionQueue& queue, MoveTiming& timing);
  double PlannedTime(const SectionQueue& queue) const;

  // The moves and dwells not yet run to their end.
  std::size_t Queued(const SectionQueue& queue) const;
  // s, absolute, when the front section started.
  double FrontStart() const { return frontStart_; }
  // The section left last, for the plan of a move that began in it.
  struct Left {
    SectionProfile profile;
    std::uint64_t serial = UINT64_MAX;
    double start = 0.0;  // s, absolute
  };
  const Left& LeftLast() const { return left_; }

 private:
  void FixFront(SectionQueue& queue) const;
  void PopFront(SectionQueue& queue);
  void FinishMoves(SectionQueue& queue, std::uint64_t serial, double s);
  bool StepHold(MotionSample& sample);
  bool StepToRest(SectionQueue& queue, MotionSample& sample);
  void Record(MotionSample& sample, const AxisPosition& position, bool dwell, std::uint64_t move,
              std::size_t line);
  std::size_t CyclesToReach(double time) const;
  std::size_t PositionsAhead(const SectionQueue& queue);

  // The samples of the cycles that StepSamples runs at once.
  static constexpr std::size_t kRunCapacity = 32;

  double dt_;
  std::array<MotionSample, kRunCapacity> run_{};
  std::uint64_t chainCycle_ = 0;  // where the current chain started (or, between chains, the last sample)
  std::uint64_t cycles_ = 0;      // stepped since
  double passed_ = 0.0;           // s of the chain's sections already left behind
  double inFront_ = 0.0;          // s into the front section, when skipping
  double frontStart_ = 0.0;       // s, absolute, when the front section started
  double endTime_ = 0.0;          // s, where the last chain came to rest, unrounded
  std::size_t holdLeft_ = 0;      // dwell cycles to give before the front section starts
  std::size_t holdLine_ = 0;
  std::uint64_t lastMove_ = 0;  // of the last sample
  bool sampledAny_ = false;
  bool frontReached_ = false;  // the front move has reached its end
  Left left_;
};

}  // namespace korvath::smooth
