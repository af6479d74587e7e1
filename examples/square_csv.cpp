// Runs the test bench's default tour, a 100 × 100 square with blended corners, and writes one CSV
// row per cycle: square_csv [FILE] (square.csv by default).

#include <cstdio>
#include <fstream>
#include <iostream>

#include <korvath/tour/job.h>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "square.csv";
  std::ofstream csv(path);
  if (!csv) {
    std::cerr << path << ": cannot be written.\n";
    return 2;
  }
  csv.precision(17);  // every double reads back as itself
  csv << "t,x,y,z,a,path_speed,path_accel\n";

  korvath::Job job;  // the blending planner, blend length 10; feedrate 200, acceleration 400, jerk 1000
  job.request.targets = korvath::ClosedTourTargets(korvath::kDefaultWaypoints);

  const korvath::JobOutcome ran = korvath::Run(job, [&](const korvath::MotionSample& s) {
    csv << s.time << ',' << s.position[0] << ',' << s.position[1] << ',' << s.position[2] << ',' << s.position[3] << ','
        << s.pathSpeed << ',' << s.pathAccel << '\n';
  });
  if (!ran.ok()) {
    std::cerr << ran.error() << '\n';
    return 2;
  }
  const korvath::TourOutcome& outcome = ran.tour;
  csv.close();
  if (!csv) {
    std::cerr << path << ": writing failed.\n";
    return 2;
  }
  std::printf("%zu moves, %.3f s, %zu samples written to %s\n", outcome.movesQueued, outcome.totalTime, outcome.samples,
              path);
}
