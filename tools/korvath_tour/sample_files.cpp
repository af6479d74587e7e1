/*
 * Turns each motion sample into one row of numbers and hands it to the CSV pipeline, the NumPy
 * block or both. The constructor opens the outputs, AddRow feeds them and counts the rows, and
 * Finish needs that count for the NumPy header before it closes and commits the files. A failure
 * in the constructor stays in error_, and Finish then returns false at once.
 */
#include "tools/korvath_tour/sample_files.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "tools/korvath_tour/csv_writer.h"
#include "tools/korvath_tour/npy_writer.h"
#include "tools/korvath_tour/tour_command.h"

namespace korvath {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// Room gives the place to write to, and Advance takes the end of what was written, not a length.
void Put(BlockOutput& output, std::string_view bytes) {
  char* place = output.Room(bytes.size());
  std::memcpy(place, bytes.data(), bytes.size());
  output.Advance(place + bytes.size());
}

}  // namespace

SampleFiles::SampleFiles(const std::string& csvPath, const std::string& npyPath, std::ostream& out) {
  if (!csvPath.empty() && !npyPath.empty() && SameFile(csvPath, npyPath)) {
    error_ = "--csv and --npy both name " + npyPath + "; give each its own file.";
    return;
  }
  const std::string head = std::string(kCsvHeader) + "\n";
  if (csvPath == kCsvToStdout) {
    csv_.emplace(out, head);
  } else if (!csvPath.empty()) {
    csvFile_.emplace(csvPath, "CSV");
    if (error_ = csvFile_->error(); !error_.empty()) return;
    csv_.emplace(csvFile_->stream(), head);
  }
  if (!npyPath.empty()) {
    npyFile_.emplace(npyPath, "NumPy");
    if (error_ = npyFile_->error(); !error_.empty()) return;
    npy_.emplace(npyFile_->stream());
    // The row count is unknown until the end, so a header for 0 rows holds the space. Finish
    // writes the real one over it, which must have the same length or it would damage the rows
    // behind it.
    const auto placeholder = NpyHeader(0);
    Put(*npy_, {placeholder.data(), placeholder.size()});
  }
}

void SampleFiles::AddRow(const MotionSample& sample) {
  const SampleRow row = RowOf(sample);
  if (csv_) csv_->Add(row);
  if (npy_) {
    char* place = npy_->Room(kNpyRowBytes);
    npy_->Advance(WriteNpyRow(place, row));
  }
  ++rows_;
}

bool SampleFiles::Finish() {
  if (!error_.empty()) return false;
  if (npy_) {
    // Held rows must reach the stream before the seek, or they would be written from the start of
    // the file.
    npy_->Drain();
    const auto header = NpyHeader(rows_);
    npy_->stream().seekp(0);
    npy_->stream().write(header.data(), static_cast<std::streamsize>(header.size()));
  }
  if (csv_) {
    csv_->Finish();
    // Standard output has no PendingFile whose Close would report a failed write, so the flush is
    // checked here.
    if (!csvFile_ && !csv_->stream().flush()) {
      error_ = "Writing the CSV to standard output failed.";
      return false;
    }
  }
  // Both files are written out before either is put in place, so that a failure leaves neither.
  for (std::optional<PendingFile>* file : {&csvFile_, &npyFile_}) {
    if (*file && !(*file)->Close()) {
      error_ = (*file)->error();
      return false;
    }
  }
  for (std::optional<PendingFile>* file : {&csvFile_, &npyFile_}) {
    if (*file && !(*file)->Commit()) {
      error_ = (*file)->error();
      return false;
    }
  }
  return true;
}

}  // namespace korvath
