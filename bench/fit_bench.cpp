// Fitting curves to a CAM program's short lines as korvath-tour does before the smooth planner: a
// spiral of 0.2 mm chords whose radius grows from 5 to about 40 mm, points rounded to 1e-4 mm as
// programs write them, read from memory through CurveFitSource. The figure is the time per line.

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include <korvath/fit/curve_fit_source.h>

namespace korvath::bench {
namespace {

constexpr std::size_t kFitLines = 20000;

std::vector<ProgramMove> SpiralChords() {
  std::vector<ProgramMove> moves;
  double angle = 0.0;
  for (std::size_t k = 0; k < kFitLines; ++k) {
    const double radius = 5.0 + 0.1 * angle / 6.283185307179586;
    angle += 0.2 / radius;
    ProgramMove move;
    move.target = AxisPosition{
        {std::round(radius * std::cos(angle) * 1e4) / 1e4, std::round(radius * std::sin(angle) * 1e4) / 1e4, -1.0}};
    move.feedrate = 20.0;
    move.sourceLine = k + 1;
    moves.push_back(move);
  }
  return moves;
}

void FitShortLines(benchmark::State& state) {
  const std::vector<ProgramMove> moves = SpiralChords();
  double lines = 0.0;
  for (auto _ : state) {
    MoveList list(moves);
    CurveFitSource source(list, FitSettings{}, moves.front().target);
    ProgramMove move;
    std::size_t out = 0;
    while (source.Next(move)) ++out;
    benchmark::DoNotOptimize(out);
    lines += static_cast<double>(moves.size() - 1);
    state.counters["curves"] = static_cast<double>(source.Stats().curves);
    state.counters["fitted"] = static_cast<double>(source.Stats().fitted);
  }
  state.counters["per_line"] = PerItem(lines);
}
BENCHMARK(FitShortLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench
