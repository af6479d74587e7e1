// A program that uses the layers above the planner: targets read by the program library, run as
// a tour by the tour library through the motion interface, and reported on by the analysis
// library; the targets checked against a machine's travel read by the machine library.

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include <korvath/analysis/motion_report.h>
#include <korvath/machine/machine_file.h>
#include <korvath/program/moves_file.h>
#include <korvath/tour/job.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

int main() {
  std::istringstream text("100, 0\n100, 100\n# back\n0, 100\n0, 0\n");
  const korvath::MovesFile program = korvath::ParseMoves(text, "square");
  if (!program.ok()) return std::puts(program.error.c_str()), 1;

  const korvath::MachineFile machine = korvath::ParseMachine(
      "[axes.X]\nkind = \"linear\"\nvelocity = 100\naccel = 500\njerk = 1e5\ntravel = [0, 100]\n"
      "[axes.Y]\nkind = \"linear\"\nvelocity = 100\naccel = 500\njerk = 1e5\ntravel = [0, 100]\n",
      "square.toml");
  if (!machine.ok()) return std::puts(machine.error.c_str()), 1;
  for (const korvath::AxisPosition& target : program.targets)
    if (!korvath::CheckTravel(machine.machine.limits, target).ok()) return std::puts("the square left the travel"), 1;

  korvath::PlannerChoice choice;
  choice.blend.blendLength = 10.0;
  if (const std::string error = korvath::CheckPlannerChoice(choice); !error.empty()) return std::puts(error.c_str()), 1;
  const std::unique_ptr<korvath::MotionPlanner> planner = korvath::MakePlanner(choice);

  korvath::TourRequest request;
  request.targets = program.targets;
  korvath::AxisPosition last;
  const korvath::TourOutcome outcome =
      korvath::RunTour(*planner, request, [&](const korvath::MotionSample& s) { last = s.position; });
  if (!outcome.ok()) return std::puts(outcome.error.c_str()), 1;
  // Back at the origin within a crawl of the last cycle.
  double squares = 0.0;
  for (double value : last.value) squares += value * value;
  if (outcome.movesQueued != 4 || std::sqrt(squares) > 0.01) return std::puts("the square did not close"), 1;
  std::printf("square: %zu moves, %zu samples\n", outcome.movesQueued, outcome.samples);

  korvath::MotionAnalysis analysis;
  korvath::RunTour(*planner, request, analysis);
  const korvath::MotionReport report = analysis.Finish();
  if (report.totals.moves != 4 || report.totals.corners != 3) return std::puts("the report missed moves"), 1;
  std::printf("%s", korvath::FormatReport(report).c_str());

  // The same square as a moves file's job on the smooth planner: its lines go through the fit.
  korvath::Job job;
  job.source = korvath::JobSource::Targets;
  job.request = request;
  job.planner.kind = korvath::PlannerKind::Smooth;
  std::size_t samples = 0;
  const korvath::JobOutcome ran = korvath::Run(job, [&](const korvath::MotionSample&) { ++samples; });
  if (!ran.ok() || !ran.fitted || samples != ran.tour.samples) return std::puts("the job did not run whole"), 1;
  std::printf("square as a job: %zu samples\n", samples);
}
