#pragma once

// Where korvath-tour writes the samples: the CSV (a file or standard output) and the NumPy file,
// either, both or neither. Rows gather in large blocks, the CSV's text made on a thread of its own;
// the files are written beside their targets and put in place by Finish, so a run that fails leaves
// neither behind.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <korvath/tour/tour.h>
#include "tools/korvath_tour/block_output.h"
#include "tools/korvath_tour/csv_file.h"
#include "tools/korvath_tour/csv_pipeline.h"

namespace korvath {

class SampleFiles {
 public:
  // Paths as TourCommand holds them: empty for none, kCsvToStdout for the CSV on `out`. Nothing
  // reaches `out` before the first block is full or Finish is called.
  SampleFiles(const std::string& csvPath, const std::string& npyPath, std::ostream& out);

  // Why a file could not be created, or, after Finish, written.
  const std::string& error() const { return error_; }

  void Add(const MotionSample& sample) {
    if (csv_ || npy_) AddRow(sample);
  }

  // Completes the NumPy header, writes what is held and puts the files in place; false with
  // `error` set when that failed.
  bool Finish();

 private:
  void AddRow(const MotionSample& sample);

  std::optional<PendingFile> csvFile_;
  std::optional<PendingFile> npyFile_;
  std::optional<CsvPipeline> csv_;
  std::optional<BlockOutput> npy_;
  std::uint64_t rows_ = 0;
  std::string error_;
};

}  // namespace korvath
