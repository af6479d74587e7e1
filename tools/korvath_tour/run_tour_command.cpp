#include <cstdio>
#include <memory>
#include <optional>

#include <korvath/motion/message_number.h>
#include <korvath/analysis/motion_report.h>
#include <korvath/fit/curve_fit_source.h>
#include "tools/korvath_tour/csv_file.h"
#include "tools/korvath_tour/path_deviation_meter.h"
#include "tools/korvath_tour/program_summary.h"
#include "tools/korvath_tour/progress_meter.h"
#include "tools/korvath_tour/report_json.h"
#include "tools/korvath_tour/sample_files.h"
#include "tools/korvath_tour/sweep.h"
#include "tools/korvath_tour/tour_command.h"
#include "tools/korvath_tour/tour_summary.h"

namespace korvath {
namespace {

constexpr char kProgram[] = "korvath-tour: ";

int Fail(std::ostream& err, const std::string& message, int status) {
  err << kProgram << message << '\n';
  return status;
}

// The limits, then the planner's own settings, then the targets: every rule the input must keep,
// checked before any CSV exists.
std::string CheckInputs(const TourCommand& command) {
  if (const TourCheck check = CheckTourLimits(command.request.limits); !check.ok()) return DescribeTourCheck(check);
  if (std::string error = CheckPlannerChoice(command.planner); !error.empty()) return error;
  if (!command.gcodePath.empty()) return {};
  return DescribeTourCheck(CheckTourInputs(command.request), command.targetNoun);
}

// Reads the whole program once before any CSV exists, so that a refusal anywhere in it ends the
// run with its place and nothing written; the reading is cheap beside the planning.
std::string CheckProgram(const TourCommand& command, GcodeStats& stats) {
  if (std::string error = CheckInputs(command); !error.empty()) return error;
  GcodeReader reader(command.gcodePath, command.gcode);
  ProgramMotion motion;
  std::size_t motions = 0;
  while (reader.ReadMotion(motion)) ++motions;
  if (!reader.Error().empty()) return reader.Error();
  stats = reader.Stats();
  if (motions == 0) return "G-code file " + command.gcodePath + " holds no motion: no G0, G1, G2, G3 or G4.";
  return {};
}

// Where each sample goes: the summary always, the sample files when asked for.
struct TourSinks {
  TourSummary& summary;
  SampleFiles& files;
  ProgressMeter& meter;
  std::size_t programLines;
  PathDeviationMeter* deviation = nullptr;

  void operator()(const MotionSample& sample) {
    AddSample(summary, sample);
    files.Add(sample);
    if (deviation) (*deviation)(sample);
    meter.Update(sample.sourceLine, programLines, sample.move + 1, sample.time);
  }
};

// The same and the motion report, which alone needs each move's plan.
struct AnalysedTourSinks {
  TourSinks samples;
  MotionAnalysis& analysis;

  void operator()(const MovePlan& move) { analysis(move); }
  void operator()(const MotionSample& sample) {
    samples(sample);
    analysis(sample);
  }
};

// A file's moves as the planner takes them: with fitCurves, runs of short lines as curves, counted
// in `fitted`.
class CommandMoves {
 public:
  CommandMoves(const TourCommand& command, MoveSource& moves) : moves_(moves) {
    if (command.fitCurves) {
      FitSettings settings;
      settings.tolerance = command.planner.smooth.tolerance;
      fit_.emplace(moves, settings);
    }
  }
  MoveSource& Source() { return fit_ ? static_cast<MoveSource&>(*fit_) : moves_; }
  std::optional<FitStats> Fitted() const { return fit_ ? std::optional(fit_->Stats()) : std::nullopt; }

 private:
  MoveSource& moves_;
  std::optional<CurveFitSource> fit_;
};

std::string FitSummary(const std::optional<FitStats>& fitted) {
  return fitted ? "fitted:              " + DescribeFitStats(*fitted) + "\n" : "";
}

// The times only: one line per move as it is planned, so a long program prints as it goes.
int RunTimeOnly(const TourCommand& command, std::ostream& out, std::ostream& err) {
  const bool program = !command.gcodePath.empty();
  GcodeStats stats;
  if (const std::string error = program ? CheckProgram(command, stats) : CheckInputs(command); !error.empty())
    return Fail(err, error, kExitBadInput);
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(command.planner);
  char row[96];
  std::snprintf(row, sizeof row, "%8s  %8s  %12s  %12s  %10s\n", "move", "line", "start s", "duration s", "dwell s");
  out << row;
  const auto print = [&](const MoveTiming& m) {
    const std::string line = m.sourceLine ? std::to_string(m.sourceLine) : "-";
    std::snprintf(row, sizeof row, "%8llu  %8s  %12.6f  %12.6f  %10.3f\n", static_cast<unsigned long long>(m.move + 1),
                  line.c_str(), m.start, m.duration, m.dwell);
    out << row;
  };
  TourOutcome outcome;
  std::optional<FitStats> fitted;
  if (program) {
    GcodeReader reader(command.gcodePath, command.gcode);
    CommandMoves moves(command, reader);
    outcome = TimeTour(*planner, command.request, moves.Source(), command.window, print);
    fitted = moves.Fitted();
  } else if (command.fitCurves) {
    TourTargetMoves targets(command.request);
    CommandMoves moves(command, targets);
    outcome = TimeTour(*planner, command.request, moves.Source(), command.window, print);
    fitted = moves.Fitted();
  } else {
    outcome = TimeTour(*planner, command.request, command.window, print);
  }
  if (!outcome.ok()) return Fail(err, outcome.error, kExitBadInput);
  out << FitSummary(fitted) << "moves queued:        " << outcome.movesQueued << '\n'
      << "planned time:        " << MessageNumber(outcome.totalTime, 9) << " s\n";
  return kExitOk;
}

}  // namespace

int RunTourCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   ProgressSettings progress) {
  const ParsedTourCommand parsed = ParseTourCommand(argc, argv);
  if (!parsed.helpText.empty()) {
    out << parsed.helpText;
    return kExitOk;
  }
  if (!parsed.error.empty()) return Fail(err, parsed.error, kExitBadInput);
  const TourCommand& command = parsed.command;
  if (command.sweep) return RunSweepCommand(command, out, err);
  if (command.timeOnly) return RunTimeOnly(command, out, err);

  // Everything the input decides is checked here, before any CSV file exists; a streamed program's
  // length is only known by stepping it, and the CSV then stays a temporary file until it ends.
  const bool program = !command.gcodePath.empty();
  const bool streamed = command.window > 0;
  TourOutcome outcome;
  GcodeStats programStats;
  outcome.error = program ? CheckProgram(command, programStats) : CheckInputs(command);
  if (!outcome.ok()) return Fail(err, outcome.error, kExitBadInput);
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(command.planner);
  // Fitted targets stream through the window, 0 queuing them all first, as a program does.
  if (!program && !streamed && !command.fitCurves) {
    outcome = QueueTour(*planner, command.request);
    if (!outcome.ok()) return Fail(err, outcome.error, kExitBadInput);
  }

  const bool csvToStdout = command.csvPath == kCsvToStdout;
  const bool jsonToStdout = command.reportJsonPath == kCsvToStdout;
  SampleFiles files(command.csvPath, command.npyPath, out);
  if (!files.error().empty()) return Fail(err, files.error(), kExitBadInput);
  std::optional<PendingFile> jsonFile;
  if (!command.reportJsonPath.empty() && !jsonToStdout) {
    jsonFile.emplace(command.reportJsonPath, "JSON");
    if (!jsonFile->error().empty()) return Fail(err, jsonFile->error(), kExitBadInput);
  }
  TourSummary summary;
  ProgressMeter meter(err, progress);
  std::optional<MotionAnalysis> analysis;
  if (command.analysed()) analysis.emplace();
  TourSinks samples{summary, files, meter, programStats.lines};
  std::optional<PathDeviationMeter> deviation;
  if (command.pathDeviation) samples.deviation = &deviation.emplace(command);
  std::optional<FitStats> fitted;
  const auto run = [&](auto&& sink) {
    if (program) {
      GcodeReader reader(command.gcodePath, command.gcode);
      CommandMoves moves(command, reader);
      outcome = StreamTour(*planner, command.request, moves.Source(), command.window, sink);
      fitted = moves.Fitted();
    } else if (command.fitCurves) {
      TourTargetMoves targets(command.request);
      CommandMoves moves(command, targets);
      outcome = StreamTour(*planner, command.request, moves.Source(), command.window, sink);
      fitted = moves.Fitted();
    } else if (streamed) {
      outcome = StreamTour(*planner, command.request, command.window, sink);
    } else {
      SampleTour(*planner, outcome, sink);
    }
  };
  if (analysis)
    run(AnalysedTourSinks{samples, *analysis});
  else
    run(samples);
  meter.Finish();
  // A streamed program fails only by outgrowing the sample bound, which is the input's doing.
  if (!outcome.ok()) return Fail(err, outcome.error, program || streamed ? kExitBadInput : kExitFailed);
  if (!files.Finish()) return Fail(err, files.error(), kExitFailed);

  // With the CSV or the JSON on standard output, the text goes to the error stream so they stay clean.
  std::ostream& text = csvToStdout || jsonToStdout ? err : out;
  if (program)
    text << FormatProgramSummary(programStats, command.planner.kind == PlannerKind::Smooth, command.gcode.keepArcs);
  text << FitSummary(fitted);
  // A program's time is the whole planned motion, stepped.
  text << FormatSummary(summary, outcome, streamed && !program);
  if (deviation) text << deviation->Summary();
  if (!analysis) return kExitOk;

  const MotionReport report = analysis->Finish();
  if (command.report) text << '\n' << FormatReport(report);
  if (jsonFile) {
    jsonFile->stream() << ReportJson(report, fitted);
    if (!jsonFile->Commit()) return Fail(err, jsonFile->error(), kExitFailed);
  } else if (jsonToStdout && !(out << ReportJson(report, fitted) << std::flush)) {
    return Fail(err, "Writing the report to standard output failed.", kExitFailed);
  }
  if (command.check && !report.limitsHeld()) {
    const std::size_t count = report.totals.violations;
    err << kProgram << "the motion went over its limits (" << count << (count == 1 ? " violation" : " violations")
        << "):\n"
        << FormatViolations(report);
    return kExitLimitsBroken;
  }
  return kExitOk;
}

}  // namespace korvath
