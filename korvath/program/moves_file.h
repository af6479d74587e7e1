#pragma once

// The moves file: one target a line, up to nine comma-separated numbers in axis order (missing
// trailing axes are 0). Blank lines and lines whose first visible character is '#' are skipped.

#include <istream>
#include <string>
#include <vector>

#include <korvath/motion/axes.h>

namespace korvath {

struct MovesFile {
  std::vector<AxisPosition> targets;
  std::string error;  // "moves.txt line 3: value 2: \"x\" is not a number."; empty on success

  bool ok() const { return error.empty(); }
};

// Reads targets from `in`; `name` is how messages refer to the source.
MovesFile ParseMoves(std::istream& in, const std::string& name);

// Opens and reads the file at `path`; a missing, unreadable or empty file is an error.
MovesFile ReadMovesFile(const std::string& path);

}  // namespace korvath
