#pragma once

// A refusal found while reading one line: the column it points at and what is wrong there. The
// reader adds the file and the line.

#include <cstddef>
#include <string>

namespace korvath {

struct GcodeError {
  std::size_t column = 0;  // from 1
  std::string message;
};

// Sets `error` and returns false, so that a reading step can end with `return Refuse(...)`.
inline bool Refuse(GcodeError& error, std::size_t column, std::string message) {
  error.column = column;
  error.message = std::move(message);
  return false;
}

}  // namespace korvath
