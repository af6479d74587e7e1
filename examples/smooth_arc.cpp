// The limit-keeping planner through the same interface: a line, then a half circle kept as an arc,
// turned into with a curvature-continuous join; every limit holds on every sample.
#include <cstdio>

#include <korvath/smooth/smooth_planner.h>

int main() {
  korvath::SmoothPlanner smooth({.tolerance = 0.01});  // the path within 0.01 mm of the program
  korvath::MotionPlanner& planner = smooth;
  planner.Reset(korvath::AxisPosition{});

  korvath::MoveRequest line;
  line.target = {{50.0, 0.0}};
  line.feedrate = 50.0, line.accel = 400.0, line.jerk = 1000.0;  // mm/s, mm/s², mm/s³
  korvath::MoveRequest arc = line;
  arc.target = {{50.0, 40.0}};  // a half circle about (50, 20), counterclockwise in X-Y
  arc.path.shape = korvath::PathShape::Arc;
  arc.path.arc = {.centreFirst = 50.0, .centreSecond = 20.0, .sweep = 3.141592653589793};
  for (const korvath::MoveRequest& move : {line, arc})
    if (const korvath::MoveVerdict verdict = planner.Add(move); !verdict.accepted())
      return std::printf("refused: %s\n", korvath::DescribeVerdict(verdict).c_str()), 2;

  std::printf("planned: %.3f s\n", planner.PlannedTime());
  for (int cycle = 1; planner.Step(); ++cycle) {
    const korvath::MotionSample& s = planner.Sample();
    if (cycle % 250 == 0 || s.startsMove)
      std::printf("%.3f s  X %8.3f  Y %8.3f  %6.2f mm/s  move %llu\n", s.time, s.position[0], s.position[1],
                  s.pathSpeed, static_cast<unsigned long long>(s.move));
  }
}
