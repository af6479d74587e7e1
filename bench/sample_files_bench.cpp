// Writing samples as korvath-tour --csv and --npy write them, per row: the CSV as it was written
// before (a string per row, std::to_chars per number, a stream write per row), the CSV as rows
// gathered in blocks with WriteShortest, and the NumPy file's rows. The rows are those of a
// generated five-axis CAM program at a machine's limits, stepped once outside the timing. The
// stream is /dev/null: the figures are the program's own work, without the file system's.

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/cam_program.h"
#include <korvath/tour/job.h>
#include <korvath/program/gcode/gcode_reader.h>
#include "tools/korvath_tour/block_output.h"
#include "tools/korvath_tour/csv_writer.h"
#include "tools/korvath_tour/npy_writer.h"

namespace korvath::bench {
namespace {

constexpr std::size_t kProgramLines = 2000;  // about 100 000 samples
constexpr std::size_t kWindow = 1000;        // korvath-tour's default

const std::vector<SampleRow>& CamRows() {
  static const std::vector<SampleRow> rows = [] {
    std::ostringstream text;
    testing::WriteFiveAxisCamProgram(text, kProgramLines);
    std::istringstream in(text.str());
    GcodeReader reader(in, "five_axis.ngc");
    Job job;
    job.source = JobSource::Moves;
    job.openMoves = OnceFrom(reader);
    job.request.limits.accel = 5000;
    job.request.limits.jerk = 100000;
    job.window = kWindow;
    std::vector<SampleRow> collected;
    Run(job, [&collected](const MotionSample& sample) { collected.push_back(RowOf(sample)); });
    return collected;
  }();
  return rows;
}

void CsvRowsAsBefore(benchmark::State& state) {
  const std::vector<SampleRow>& rows = CamRows();
  std::ofstream out("/dev/null", std::ios::binary);
  for (auto _ : state) {
    for (const SampleRow& sample : rows) {
      std::string row;
      row.reserve(32 * kSampleColumns);
      for (double value : sample) {
        char digits[32];
        row.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        row += ',';
      }
      row.back() = '\n';
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  state.counters["per_row"] = PerItem(static_cast<double>(rows.size() * state.iterations()));
}
BENCHMARK(CsvRowsAsBefore)->Unit(benchmark::kMillisecond);

void CsvRowsInBlocks(benchmark::State& state) {
  const std::vector<SampleRow>& rows = CamRows();
  std::ofstream out("/dev/null", std::ios::binary);
  BlockOutput blocks(out);
  for (auto _ : state) {
    for (const SampleRow& row : rows) blocks.Advance(WriteCsvRow(blocks.Room(kCsvRowRoom), row));
    blocks.Drain();
  }
  state.counters["per_row"] = PerItem(static_cast<double>(rows.size() * state.iterations()));
}
BENCHMARK(CsvRowsInBlocks)->Unit(benchmark::kMillisecond);

void NpyRowsInBlocks(benchmark::State& state) {
  const std::vector<SampleRow>& rows = CamRows();
  std::ofstream out("/dev/null", std::ios::binary);
  BlockOutput blocks(out);
  for (auto _ : state) {
    for (const SampleRow& row : rows) blocks.Advance(WriteNpyRow(blocks.Room(kNpyRowBytes), row));
    blocks.Drain();
  }
  state.counters["per_row"] = PerItem(static_cast<double>(rows.size() * state.iterations()));
}
BENCHMARK(NpyRowsInBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench
