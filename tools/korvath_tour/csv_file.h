#pragma once

// An output file (the CSV, the NumPy file, the JSON report) that appears only when it is complete:
// it is written to a temporary file beside the target, which Commit renames into place. A run that
// fails leaves no file behind, not even an empty one.

#include <ostream>
#include <string>

#include "tools/korvath_tour/drop_behind.h"

namespace korvath {

class PendingFile {
 public:
  // Creates the temporary file; `error` says why when that failed, naming the file by `kind`
  // ("CSV", "NumPy", "JSON").
  PendingFile(std::string target, std::string kind);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::string& error() const { return error_; }

  // Flushes and closes the temporary file; false with `error` set when writing it failed.
  bool Close();
  // Closes the temporary file if still open and renames it to the target; false with `error` set
  // on failure.
  bool Commit();

 private:
  std::string target_;
  std::string kind_;
  std::string temporary_;
  DropBehindFileBuffer buffer_;  // files of gigabytes do not fill the page cache
  std::ostream out_{&buffer_};
  std::string error_;
  bool committed_ = false;
};

}  // namespace korvath
