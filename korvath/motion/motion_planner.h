#pragma once

// The one interface through which moves are planned and sampled. A caller resets a planner at a
// start, adds checked moves and dwells, and steps it once per cycle, reading each cycle's sample
// and, at the first sample of every move, that move's settled plan. Planners keep their state
// private behind it; a planner's own settings (a blend length, a path tolerance) are given to it
// when it is made.

#include <cstddef>
#include <cstdint>
#include <span>

#include <korvath/motion/axes.h>
#include <korvath/motion/motion_sample.h>
#include <korvath/motion/move_plan.h>
#include <korvath/motion/move_request.h>

namespace korvath {

class MotionPlanner {
 public:
  virtual ~MotionPlanner() = default;

  // Empty and idle at `start`, at time 0; move numbers count from 0 again.
  virtual void Reset(const AxisPosition& start) = 0;

  // Checks the request (CheckMove) and queues it after the last queued move. A zero-length move
  // queues nothing, but an exact stop asked for on it still stops the corner where it stands.
  virtual MoveVerdict Add(const MoveRequest& request) = 0;
  // Holds the last queued target this long once everything queued so far has run; moves added
  // after it start when it ends. Whole cycles: the time is rounded to the cycle.
  virtual MoveVerdict AddDwell(double seconds, std::size_t sourceLine) = 0;

  // Runs one cycle. True when it produced a sample; false when it produced none, which happens when
  // everything queued has run (Queued() is then 0) and, for one cycle, where the motion waits for
  // the moves added after a dwell.
  virtual bool Step() = 0;
  // Runs one cycle or more at once, as many as the planner has ready together, and returns their
  // samples in order: those that Step, called as often, would have shown one by one, all of one
  // move, with no change to the queue between them (Queued, WantsMore and QueueChanges are as
  // after the last). A sample that starts a move comes alone, so that Plan() is then its move's
  // plan. Empty where Step would have returned false. Sample() and Plan() show the last. The
  // samples stay as they are until the next call that changes the planner. For a caller that
  // reads samples and adds moves only between calls, and so need not call once per cycle.
  virtual std::span<const MotionSample> StepSamples() {
    if (!Step()) return {};
    return {&Sample(), 1};
  }
  // The sample of the last Step that returned true.
  virtual const MotionSample& Sample() const = 0;
  // That sample is its move's first: Plan() is now that move's settled plan.
  bool StartedMove() const { return Sample().startsMove; }
  // The settled plan of the move that produced the last sample.
  virtual MovePlan Plan() const = 0;

  // Runs the front move, and a dwell after it, to its end without sampling, for a caller that needs
  // the time line only; Ended fills `timing`. Skipping and stepping are not mixed after a Reset.
  enum class SkipResult : int {
    Ended,
    NothingEnded,  // nothing was queued, or a dwell before the first move was held
    Fault,         // the move's planned time is not finite, or the move did not end at it
  };
  virtual SkipResult SkipMove(MoveTiming& timing) = 0;

  // s: when the motion queued so far ends, as planned now. Reading it changes nothing.
  virtual double PlannedTime() const = 0;
  // Moves and dwells queued and not yet run to their end.
  virtual std::size_t Queued() const = 0;
  // The queued moves do not reach as far as stopping from the highest queued feedrate needs: a
  // caller that streams keeps adding while it is true, so that the look-ahead goes by distance.
  virtual bool WantsMore() const { return false; }
  // Changes whenever Queued() or WantsMore() may have changed: at every Reset, Add, AddDwell and
  // SkipMove, and at every Step that may have changed them. A caller that asks between every two
  // samples whether to add more need not ask again, through two virtual calls, while it stays the
  // same. A planner may change it more often than needed, never less.
  virtual std::uint64_t QueueChanges() const = 0;
  // Runs arcs and fitted curves as they are; otherwise Add refuses any shape but a line.
  virtual bool TakesCurves() const { return false; }
  // Where the next move starts.
  virtual AxisPosition LastTarget() const = 0;
  virtual double CycleTime() const = 0;
};

}  // namespace korvath
