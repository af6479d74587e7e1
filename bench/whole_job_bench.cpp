// The whole job: validate, queue, plan and sample the 1 000-move program through Run, as the test
// bench and the command line run a job, with and without writing CSV.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "bench/random_program.h"

#include <korvath/planner/blend_planner.h>
#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/job.h>

namespace korvath::bench {
namespace {

// The program's targets as lines: the limit-keeping planner runs them unfitted, so that its cost per
// sample compares with the blending planner's on the same moves.
Job ProgramJob(std::size_t window) {
  Job job;
  job.source = JobSource::Targets;
  job.request.limits = kProgramLimits;
  job.request.targets = RandomProgram(kProgramMoves);
  job.window = window;
  job.fitCurves = false;
  return job;
}

void ReportRun(benchmark::State& state, double samples, double moves) {
  const auto runs = static_cast<double>(state.iterations());
  state.counters["samples_per_run"] = samples / runs;
  state.counters["moves_per_run"] = moves / runs;
  state.counters["per_sample"] = PerItem(samples);
}

// Takes what a sample carries, so that none of it is optimised away, and carries nothing on to the
// next sample: a running total lives in memory wherever the run's loop is not inlined, and every
// sample would wait for its store, load and add. A lambda, so that the run's loop calls it inline.
constexpr auto kConsume = [](const MotionSample& s) {
  benchmark::DoNotOptimize(s.time + s.position[0] + s.position[1] + s.position[2] + s.velocity[0] + s.accel[0] +
                           s.pathSpeed);
};

// A window of 0 queues the whole program first, as the test bench does; otherwise the program is fed
// through a window of queued moves, as for programs too long to queue at once: AddMove and Step
// interleave, and memory stays bounded.
void WholeProgram(benchmark::State& state) {
  const Job job = ProgramJob(static_cast<std::size_t>(state.range(0)));
  BlendPlanner planner;
  double samples = 0.0;
  double moves = 0.0;
  for (auto _ : state) {
    const JobOutcome outcome = Run(planner, job, kConsume);
    if (!outcome.ok()) state.SkipWithError(outcome.error().c_str());
    samples += static_cast<double>(outcome.tour.samples);
    moves += static_cast<double>(outcome.tour.movesQueued);
  }
  ReportRun(state, samples, moves);
}
BENCHMARK(WholeProgram)->ArgName("window")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

// The same program through the limit-keeping planner, streamed as korvath-tour streams it: its
// cost per sample against WholeProgram's, measured in the same run.
void SmoothWholeProgram(benchmark::State& state) {
  Job job = ProgramJob(kDefaultWindow);
  job.planner.kind = PlannerKind::Smooth;
  SmoothPlanner planner;
  double samples = 0.0;
  double moves = 0.0;
  for (auto _ : state) {
    const JobOutcome outcome = Run(planner, job, kConsume);
    if (!outcome.ok()) state.SkipWithError(outcome.error().c_str());
    samples += static_cast<double>(outcome.tour.samples);
    moves += static_cast<double>(outcome.tour.movesQueued);
  }
  ReportRun(state, samples, moves);
}
BENCHMARK(SmoothWholeProgram)->Unit(benchmark::kMillisecond);

// One CSV line per sample: time, X, Y, Z, A, their velocities and the path speed, the values the
// test bench plots, each in the shortest form that reads back to the same double.
class CsvWriter {
 public:
  explicit CsvWriter(std::FILE* file) : file_(file) {}
  ~CsvWriter() { Flush(); }
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  void Header() { Append("t,x,y,z,a,vx,vy,vz,va,v\n"); }

  void Line(const MotionSample& s) {
    if (buffer_.size() - used_ < kLongestLine) Flush();
    const double values[] = {s.time,        s.position[0], s.position[1], s.position[2], s.position[3],
                             s.velocity[0], s.velocity[1], s.velocity[2], s.velocity[3], s.pathSpeed};
    char* out = buffer_.data() + used_;
    char* const end = buffer_.data() + buffer_.size();
    for (double value : values) {
      out = std::to_chars(out, end, value).ptr;
      *out++ = ',';
    }
    out[-1] = '\n';
    used_ = static_cast<std::size_t>(out - buffer_.data());
  }

  void Flush() {
    std::fwrite(buffer_.data(), 1, used_, file_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kLongestLine = 10 * 25;  // a double takes at most 24 characters

  void Append(const char* text) {
    for (; *text != '\0'; ++text) buffer_[used_++] = *text;
  }

  std::FILE* file_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
};

// The same job writing every sample to a file (a temporary file, rewritten by every run).
void WholeProgramCsv(benchmark::State& state) {
  const Job job = ProgramJob(0);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    state.SkipWithError("no temporary file for the CSV");
    return;
  }
  BlendPlanner planner;
  double samples = 0.0;
  double moves = 0.0;
  long bytes = 0;
  for (auto _ : state) {
    std::rewind(file);
    JobOutcome outcome;
    {
      CsvWriter csv(file);
      csv.Header();
      outcome = Run(planner, job, [&csv](const MotionSample& s) { csv.Line(s); });
    }
    std::fflush(file);
    bytes = std::ftell(file);
    if (!outcome.ok()) state.SkipWithError(outcome.error().c_str());
    samples += static_cast<double>(outcome.tour.samples);
    moves += static_cast<double>(outcome.tour.movesQueued);
  }
  std::fclose(file);
  ReportRun(state, samples, moves);
  state.counters["csv_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(WholeProgramCsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench
