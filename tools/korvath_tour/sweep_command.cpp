/*
 * Carries a parsed sweep through to its exit status: it checks the setting against the planner,
 * opens the CSV target, runs all values and writes the rows only if none of them failed.
 */
#include <optional>

#include <korvath/program/number_text.h>
#include "tools/korvath_tour/csv_file.h"
#include "tools/korvath_tour/sweep.h"

namespace korvath {

// The command's sweep must be set, as it is dereferenced without a test.
int RunSweepCommand(const TourCommand& command, std::ostream& out, std::ostream& err) {
  const auto fail = [&](const std::string& message, int status) {
    err << "korvath-tour: " << message << '\n';
    return status;
  };
  if (std::string error = CheckSweepSetting(command.planner, command.sweep->setting); !error.empty())
    return fail(error, kExitBadInput);
  std::optional<PendingFile> file;
  if (!command.csvPath.empty() && command.csvPath != kCsvToStdout) {
    // Opened before the runs, so that a path that cannot be created is refused before any
    // planning.
    file.emplace(command.csvPath, "CSV");
    if (!file->error().empty()) return fail(file->error(), kExitBadInput);
  }
  const std::vector<SweepRow> rows = RunSweep(command, *command.sweep, command.timeOnly);
  // The first value that failed names the rule; every value is run under the same rules but its own.
  for (const SweepRow& row : rows)
    if (!row.error.empty())
      return fail(
          std::string(SweepSettingName(command.sweep->setting)) + " " + FormatShortest(row.value) + ": " + row.error,
          kExitBadInput);
  WriteSweepCsv(file ? file->stream() : out, rows, command.timeOnly);
  // The file is committed only once all rows are written, so a failed value above returns before
  // this step.
  if (file && !file->Commit()) return fail(file->error(), kExitFailed);
  return kExitOk;
}

}  // namespace korvath
