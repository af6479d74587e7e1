// The benchmark binary's entry: Google Benchmark's flags, plus --scale to also queue a 100 000-move
// program at once, skipping settled corners and walking them all, and to feed AddMove with
// 100 000 moves queued (the whole walk runs for minutes and such a queue takes about 1 GB, so
// these are left out unless asked for). After the runs it prints the figures of the README's
// performance table beside their ratio to the yardstick, the old floor kernel measured in the same
// run: timings follow the machine's load, ratios much less.

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"

namespace {

// Reports every run through the reporter of the format asked for, and keeps one figure per
// benchmark: its per-item counter (seconds per sample or per move) or else its time, the median
// when runs are repeated.
class FiguresReporter : public benchmark::BenchmarkReporter {
 public:
  explicit FiguresReporter(std::unique_ptr<benchmark::BenchmarkReporter> shown) : shown_(std::move(shown)) {}

  bool ReportContext(const Context& context) override {
    shown_->SetOutputStream(&GetOutputStream());
    shown_->SetErrorStream(&GetErrorStream());
    return shown_->ReportContext(context);
  }
  void Finalize() override { shown_->Finalize(); }

  void ReportRuns(const std::vector<Run>& runs) override {
    shown_->ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.str();
      if (!aggregate && repeated_.count(name) != 0) continue;
      if (aggregate) repeated_[name] = true;
      figures_[name] = Figure(run);
    }
  }

  // Seconds per item, or 0 when the benchmark did not run.
  double Get(const std::string& name) const {
    const auto found = figures_.find(name);
    return found == figures_.end() ? 0.0 : found->second;
  }

 private:
  static double Figure(const Run& run) {
    for (const char* counter : {"per_sample", "per_move", "per_line", "per_row"}) {
      const auto found = run.counters.find(counter);
      if (found != run.counters.end()) return found->second.value;
    }
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }

  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
  std::map<std::string, double> figures_;
  std::map<std::string, bool> repeated_;
};

// JSON when --benchmark_format asks for it, else the console's table.
std::unique_ptr<benchmark::BenchmarkReporter> ShownReporter(const std::string& format) {
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  return std::make_unique<benchmark::ConsoleReporter>();
}

struct FigureLine {
  const char* what;
  const char* benchmark;
  const char* aim;  // what the figure is held to, or empty
};

// The figures of the performance table, in its order.
constexpr FigureLine kFigures[] = {
    {"whole 1 000-move program, per sample", "WholeProgram/window:0", "<= 1.0 x yardstick"},
    {"  the same streamed through 64 queued moves", "WholeProgram/window:64", ""},
    {"Step per sample, 1 000-move program", "StepMean/program", "<= 1.3 x floor"},
    {"Step per sample, default tour", "StepMean/tour", "<= 1.3 x floor"},
    {"  the same cycles in runs of 32 (StepRun)", "StepRunMean/program", ""},
    {"limit-keeping planner, the program streamed", "SmoothWholeProgram", "<= 2 x streamed above"},
    {"floor: a quintic and the motion of a cycle", "StepFloor", "below the yardstick"},
    {"yardstick: the floor kernel as it was", "StepFloorYardstick", ""},
    {"WayPoint::Plan, one 3-axis move", "PlanMove", ""},
    {"Plan + BlendMoves, one blended move", "PlanAndBlend", "<= 1.4 us"},
    {"reading a CAM-style G-code program, per line", "ReadGcode", ">= 1 M lines/s"},
    {"fitting short lines into curves, per line", "FitShortLines", ">= 0.2 M lines/s"},
    {"CSV rows as before, per row", "CsvRowsAsBefore", ""},
    {"CSV rows in blocks, per row", "CsvRowsInBlocks", ""},
    {"NumPy rows in blocks, per row", "NpyRowsInBlocks", ""},
};

// "41.3 ns", "2.36 us" or "1.20 ms" for a time in seconds.
std::string Duration(double seconds) {
  char text[32];
  if (seconds < 1e-6)
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  else if (seconds < 1e-3)
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  return text;
}

// Printed after the console's table; beside JSON it goes to the error stream, so that the output
// stays a JSON document.
void PrintFigures(const FiguresReporter& reporter, std::FILE* out) {
  const double yardstick = reporter.Get("StepFloorYardstick");
  const double floor = reporter.Get("StepFloor");
  std::fprintf(out, "\nFigures of the performance table (ratios to kernels measured in this same run)\n");
  for (const FigureLine& line : kFigures) {
    const double seconds = reporter.Get(line.benchmark);
    if (seconds <= 0.0) continue;
    std::fprintf(out, "  %-46s %10s", line.what, Duration(seconds).c_str());
    if (yardstick > 0.0) std::fprintf(out, "  %7.2f x yardstick", seconds / yardstick);
    if (floor > 0.0 && (std::strncmp(line.benchmark, "StepMean", 8) == 0 || std::strncmp(line.benchmark, "StepRunMean", 11) == 0))
      std::fprintf(out, "  %5.2f x floor", seconds / floor);
    const double streamed = reporter.Get("WholeProgram/window:64");
    if (streamed > 0.0 && std::strcmp(line.benchmark, "SmoothWholeProgram") == 0)
      std::fprintf(out, "  %5.2f x streamed", seconds / streamed);
    if (std::strcmp(line.benchmark, "ReadGcode") == 0 || std::strcmp(line.benchmark, "FitShortLines") == 0)
      std::fprintf(out, "  %.2f M lines/s", 1e-6 / seconds);
    if (line.aim[0] != '\0') std::fprintf(out, "   (aim %s)", line.aim);
    std::fprintf(out, "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool scale = false;
  std::string format = "console";
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--scale") == 0) {
      scale = true;
      continue;
    }
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
    args.push_back(argv[i]);
  }
  if (scale) korvath::bench::RegisterLargeScaleBenchmarks();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  FiguresReporter reporter(ShownReporter(format));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  PrintFigures(reporter, format == "json" ? stderr : stdout);
  benchmark::Shutdown();
  return 0;
}
