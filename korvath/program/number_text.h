#pragma once

// Strict reading of the numbers a person types on the command line or in a moves file: the whole
// text, spaces around it aside, must be one decimal number. Nothing is guessed or cut short.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

// `error` describes the text ("\"1.5x\" is not a number") and is empty on success.
struct ParsedNumber {
  double value = 0.0;
  std::string error;

  bool ok() const { return error.empty(); }
};

// A decimal number with an optional sign and exponent; "nan" and "inf" are read as such, so that
// the tour's own rules reject them by name. A value beyond a double's range rounds as IEEE says:
// "1e999" is infinity, "1e-999" is 0.
ParsedNumber ParseNumber(std::string_view text);

struct ParsedCount {
  std::size_t value = 0;
  std::string error;

  bool ok() const { return error.empty(); }
};

// A whole number, 0 or more.
ParsedCount ParseCount(std::string_view text);

struct ParsedNumberList {
  std::vector<double> values;
  std::string error;  // names the first bad value by its place: "value 2 (\"x\") is not a number"

  bool ok() const { return error.empty(); }
};

// Comma-separated numbers, each read by ParseNumber.
ParsedNumberList ParseNumberList(std::string_view text);

// `text` without the spaces, tabs and line-end characters around it.
std::string_view TrimSpaces(std::string_view text);

// The shortest text that reads back as exactly `value` ("0.001", "-0", "1e-05"): the characters of
// std::to_chars' shortest form, written faster for the values samples hold.
std::string FormatShortest(double value);
void AppendShortest(std::string& text, double value);

// The longest such text, "-2.2250738585072014e-308", and the room WriteShortest needs for it: it
// writes whole words past the text's end.
inline constexpr std::size_t kMaxShortestChars = 24;
inline constexpr std::size_t kShortestRoom = 48;

// Writes the shortest text of `value` at `out`, which has kShortestRoom bytes; returns its end.
char* WriteShortest(char* out, double value);

// The values' shortest texts, each followed by `separator`, at `out`, which has room for
// values.size() · (kMaxShortestChars + 1) + kShortestRoom bytes; returns the end.
char* WriteShortestSeparated(char* out, std::span<const double> values, char separator);

// An option's value that must be a finite number above 0: read into `value`, or why it is not one,
// named as the option is ("--rapid must be a finite number greater than 0 (it is 0).").
std::string ReadPositiveNumber(std::string_view name, const std::string& text, double& value);

}  // namespace korvath
