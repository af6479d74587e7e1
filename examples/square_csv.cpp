// Runs the test bench's default tour, a 100 × 100 square with blended corners, and writes one CSV
// row per cycle: square_csv [FILE] (square.csv by default).

#include <cstdio>
#include <fstream>
#include <iostream>

#include <korvath/planner/blend_planner.h>
#include <korvath/tour/tour.h>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "square.csv";
  std::ofstream csv(path);
  if (!csv) {
    std::cerr << path << ": cannot be written.\n";
    return 2;
  }
  csv.precision(17);  // every double reads back as itself
  csv << "t,x,y,z,a,path_speed,path_accel\n";

  korvath::TourRequest request;  // feedrate 200, acceleration 400, jerk 1000
  request.targets = korvath::ClosedTourTargets(korvath::kDefaultWaypoints);

  korvath::BlendPlanner planner;  // blend length 10
  const korvath::TourOutcome outcome = korvath::RunTour(planner, request, [&](const korvath::MotionSample& s) {
    csv << s.time << ',' << s.position[0] << ',' << s.position[1] << ',' << s.position[2] << ',' << s.position[3] << ','
        << s.pathSpeed << ',' << s.pathAccel << '\n';
  });
  if (!outcome.ok()) {
    std::cerr << outcome.error << '\n';
    return 2;
  }
  csv.close();
  if (!csv) {
    std::cerr << path << ": writing failed.\n";
    return 2;
  }
  std::printf("%zu moves, %.3f s, %zu samples written to %s\n", outcome.movesQueued, outcome.totalTime, outcome.samples,
              path);
}
