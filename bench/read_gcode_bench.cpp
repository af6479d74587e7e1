// Reading G-code as korvath-tour --gcode streams it: a generated five-axis CAM program of about
// 100 000 lines, read from memory through GcodeReader::Next into the planner's moves. The figure is
// the time per line; the program's text is made once, outside the timing.

#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "tests/support/cam_program.h"
#include <korvath/program/gcode/gcode_reader.h>

namespace korvath::bench {
namespace {

constexpr std::size_t kReadLines = 100000;

std::string FiveAxisProgram() {
  std::ostringstream text;
  testing::WriteFiveAxisCamProgram(text, kReadLines);
  return text.str();
}

void ReadGcode(benchmark::State& state) {
  const std::string text = FiveAxisProgram();
  double lines = 0.0;
  double moves = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::istringstream in(text);
    state.ResumeTiming();
    GcodeReader reader(in, "five_axis.ngc");
    ProgramMove move;
    double fold = 0.0;
    while (reader.Next(move)) {
      fold += move.target[0] + move.feedrate;
      moves += 1.0;
    }
    benchmark::DoNotOptimize(fold);
    if (!reader.Error().empty()) state.SkipWithError(reader.Error().c_str());
    lines += static_cast<double>(reader.Stats().lines);
  }
  state.counters["lines_per_run"] = lines / static_cast<double>(state.iterations());
  state.counters["moves_per_run"] = moves / static_cast<double>(state.iterations());
  state.counters["per_line"] = PerItem(lines);
}
BENCHMARK(ReadGcode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench
