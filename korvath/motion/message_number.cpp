/*
 * Formats doubles into stack buffers, rounded or in shortest round-trip form.
 */
#include <korvath/motion/message_number.h>

#include <charconv>
#include <cstdio>

namespace korvath {

std::string MessageNumber(double value, int significant) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", significant, value);
  return text;
}

std::string ExactNumber(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so result.ptr marks the end.
  return std::string(text, result.ptr);
}

}  // namespace korvath
