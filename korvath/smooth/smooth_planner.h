#pragma once

// A planner that keeps every limit by construction: moves become pieces along the path (lines,
// clothoid pairs that turn corners within a tolerance of the programmed point and carry the
// further axes smoothly from one rate to the next, arcs and fitted curves as they are, and
// quintics where a curve meets another piece with a jump in heading or curvature), grouped into
// sections of constant limits. Every section runs a jerk-limited speed change with no
// acceleration at its ends, so that speed, acceleration and jerk stay within the moves' limits on
// every cycle; chains of motion start and end at rest exactly on their points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>

namespace korvath {

namespace smooth {
class Engine;
}

struct SmoothSettings {
  double tolerance = 0.01;        // units: how far a corner's path may pass from the corner point
  double cycleTime = kCycleTime;  // s
};

enum class SmoothSettingsCheck : int { Ok, BadTolerance, BadCycleTime };
SmoothSettingsCheck CheckSmoothSettings(const SmoothSettings& settings);

class SmoothPlanner final : public MotionPlanner {
 public:
  explicit SmoothPlanner(const SmoothSettings& settings = {});
  SmoothPlanner(const SmoothPlanner& other);
  SmoothPlanner& operator=(const SmoothPlanner& other);
  ~SmoothPlanner() override;

  void Reset(const AxisPosition& start) override;
  MoveVerdict Add(const MoveRequest& request) override;
  MoveVerdict AddDwell(double seconds, std::size_t sourceLine) override;
  bool Step() override;
  std::span<const MotionSample> StepSamples() override;
  MovePlan Plan() const override;
  SkipResult SkipMove(MoveTiming& timing) override;
  double PlannedTime() const override;
  std::size_t Queued() const override;
  bool WantsMore() const override;
  bool TakesCurves() const override { return true; }
  const MotionSample& Sample() const override { return sample_; }
  std::uint64_t QueueChanges() const override { return queueChanges_; }
  AxisPosition LastTarget() const override;
  double CycleTime() const override { return settings_.cycleTime; }

  const SmoothSettings& Settings() const { return settings_; }

 private:
  SmoothSettings settings_;
  MotionSample sample_;  // of the last cycle run
  std::uint64_t queueChanges_ = 0;
  std::unique_ptr<smooth::Engine> engine_;
};

}  // namespace korvath
