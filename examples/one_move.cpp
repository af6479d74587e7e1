// Plans one move and samples it once per control cycle: the shortest use of the planner.

#include <cstdio>

#include <korvath/korvath.h>

int main() {
  korvath::TrajectoryPlanner planner;
  planner.Reset(korvath::AxisPosition{}, 1000.0);  // start at the origin; jerk limit 1000 mm/s³
  planner.cycleTime = 0.001;                       // s: one sample a millisecond

  const korvath::AxisPosition target{{100.0, 50.0, 0.0, 90.0}};  // X, Y, Z in mm, A in degrees
  planner.AddMove(target, 200.0, 400.0);                         // feedrate mm/s, acceleration mm/s²
  std::printf("The move takes %.3f s.\n", planner.GetTotalTime());

  for (int cycle = 1; planner.Step(); ++cycle) {
    const korvath::MotionSample s = planner.GetSample();
    if (cycle % 100 == 0)
      std::printf("t %5.3f s  X %7.3f  Y %7.3f  A %7.3f  path speed %7.3f\n", s.time, s.position[0], s.position[1],
                  s.position[3], s.pathSpeed);
  }
  const korvath::AxisPosition end = planner.GetCurrentPosition();
  std::printf("Ended at X %.3f  Y %.3f  A %.3f after %.3f s.\n", end[0], end[1], end[3], planner.elapsedTime);
}
