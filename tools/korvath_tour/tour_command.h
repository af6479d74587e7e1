#pragma once

// The korvath-tour command: its options read into a tour request, and the whole run from the
// arguments to the exit status, with the streams passed in so that tests can call it.

#include <optional>
#include <ostream>
#include <string>

#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/tour/job.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>
#include "tools/korvath_tour/progress_meter.h"
#include "tools/korvath_tour/sweep_range.h"

namespace korvath {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the input was fine but the run could not finish
inline constexpr int kExitBadInput = 2;  // an option, the moves file or a limit was rejected
inline constexpr int kExitLimitsBroken = 3;  // with --check: the motion went over a limit

inline constexpr char kCsvToStdout[] = "-";

struct TourCommand {
  TourRequest request;
  PlannerChoice planner;
  std::string targetNoun = "Target";  // how messages name the request's targets: "Waypoint" for --wp1 to --wp3
  std::string csvPath;     // empty: no CSV; kCsvToStdout: CSV on standard output
  std::string npyPath;     // empty: no NumPy file
  std::size_t window = 0;  // 0: queue every move before stepping, as the test bench does
  std::string movesPath;   // the moves file the request's targets were read from; empty for the waypoints
  std::string gcodePath;   // a part program to run instead of the targets
  GcodeOptions gcode;
  bool report = false;          // print the motion report after the summary
  std::string reportJsonPath;   // empty: none; kCsvToStdout: on standard output
  bool check = false;           // the exit status says whether every limit held
  bool timeOnly = false;        // plan and print the times, without sampling
  bool pathDeviation = false;   // print the samples' largest distance from the programmed path
  // False with --no-fit: the smooth planner gets a file's short lines as they are (FitsCurves says when).
  bool fitCurves = true;
  std::optional<SweepRange> sweep;  // run once per value of a setting, a CSV row each

  bool analysed() const { return report || check || !reportJsonPath.empty(); }
};

// What the arguments asked for. `error` says what is wrong with them; `helpText` is set when help
// was asked for, and the run ends there.
struct ParsedTourCommand {
  TourCommand command;
  std::string error;
  std::string helpText;
};

ParsedTourCommand ParseTourCommand(int argc, const char* const* argv);

// The run the command describes, in `mode`: its waypoints, moves file or G-code program (read afresh
// for every run), its planner, limits and window. A single run and every value of a sweep run it.
Job JobOf(const TourCommand& command, JobMode mode);

// Parses, plans, writes the CSV and prints the summary; returns the exit status. Progress goes to
// `err` as `progress` says (main shows it when standard error is a terminal).
int RunTourCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   ProgressSettings progress = {});

}  // namespace korvath
