/*
 * Reads a list of axis targets, one per line, from a stream or a file. ReadMovesFile checks the
 * path and hands the open stream to ParseMoves, which stops at the first bad line and keeps the
 * targets before it; callers must test the error before using them.
 */
#include <korvath/program/moves_file.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <korvath/program/number_text.h>

namespace korvath {
namespace {

bool IsSkipped(std::string_view line) {
  const std::string_view text = TrimSpaces(line);
  // Only a '#' that leads the line, after any spaces, makes it a comment.
  return text.empty() || text.front() == '#';
}

// One target line, or the reason it is not one.
std::string ParseTargetLine(std::string_view line, AxisPosition& target) {
  const ParsedNumberList list = ParseNumberList(line);
  if (!list.ok()) return list.error;
  // Checked before the loop, which would otherwise write past the last axis.
  if (list.values.size() > kAxisCount)
    return std::to_string(list.values.size()) + " values, but a target has at most " + std::to_string(kAxisCount) +
           " axes";
  for (std::size_t axis = 0; axis < list.values.size(); ++axis) {
    if (!std::isfinite(list.values[axis]))
      return "value " + std::to_string(axis + 1) + " is not a finite number (it reads as " +
             FormatShortest(list.values[axis]) + ")";
    // A line with fewer values sets only the leading axes; the rest stay as the caller passed
    // them.
    target[axis] = list.values[axis];
  }
  return {};
}

}  // namespace

MovesFile ParseMoves(std::istream& in, const std::string& name) {
  MovesFile file;
  std::string line;
  // Skipped lines count too, so the number in a message matches the file.
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (IsSkipped(line)) continue;
    AxisPosition target;
    const std::string error = ParseTargetLine(line, target);
    if (!error.empty()) {
      file.error = name + " line " + std::to_string(number) + ": " + error + ".";
      return file;
    }
    file.targets.push_back(target);
  }
  if (in.bad()) file.error = name + " could not be read to its end.";
  return file;
}

MovesFile ReadMovesFile(const std::string& path) {
  std::error_code status;
  if (std::filesystem::is_directory(path, status)) return {{}, "Moves file " + path + " is a folder, not a file."};
  if (!std::filesystem::exists(path, status)) return {{}, "Moves file " + path + " does not exist."};
  std::ifstream in(path);
  if (!in) return {{}, "Moves file " + path + " cannot be opened for reading."};

  MovesFile file = ParseMoves(in, path);
  // ok() is tested first so that this message does not replace a parse error on the first target.
  if (file.ok() && file.targets.empty())
    file.error = "Moves file " + path + " holds no targets, only blank lines and comments.";
  return file;
}

}  // namespace korvath
