// The G-code reader under libFuzzer: any bytes as a program. Reading ends with moves whose every
// value is finite, or with one message that names the file and its place; nothing crashes, and no
// line makes the reader loop or overflow its stack.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <korvath/program/gcode/gcode_reader.h>

namespace {

// An arc may ask for millions of chords: this many moves show that they come out right.
constexpr std::size_t kMaxMoves = 100000;

void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "PROPERTY FAILED: %s\n", property);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  korvath::GcodeOptions options;
  options.rapid = 500.0;
  korvath::GcodeReader reader(in, "fuzz.ngc", options);
  korvath::ProgramMove move;
  for (std::size_t moves = 0; moves < kMaxMoves && reader.Next(move); ++moves) {
    for (double value : move.target.value) Check(std::isfinite(value), "every target is finite");
    Check(std::isfinite(move.feedrate) && move.feedrate > 0.0, "every feedrate is finite and above 0");
    Check(std::isfinite(move.dwell) && move.dwell >= 0.0, "every dwell is finite and 0 or more");
    Check(move.sourceLine >= 1, "every move names its line");
  }
  const std::string error = reader.Error();
  Check(error.empty() || error.rfind("fuzz.ngc:", 0) == 0, "a refusal names its place");
  return 0;
}
