// Plans one move and samples it once per control cycle: the shortest use of a planner.
#include <cstdio>

#include <korvath/korvath.h>

int main() {
  korvath::BlendPlanner blend;              // corners blended over 10 mm, one sample a millisecond
  korvath::MotionPlanner& planner = blend;  // every planner is used through this interface
  planner.Reset(korvath::AxisPosition{});   // at rest at the origin

  korvath::MoveRequest move;
  move.target = {{100.0, 50.0, 0.0, 90.0}};                       // X, Y, Z in mm, A in degrees
  move.feedrate = 200.0, move.accel = 400.0, move.jerk = 1000.0;  // mm/s, mm/s², mm/s³
  if (const korvath::MoveVerdict verdict = planner.Add(move); !verdict.accepted())
    return std::printf("refused: %s\n", korvath::DescribeVerdict(verdict).c_str()), 2;

  std::printf("planned: %.3f s\n", planner.PlannedTime());
  while (planner.Step()) {
    const korvath::MotionSample& s = planner.Sample();
    std::printf("%.3f s  X %.3f  Y %.3f  A %.3f  %.3f mm/s\n", s.time, s.position[0], s.position[1], s.position[3],
                s.pathSpeed);
  }
}
