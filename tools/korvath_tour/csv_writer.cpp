#include "tools/korvath_tour/csv_writer.h"

#include <korvath/program/number_text.h>

namespace korvath {
namespace {

// Room for a row of the longest shortest-form doubles.
constexpr std::size_t kMaxNumberChars = 32;
// Time, then position, velocity and acceleration of every axis, then path speed and acceleration.
constexpr std::size_t kCsvColumns = 1 + 3 * kAxisCount + 2;

void AppendValues(std::string& row, const AxisValues& values) {
  for (double value : values) {
    row += ',';
    AppendShortest(row, value);
  }
}

}  // namespace

void WriteCsvHeader(std::ostream& out) { out << kCsvHeader << '\n'; }

void WriteCsvRow(std::ostream& out, const MotionSample& sample) {
  std::string row;
  row.reserve(kMaxNumberChars * kCsvColumns);
  AppendShortest(row, sample.time);
  AppendValues(row, sample.position.value);
  AppendValues(row, sample.velocity);
  AppendValues(row, sample.accel);
  row += ',';
  AppendShortest(row, sample.pathSpeed);
  row += ',';
  AppendShortest(row, sample.pathAccel);
  row += '\n';
  out.write(row.data(), static_cast<std::streamsize>(row.size()));
}

}  // namespace korvath
