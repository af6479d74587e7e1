// A program that uses the planner alone: one move, stepped to its end, must end on its target; the
// same move planned through the motion interface must end there too.

#include <cmath>
#include <cstdio>

#include <korvath/korvath.h>

int main() {
  korvath::TrajectoryPlanner planner;
  planner.Reset(korvath::AxisPosition{}, 1000.0);
  planner.cycleTime = 0.001;
  const korvath::AxisPosition target{{10.0, 5.0, 0.0, 3.0}};
  planner.AddMove(target, 200.0, 400.0);

  const double cycles = planner.GetTotalTime() / planner.cycleTime;
  long steps = 0;
  while (planner.Step())
    if (++steps > cycles + 2) return std::puts("stepping did not end"), 1;

  const korvath::AxisPosition end = planner.GetCurrentPosition();
  // The last cycle ends within a crawl of the target: a thousandth of the move.
  if (steps == 0 || korvath::AxisDistance(end, target) > 0.01) return std::puts("missed the target"), 1;
  std::printf("one move: %ld cycles, ended at %.4f, %.4f\n", steps, end[0], end[1]);

  korvath::BlendPlanner blend({.blendLength = 10.0});
  korvath::MotionPlanner& motion = blend;
  if (motion.Add({target, 200.0, 400.0, 1000.0}).check != korvath::MoveCheck::Queued)
    return std::puts("the interface refused the move"), 1;
  const double planned = motion.PlannedTime() / motion.CycleTime();
  long samples = 0;
  korvath::AxisPosition last;
  for (long calls = 0; motion.Queued() > 0; ++calls) {
    if (calls > planned + 2) return std::puts("stepping through the interface did not end"), 1;
    if (!motion.Step()) continue;
    ++samples;
    last = motion.Sample().position;
  }
  if (samples != steps || !(last == end)) return std::puts("the interface ran the move differently"), 1;
  std::printf("one move through the interface: %ld samples\n", samples);
}
