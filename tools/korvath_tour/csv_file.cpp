/*
 * Output goes through the stream into a temporary file, and the target is touched only by the
 * rename in Commit. The first failure is kept in error_, which makes every later Close and Commit
 * return false. Without a successful Commit, the destructor deletes the temporary file.
 */
#include "tools/korvath_tour/csv_file.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace korvath {
namespace {

// Beside the target, so the final rename stays on one file system; the random part keeps
// concurrent runs writing to the same folder apart.
std::string TemporaryNameFor(const std::string& target) {
  std::random_device random;
  const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) | random();
  return target + ".partial-" + std::to_string(tag);
}

std::string FolderOf(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  return folder.empty() ? "the current folder" : "folder " + folder.string();
}

}  // namespace

PendingFile::PendingFile(std::string target, std::string kind) : target_(std::move(target)), kind_(std::move(kind)) {
  std::error_code status;
  if (target_.empty()) {
    error_ = "The " + kind_ + " file name is empty; give a file name.";
    return;
  }
  // Checked up front, because the rename would otherwise fail only after the whole file was
  // written.
  if (std::filesystem::is_directory(target_, status)) {
    error_ = kind_ + " file " + target_ + " is a folder; give a file name.";
    return;
  }
  temporary_ = TemporaryNameFor(target_);
  if (buffer_.OpenForWriting(temporary_) == nullptr) {
    error_ = "Cannot create the " + kind_ + " file " + target_ + ": check that " + FolderOf(target_) +
             " exists and is writable.";
    // An empty name tells the destructor there is nothing to remove.
    temporary_.clear();
  }
}

PendingFile::~PendingFile() {
  if (committed_ || temporary_.empty()) return;
  buffer_.CloseFile();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

bool PendingFile::Close() {
  if (!error_.empty()) return false;
  // Already closed by an earlier call, so Commit may follow Close.
  if (!buffer_.is_open()) return true;
  // Bytes still buffered may fail only at closing, so that failure joins the stream's earlier ones
  // in one check.
  if (buffer_.CloseFile() == nullptr) out_.setstate(std::ios::failbit);
  if (!out_) {
    error_ = "Writing the " + kind_ + " file " + target_ + " failed (is the disk full?).";
    return false;
  }
  return true;
}

bool PendingFile::Commit() {
  if (!Close()) return false;
  std::error_code status;
  std::filesystem::rename(temporary_, target_, status);
  if (status) {
    error_ = "Cannot put the " + kind_ + " file in place as " + target_ + ": " + status.message() + ".";
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace korvath
