#include <korvath/planner/queue/trajectory_planner.h>

#include <korvath/planner/blending/blend_moves.h>
#include <korvath/motion/internal/cycle_motion.h>

namespace korvath {

void TrajectoryPlanner::Reset(const AxisPosition& start, double jerk) {
  currentPosition = start;
  elapsedTime = 0.0;
  lastTarget = start;
  if (jerk != kKeepJerk) jerkLimit = jerk;
  moves.clear();
  frontSampled_ = false;
}

void TrajectoryPlanner::AddMove(const AxisPosition& target, double feedrate, double acceleration) {
  if (AxisDistance(lastTarget, target) == 0.0) return;
  const std::size_t queued = moves.size();

  WayPoint move;
  const auto setUp = [&] {
    move.SetUpToQueue(SyncMode::Independent, lastTarget, target, feedrate, acceleration, jerkLimit);
  };
  setUp();
  bool blend = blendingEnabled && queued >= 1;
  if (blend && frontSampled_) {
    // A move that has produced a sample keeps its plan: where blending the new corner would plan it
    // again, the corner is not blended and the motion stops there instead. The blend is made in
    // place and undone when it may not stand; records are kilobytes, and it mostly stands.
    const WayPoint last = moves[queued - 1];
    const bool blended = BlendMoves(moves[queued - 1], move, blendLength);
    blend = !BlendWouldReplanSampledMove(moves[queued - 1], move, blended);
    if (!blend) {
      moves[queued - 1] = last;
      setUp();
    }
  } else if (blend) {
    BlendMoves(moves[queued - 1], move, blendLength);
  }
  moves.push_back(move);
  lastTarget = target;
  if (blend) {
    // The new corner, and the one before the re-planned predecessor.
    MarkUnsettled(queued - 1);
    if (queued >= 2) MarkUnsettled(queued - 2);
    WalkCorners(true);
  }
}

bool TrajectoryPlanner::Step() {
  if (moves.empty()) return false;
  elapsedTime += cycleTime;
  bool produced = moves.front().AdvanceAndEvaluate(cycleTime, currentPosition);
  while (!produced) {
    if (moves.size() == 1) {
      moves.clear();
      frontSampled_ = false;
      return false;
    }
    // The next move starts by the share of this cycle that lay beyond the finished one's end.
    moves[1].HandOver(moves[0]);
    moves.pop_front();
    produced = moves.front().AdvanceAndEvaluate(cycleTime, currentPosition);
  }
  frontSampled_ = true;
  return true;
}

std::size_t TrajectoryPlanner::StepRun(MotionSample* samples, double* clocks, std::size_t capacity) {
  // Only a sampled move keeps its plan while moves are added behind it.
  if (!frontSampled_) return 0;
  const std::size_t run = moves.front().RunCycles(cycleTime, elapsedTime, samples, clocks, capacity);
  if (run > 0) CopyAxisValues(samples[run - 1].position.value, currentPosition.value);
  return run;
}

MotionSample TrajectoryPlanner::GetSample() const {
  MotionSample sample;
  ReadSample(sample);
  return sample;
}

void TrajectoryPlanner::ReadSample(MotionSample& sample) const {
  const WayPoint& front = moves.front();
  sample.time = elapsedTime;
  CopyAxisValues(currentPosition.value, sample.position.value);
  CopyAxisValues(front.axisVelocity, sample.velocity);
  CopyAxisValues(front.axisAccel, sample.accel);
  sample.pathSpeed = front.pathSpeed;
  sample.pathAccel = front.pathAccel;
  sample.move = moves.SerialOf(0);
}

double TrajectoryPlanner::GetTotalTime() {
  double sum = 0.0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // A pending re-plan can move the start speed that the corner before this move compares with.
    if (moves[i].replanPending && i >= 1) MarkUnsettled(i - 1);
    sum = moves[i].GetDuration() + sum;
  }
  return sum;
}

}  // namespace korvath
