#pragma once

// The values a line holds: numbers (spaces may sit between their digits), bracketed expressions
// with + - * / ** and MOD, parameter values and the functions, with angles in degrees.

#include <cstddef>
#include <string_view>

#include <korvath/program/gcode/gcode_error.h>
#include <korvath/program/gcode/gcode_parameters.h>

namespace korvath {

// Brackets nest at most this deep, so that no line can exhaust the stack.
inline constexpr int kMaxExpressionDepth = 64;

// A place in one line; columns count from 1.
struct LineCursor {
  std::string_view text;
  std::size_t at = 0;

  bool AtEnd() const { return at >= text.size(); }
  char Peek() const { return at < text.size() ? text[at] : '\0'; }
  std::size_t Column() const { return at + 1; }
  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
};

class GcodeValues {
 public:
  explicit GcodeValues(const GcodeParameters& parameters) : parameters_(parameters) {}

  // One real value at the cursor: a number, [expression], #parameter, function or a signed one of
  // these. False with `error` set when there is none or it cannot be computed.
  bool ReadReal(LineCursor& cursor, double& value, GcodeError& error);
  // The parameter named at the cursor, which stands on its '#'.
  bool ReadParameterRef(LineCursor& cursor, ParameterRef& ref, GcodeError& error);

 private:
  bool ReadNumber(LineCursor& cursor, double& value, GcodeError& error);
  bool ReadExpression(LineCursor& cursor, double& value, GcodeError& error);
  bool ReadBinary(LineCursor& cursor, int lowestPrecedence, double& value, GcodeError& error);
  bool ReadFunction(LineCursor& cursor, double& value, GcodeError& error);
  bool ReadParameterValue(LineCursor& cursor, double& value, GcodeError& error);

  const GcodeParameters& parameters_;
  ParameterRef scratch_;  // reused, so that reading a named parameter allocates nothing
  int depth_ = 0;
};

}  // namespace korvath
