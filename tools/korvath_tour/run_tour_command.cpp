#include <cstdio>
#include <memory>
#include <optional>

#include <korvath/motion/message_number.h>
#include <korvath/analysis/motion_report.h>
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

// The limits and the planner's settings, checked before any CSV exists. The moves are checked on
// their way into the run, before its first sample, and a refused one leaves no file behind.
std::string CheckSettings(const Job& job) { return DescribeJobCheck(job, CheckJobSettings(job)); }

// Reads the whole program once before any CSV exists, so that a refusal anywhere in it ends the
// run with its place and nothing written; the reading is cheap beside the planning.
std::string CheckProgram(const TourCommand& command, const Job& job, GcodeStats& stats) {
  if (std::string error = CheckSettings(job); !error.empty()) return error;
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
  bool started = false;  // the job was accepted and queued: a failure after is the run's

  void operator()(const JobStart&) { started = true; }
  void operator()(const MotionSample& sample) {
    AddSample(summary, sample);
    files.Add(sample);
    if (deviation) (*deviation)(sample);
    meter.Update(sample.sourceLine, programLines, sample.move + 1, sample.time);
  }
};

// The same and the motion report, which alone needs each move's plan.
struct AnalysedTourSinks {
  TourSinks& samples;
  MotionAnalysis& analysis;

  void operator()(const JobStart& start) { samples(start); }
  void operator()(const MovePlan& move) { analysis(move); }
  void operator()(const MotionSample& sample) {
    samples(sample);
    analysis(sample);
  }
};

std::string FitSummary(const std::optional<FitStats>& fitted) {
  return fitted ? "fitted:              " + DescribeFitStats(*fitted) + "\n" : "";
}

// One line per move as it is planned, under a heading printed once the job is accepted.
struct TimeTable {
  std::ostream& out;

  void operator()(const JobStart&) {
    char row[96];
    std::snprintf(row, sizeof row, "%8s  %8s  %12s  %12s  %10s\n", "move", "line", "start s", "duration s", "dwell s");
    out << row;
  }
  void operator()(const MoveTiming& m) {
    char row[96];
    const std::string line = m.sourceLine ? std::to_string(m.sourceLine) : "-";
    std::snprintf(row, sizeof row, "%8llu  %8s  %12.6f  %12.6f  %10.3f\n", static_cast<unsigned long long>(m.move + 1),
                  line.c_str(), m.start, m.duration, m.dwell);
    out << row;
  }
};

// The times only: one line per move as it is planned, so a long program prints as it goes.
int RunTimeOnly(const TourCommand& command, std::ostream& out, std::ostream& err) {
  const Job job = JobOf(command, JobMode::TimeOnly);
  GcodeStats stats;
  if (const std::string error = command.gcodePath.empty() ? CheckSettings(job) : CheckProgram(command, job, stats);
      !error.empty())
    return Fail(err, error, kExitBadInput);
  const JobOutcome outcome = Run(job, TimeTable{out});
  if (!outcome.ok()) return Fail(err, outcome.error(), kExitBadInput);
  out << FitSummary(outcome.fitted) << "moves queued:        " << outcome.tour.movesQueued << '\n'
      << "planned time:        " << MessageNumber(outcome.tour.totalTime, 9) << " s\n";
  return kExitOk;
}

}  // namespace

Job JobOf(const TourCommand& command, JobMode mode) {
  Job job;
  job.request = command.request;
  job.planner = command.planner;
  job.window = command.window;
  job.mode = mode;
  job.fitCurves = command.fitCurves;
  job.targetNoun = command.targetNoun;
  if (command.gcodePath.empty()) {
    job.source = command.movesPath.empty() ? JobSource::Tour : JobSource::Targets;
    return job;
  }
  job.source = JobSource::Moves;
  // The reader keeps arcs whole as the options say, which the planner chosen set.
  job.openMoves = [path = command.gcodePath, options = command.gcode](bool) {
    return std::make_unique<GcodeReader>(path, options);
  };
  return job;
}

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

  // The settings and a program's text are checked here, before any CSV file exists; the moves on
  // their way into the run, before its first sample. The files stay temporary until the run ends,
  // so a refusal leaves none behind.
  const bool program = !command.gcodePath.empty();
  const bool streamed = command.window > 0;
  const Job job = JobOf(command, command.analysed() ? JobMode::Report : JobMode::Sample);
  GcodeStats programStats;
  if (const std::string error = program ? CheckProgram(command, job, programStats) : CheckSettings(job); !error.empty())
    return Fail(err, error, kExitBadInput);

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
  const JobOutcome ran = analysis ? Run(job, AnalysedTourSinks{samples, *analysis}) : Run(job, samples);
  const TourOutcome& outcome = ran.tour;
  const std::optional<FitStats>& fitted = ran.fitted;
  meter.Finish();
  // A streamed program fails only by outgrowing the sample bound or by a refused move, and a queued
  // tour before it starts, by a refused target or by needing too many samples: the input's doing.
  if (!outcome.ok())
    return Fail(err, outcome.error, program || streamed || !samples.started ? kExitBadInput : kExitFailed);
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
