#include <optional>

#include "tools/korvath_tour/csv_file.h"
#include "tools/korvath_tour/csv_writer.h"
#include "tools/korvath_tour/program_summary.h"
#include "tools/korvath_tour/progress_meter.h"
#include "tools/korvath_tour/tour_command.h"
#include "tools/korvath_tour/tour_summary.h"

namespace korvath {
namespace {

constexpr char kProgram[] = "korvath-tour: ";

int Fail(std::ostream& err, const std::string& message, int status) {
  err << kProgram << message << '\n';
  return status;
}

// Reads the whole program once before any CSV exists, so that a refusal anywhere in it ends the
// run with its place and nothing written; the reading is cheap beside the planning.
std::string CheckProgram(const TourCommand& command, GcodeStats& stats) {
  if (std::string error = ValidateTourLimits(command.request.limits); !error.empty()) return error;
  GcodeReader reader(command.gcodePath, command.gcode);
  ProgramMotion motion;
  std::size_t motions = 0;
  while (reader.ReadMotion(motion)) ++motions;
  if (!reader.Error().empty()) return reader.Error();
  stats = reader.Stats();
  if (motions == 0) return "G-code file " + command.gcodePath + " holds no motion: no G0, G1, G2, G3 or G4.";
  return {};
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

  // Everything the input decides is checked here, before any CSV file exists; a streamed program's
  // length is only known by stepping it, and the CSV then stays a temporary file until it ends.
  TrajectoryPlanner planner;
  const bool program = !command.gcodePath.empty();
  const bool streamed = command.window > 0;
  TourOutcome outcome;
  GcodeStats programStats;
  if (program)
    outcome.error = CheckProgram(command, programStats);
  else if (streamed)
    outcome.error = ValidateTourInputs(command.request);
  else
    outcome = QueueTour(planner, command.request);
  if (!outcome.ok()) return Fail(err, outcome.error, kExitBadInput);

  const bool csvToStdout = command.csvPath == kCsvToStdout;
  std::optional<PendingFile> file;
  if (!command.csvPath.empty() && !csvToStdout) {
    file.emplace(command.csvPath);
    if (!file->error().empty()) return Fail(err, file->error(), kExitBadInput);
  }
  std::ostream* csv = csvToStdout ? &out : file ? &file->stream() : nullptr;

  if (csv) WriteCsvHeader(*csv);
  TourSummary summary;
  ProgressMeter meter(err, progress);
  const auto sink = [&](const TourSample& sample) {
    AddSample(summary, sample);
    if (csv) WriteCsvRow(*csv, sample);
    meter.Update(sample.sourceLine, programStats.lines, sample.move + 1, sample.time);
  };
  if (program) {
    GcodeReader reader(command.gcodePath, command.gcode);
    outcome = StreamTour(planner, command.request, reader, command.window, sink);
  } else if (streamed) {
    outcome = StreamTour(planner, command.request, command.window, sink);
  } else {
    SampleTour(planner, outcome, sink);
  }
  meter.Finish();
  // A streamed program fails only by outgrowing the sample bound, which is the input's doing.
  if (!outcome.ok()) return Fail(err, outcome.error, program || streamed ? kExitBadInput : kExitFailed);
  if (file && !file->Commit()) return Fail(err, file->error(), kExitFailed);
  if (csvToStdout && !out.flush()) return Fail(err, "Writing the CSV to standard output failed.", kExitFailed);

  // With the CSV on standard output, the summary goes to the error stream so the CSV stays clean.
  std::ostream& report = csvToStdout ? err : out;
  if (program) report << FormatProgramSummary(programStats);
  // A program's time is the whole planned motion, stepped.
  report << FormatSummary(summary, outcome, streamed && !program);
  return kExitOk;
}

}  // namespace korvath
