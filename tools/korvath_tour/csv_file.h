#pragma once

// A CSV file that appears only when it is complete: rows go to a temporary file beside the target,
// which Commit renames into place. A run that fails leaves no file behind, not even an empty one.

#include <fstream>
#include <string>

namespace korvath {

class PendingFile {
 public:
  // Creates the temporary file; `error` says why when that failed.
  explicit PendingFile(std::string target);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::string& error() const { return error_; }

  // Flushes and renames the temporary file to the target; false with `error` set on failure.
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;
  std::ofstream out_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace korvath
