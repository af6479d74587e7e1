#pragma once

// Turns a sequence of targets into a motion sampled once per control cycle. All planning happens
// when a move is queued; a step advances the front move's clock and evaluates it.

#include <korvath/motion/motion_sample.h>
#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/moves/way_point.h>
#include <korvath/planner/queue/move_queue.h>

namespace korvath {

// Passed as the jerk to Reset, keeps the present jerk limit.
inline constexpr double kKeepJerk = -1.0;

struct TrajectoryPlanner {
  bool blendingEnabled = false;
  double cycleTime = 0.001;
  double elapsedTime = 0.0;      // cycles of the steps that found the queue non-empty
  AxisPosition currentPosition;  // produced by the last step that returned true
  AxisPosition lastTarget;       // where the next queued move starts
  double jerkLimit = 0.0;
  double blendLength = 0.0;
  MoveQueue moves;

  void Reset(const AxisPosition& start, double jerk);
  void AddMove(const AxisPosition& target, double feedrate, double acceleration);
  bool Step();  // true when a new position was produced
  // Runs as many of the next cycles as the front move can run at once (WayPoint::RunCycles),
  // up to `capacity`, each as Step would, writing their samples' time, position and motion and the
  // move's clock at each; the fields that name the move are left to the caller. 0 when the next
  // cycle must be a Step: nothing has been sampled, or the move leaves its line or phase.
  std::size_t StepRun(MotionSample* samples, double* clocks, std::size_t capacity);
  AxisPosition GetCurrentPosition() const { return currentPosition; }
  // The sample of the last Step that returned true; read before the next Step or AddMove. The move
  // counts from 0 in queuing order since the queue last ran empty; no source line is known here.
  MotionSample GetSample() const;
  // The same, written into `sample`, for a caller that keeps it in a record of its own.
  void ReadSample(MotionSample& sample) const;
  double GetTotalTime();  // may finish a move's pending re-plan, hence not const

  // Lowers every corner speed that the move after it cannot start at, walking the whole queue from
  // the back. AddMove runs the same walk but stops where no corner in front can change any more.
  // Neither ever plans a move again once it has produced a sample.
  void LookAheadPass();

 private:
  // The front move has produced a sample: set by every Step that produces one, cleared when the
  // queue runs empty or is reset.
  bool frontSampled_ = false;

  // A corner (the mark of the move before it in `moves`) is marked while the next pass must look at
  // it: new or changed since its last visit, or still faster than the move after it can start.
  // Every other corner would compare false and change nothing, which is what lets AddMove's pass
  // stop early with the same result as the whole walk. Edits made to queued moves from outside are
  // not seen here; call LookAheadPass after them.
  void WalkCorners(bool stopWhenSettled);
  void MarkUnsettled(std::size_t cornerIndex) { moves.SetMark(cornerIndex, true); }
  bool BlendWouldReplanSampledMove(const WayPoint& blendedLast, const WayPoint& blendedNew, bool blended) const;
};

}  // namespace korvath
