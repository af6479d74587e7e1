#pragma once

// The planner behind the motion interface: moves along straight lines with blended corners and the
// backward look-ahead, stepped at a fixed cycle. This is where its fields are written; callers see
// only the interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/motion/shown_sample.h>
#include <korvath/planner/queue/trajectory_planner.h>

namespace korvath {

struct BlendSettings {
  double blendLength = kDefaultBlendLength;  // units before and after every blended corner ("CV")
  double cycleTime = kCycleTime;             // s
};

// The settings' rules: the blend length must be finite, 0 or more; the cycle finite above 0.
enum class BlendSettingsCheck : int { Ok, BadBlendLength, BadCycleTime };
BlendSettingsCheck CheckBlendSettings(const BlendSettings& settings);

class BlendPlanner final : public MotionPlanner {
 public:
  explicit BlendPlanner(const BlendSettings& settings = {});

  void Reset(const AxisPosition& start) override;
  MoveVerdict Add(const MoveRequest& request) override;
  MoveVerdict AddDwell(double seconds, std::size_t sourceLine) override;
  bool Step() override;
  std::span<const MotionSample> StepSamples() override;
  MovePlan Plan() const override;
  SkipResult SkipMove(MoveTiming& timing) override;
  double PlannedTime() const override;
  std::size_t Queued() const override;
  const MotionSample& Sample() const override { return shown_.Get(); }
  std::uint64_t QueueChanges() const override { return queueChanges_; }
  AxisPosition LastTarget() const override { return lastTarget_; }
  double CycleTime() const override { return settings_.cycleTime; }

  const BlendSettings& Settings() const { return settings_; }

 private:
  // A move or a dwell that waits for a dwell before it to end.
  struct Waiting {
    MoveRequest move;
    std::optional<double> dwell;  // seconds, when this is a dwell
  };

  bool StepAfterRun();
  bool StartRun();
  bool GiveRunSample();
  double SampleClock() const;
  void Queue(const MoveRequest& request, MoveCheck check);
  void BeginDwell(double seconds, std::size_t sourceLine);
  bool Drained();
  bool HoldSample();
  void EndHold();
  void RecordRequest(std::uint64_t serial, const MoveRequest& request);
  const MoveRequest& RequestOf(std::uint64_t serial) const { return requests_[serial & requestMask_]; }
  double Duration(std::size_t index) const;

  // Samples made a run at a time, where the front move runs several cycles at once: the planner's
  // state is then that of the run's last sample, ahead of the sample given.
  static constexpr std::size_t kRunCapacity = 32;

  BlendSettings settings_;
  ShownSample shown_;
  std::uint64_t queueChanges_ = 0;
  TrajectoryPlanner planner_;
  std::array<MotionSample, kRunCapacity> run_{};
  std::array<double, kRunCapacity> runClocks_{};  // the front move's clock at each
  std::size_t runLength_ = 0;
  std::size_t runNext_ = 0;  // the run sample the next step gives
  bool inRun_ = false;       // the last sample given came from the run
  std::uint64_t runNamedFor_ = 0;  // the move that the first runNamed_ run slots name
  std::size_t runNamed_ = 0;
  AxisPosition lastTarget_;     // of the last accepted move, waiting or queued
  std::uint64_t nextPlan_ = 0;  // the first move whose first sample has not been given yet

  bool stopAtCorner_ = false;  // the corner after the last queued move is an exact stop
  bool holdPending_ = false;   // a dwell waits for the queue to drain
  double holdTime_ = 0.0;      // s, of that dwell
  std::size_t holdLine_ = 0;
  std::size_t holdCycles_ = 0;  // hold samples still to give
  std::deque<Waiting> waiting_;
  double lastTime_ = 0.0;         // of the last sample given
  std::uint64_t serialBase_ = 0;  // moves run before the queue last drained
  std::uint64_t queuedSinceDrain_ = 0;
  std::vector<MoveRequest> requests_;  // of the queued moves, a ring indexed by the move's serial
  std::uint64_t requestMask_ = 0;      // the ring's size less one: the size is a power of two

  // Time line when moves are skipped rather than stepped: moves run back to back from the start
  // of a chain until the queue drains; a dwell then holds from the cycle in which the chain's last
  // move ended, so the next chain starts on that cycle grid, as when stepping.
  bool skipping_ = false;
  double chainStart_ = 0.0;
  double chainTime_ = 0.0;
};

}  // namespace korvath
