#pragma once

// One line of a program read into its words: letters with their values and columns, comments
// dropped, parameter settings gathered to take effect once the whole line has been read.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include <korvath/program/gcode/gcode_error.h>
#include <korvath/program/gcode/gcode_values.h>

namespace korvath {

struct GcodeWord {
  char letter = 0;  // upper case
  double value = 0.0;
  std::size_t column = 0;
};

struct ParameterSetting {
  ParameterRef ref;
  double value = 0.0;
  std::size_t column = 0;
};

struct GcodeBlock {
  bool percent = false;  // a '%' line, which marks the start or the end of the program
  bool deleted = false;  // a line that begins with '/', skipped
  // G and M words, in the order written; a line may hold several of each.
  std::vector<GcodeWord> gWords;
  std::vector<GcodeWord> mWords;
  // Every other letter at most once: its value and column (0 when absent), indexed by letter.
  std::array<double, 26> values{};
  std::array<std::size_t, 26> columns{};
  // The settings written on the line; the vector keeps earlier lines' strings for reuse.
  std::vector<ParameterSetting> settings;
  std::size_t settingCount = 0;

  bool Has(char letter) const { return columns[static_cast<std::size_t>(letter - 'A')] != 0; }
  double Value(char letter) const { return values[static_cast<std::size_t>(letter - 'A')]; }
  std::size_t Column(char letter) const { return columns[static_cast<std::size_t>(letter - 'A')]; }
  bool Empty() const;
};

// Reads `line` (without its line end) into `block`; false with `error` set when a word is refused
// or a value cannot be read. Values are computed with the parameters as they were before the line.
bool ReadBlock(std::string_view line, GcodeValues& values, GcodeBlock& block, GcodeError& error);

}  // namespace korvath
