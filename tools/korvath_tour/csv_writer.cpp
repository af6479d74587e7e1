#include "tools/korvath_tour/csv_writer.h"

#include <array>
#include <charconv>

namespace korvath {
namespace {

// Longest shortest-form double, "-2.2250738585072014e-308", with room to spare.
constexpr std::size_t kMaxNumberChars = 32;
// Time, then position, velocity and acceleration of every axis, then path speed and acceleration.
constexpr std::size_t kCsvColumns = 1 + 3 * kAxisCount + 2;

void AppendNumber(std::string& row, double value) {
  std::array<char, kMaxNumberChars> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  row.append(text.data(), result.ptr);
}

void AppendValues(std::string& row, const AxisValues& values) {
  for (double value : values) {
    row += ',';
    AppendNumber(row, value);
  }
}

}  // namespace

std::string FormatShortest(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

void WriteCsvHeader(std::ostream& out) { out << kCsvHeader << '\n'; }

void WriteCsvRow(std::ostream& out, const TourSample& sample) {
  std::string row;
  row.reserve(kMaxNumberChars * kCsvColumns);
  AppendNumber(row, sample.time);
  AppendValues(row, sample.position.value);
  AppendValues(row, sample.velocity);
  AppendValues(row, sample.accel);
  row += ',';
  AppendNumber(row, sample.pathSpeed);
  row += ',';
  AppendNumber(row, sample.pathAccel);
  row += '\n';
  out.write(row.data(), static_cast<std::streamsize>(row.size()));
}

}  // namespace korvath
