// Plans one move and samples it once per control cycle: the shortest use of a planner.

#include <cmath>
#include <cstdio>

#include <korvath/korvath.h>

int main() {
  korvath::SpecPlanner spec;             // blended corners of 10 mm, one cycle a millisecond
  korvath::MotionPlanner& planner = spec;  // every planner is used through this interface
  planner.Reset(korvath::AxisPosition{});  // start at the origin

  korvath::MoveRequest move;
  move.target = {{100.0, 50.0, 0.0, 90.0}};  // X, Y, Z in mm, A in degrees
  move.feedrate = 200.0;                     // mm/s
  move.accel = 400.0;                        // mm/s²
  move.jerk = 1000.0;                        // mm/s³
  const korvath::MoveVerdict verdict = planner.Add(move);
  if (!verdict.accepted()) return std::printf("refused: %s\n", korvath::DescribeVerdict(verdict).c_str()), 2;
  std::printf("The move takes %.3f s.\n", planner.PlannedTime());

  while (planner.Step()) {
    const korvath::MotionSample& s = planner.Sample();
    if (planner.StartedMove()) std::printf("move %llu starts at %.3f s\n", static_cast<unsigned long long>(s.move + 1), planner.Plan().startTime);
    if (std::llround(s.time / 0.001) % 100 == 0)
      std::printf("t %5.3f s  X %7.3f  Y %7.3f  A %7.3f  path speed %7.3f\n", s.time, s.position[0], s.position[1],
                  s.position[3], s.pathSpeed);
  }
  const korvath::AxisPosition end = planner.Sample().position;
  std::printf("Ended at X %.3f  Y %.3f  A %.3f after %.3f s.\n", end[0], end[1], end[3], planner.Sample().time);
}
