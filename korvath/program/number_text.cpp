/*
 * Turns typed text into doubles, counts and lists, and doubles back into text. Each parser trims
 * its input and then accepts it only if the conversion consumes everything left. Failures come
 * back as a phrase without a full stop, so that ParseNumberList can put the value's place in front
 * and ReadPositiveNumber the option's name.
 */
#include <korvath/program/number_text.h>

#include <cmath>

#include <array>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace korvath {
namespace {

constexpr std::string_view kSpaces = " \t\r\n";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// from_chars has checked the syntax; strtod gives the IEEE rounding of a value out of range
// (infinity or 0), which from_chars only reports as an error.
double RoundOutOfRange(std::string_view number) { return std::strtod(std::string(number).c_str(), nullptr); }

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  // The last visible character exists because a first one was found, so this search can't return
  // npos.
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

ParsedNumber ParseNumber(std::string_view text) {
  const std::string_view trimmed = TrimSpaces(text);
  if (trimmed.empty()) return {0.0, "the value is empty"};
  // Messages quote `trimmed`, so a '+' dropped from `number` still shows.
  std::string_view number = trimmed;
  // A leading '+' is how people often write a positive number; from_chars does not take it.
  if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+') number.remove_prefix(1);

  ParsedNumber parsed;
  const char* end = number.data() + number.size();
  const auto [stop, status] = std::from_chars(number.data(), end, parsed.value, std::chars_format::general);
  // Syntax comes before range: "1e999" is consumed whole and goes on to be rounded, while "1e999x"
  // stops at the x and is rejected.
  if (stop != end || status == std::errc::invalid_argument) return {0.0, Quoted(trimmed) + " is not a number"};
  if (status == std::errc::result_out_of_range) parsed.value = RoundOutOfRange(number);
  return parsed;
}

ParsedCount ParseCount(std::string_view text) {
  const std::string_view trimmed = TrimSpaces(text);
  if (trimmed.empty()) return {0, "the value is empty"};
  const std::string notCount = Quoted(trimmed) + " is not a whole number 0 or more";
  // Checking for digits first keeps "too large" for real whole numbers; an overlong number ending
  // in x gets `notCount`.
  if (trimmed.find_first_not_of("0123456789") != std::string_view::npos) return {0, notCount};

  ParsedCount parsed;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, status] = std::from_chars(trimmed.data(), end, parsed.value);
  if (status == std::errc::result_out_of_range) return {0, Quoted(trimmed) + " is too large"};
  if (stop != end || status != std::errc{}) return {0, notCount};
  return parsed;
}

ParsedNumberList ParseNumberList(std::string_view text) {
  ParsedNumberList list;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view field = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const ParsedNumber number = ParseNumber(field);
    // Only good values are stored, so the size gives the place: in "1,x" one value is held when x
    // fails, hence "value 2".
    const std::string place = "value " + std::to_string(list.values.size() + 1);
    if (!number.ok()) {
      list.error = TrimSpaces(field).empty() ? place + " is empty" : place + ": " + number.error;
      return list;
    }
    list.values.push_back(number.value);
    if (comma == std::string_view::npos) return list;
    // After a trailing comma `start` equals the text's size, which substr allows; the empty field
    // makes "1,2," fail with "value 3 is empty".
    start = comma + 1;
  }
}

void AppendShortest(std::string& text, double value) {
  std::array<char, kShortestRoom> digits;
  text.append(digits.data(), WriteShortest(digits.data(), value));
}

std::string FormatShortest(double value) {
  std::string text;
  AppendShortest(text, value);
  return text;
}

std::string ReadPositiveNumber(std::string_view name, const std::string& text, double& value) {
  const ParsedNumber number = ParseNumber(text);
  if (!number.ok()) return std::string(name) + ": " + number.error + ".";
  // ParseNumber accepts "1e999" as infinity and "1e-999" as 0; both are refused here, and `value`
  // stays untouched.
  if (!(std::isfinite(number.value) && number.value > 0.0))
    return std::string(name) + " must be a finite number greater than 0 (it is " + FormatShortest(number.value) + ").";
  value = number.value;
  return {};
}

}  // namespace korvath
