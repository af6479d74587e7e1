#include <optional>

#include "tools/korvath_tour/csv_file.h"
#include "tools/korvath_tour/csv_writer.h"
#include "tools/korvath_tour/tour_command.h"
#include "tools/korvath_tour/tour_summary.h"

namespace korvath {
namespace {

constexpr char kProgram[] = "korvath-tour: ";

int Fail(std::ostream& err, const std::string& message, int status) {
  err << kProgram << message << '\n';
  return status;
}

}  // namespace

int RunTourCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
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
  const bool streamed = command.window > 0;
  TourOutcome outcome;
  if (streamed)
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
  const auto sink = [&](const TourSample& sample) {
    AddSample(summary, sample);
    if (csv) WriteCsvRow(*csv, sample);
  };
  if (streamed)
    outcome = StreamTour(planner, command.request, command.window, sink);
  else
    SampleTour(planner, outcome, sink);
  // A streamed program fails only by outgrowing the sample bound, which is the input's doing.
  if (!outcome.ok()) return Fail(err, outcome.error, streamed ? kExitBadInput : kExitFailed);
  if (file && !file->Commit()) return Fail(err, file->error(), kExitFailed);
  if (csvToStdout && !out.flush()) return Fail(err, "Writing the CSV to standard output failed.", kExitFailed);

  // With the CSV on standard output, the summary goes to the error stream so the CSV stays clean.
  (csvToStdout ? err : out) << FormatSummary(summary, outcome, streamed);
  return kExitOk;
}

}  // namespace korvath
