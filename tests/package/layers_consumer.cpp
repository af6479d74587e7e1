// A program that uses the layers above the planner: targets read by the program library, run as
// a tour by the tour library, and reported on by the analysis library.

#include <cstdio>
#include <sstream>

#include <korvath/analysis/motion_report.h>
#include <korvath/program/moves_file.h>
#include <korvath/tour/tour.h>

int main() {
  std::istringstream text("100, 0\n100, 100\n# back\n0, 100\n0, 0\n");
  const korvath::MovesFile program = korvath::ParseMoves(text, "square");
  if (!program.ok()) return std::puts(program.error.c_str()), 1;

  korvath::TourRequest request;
  request.targets = program.targets;
  korvath::TrajectoryPlanner planner;
  korvath::AxisPosition last;
  const korvath::TourOutcome outcome =
      korvath::RunTour(planner, request, [&](const korvath::MotionSample& s) { last = s.position; });
  if (!outcome.ok()) return std::puts(outcome.error.c_str()), 1;
  // Back at the origin within a crawl of the last cycle.
  if (outcome.movesQueued != 4 || korvath::AxisDistance(last, korvath::AxisPosition{}) > 0.01)
    return std::puts("the square did not close"), 1;
  std::printf("square: %zu moves, %zu samples\n", outcome.movesQueued, outcome.samples);

  korvath::MotionAnalysis analysis;
  korvath::RunTour(planner, request, analysis);
  const korvath::MotionReport report = analysis.Finish();
  if (report.totals.moves != 4 || report.totals.corners != 3) return std::puts("the report missed moves"), 1;
  std::printf("%s", korvath::FormatReport(report).c_str());
}
