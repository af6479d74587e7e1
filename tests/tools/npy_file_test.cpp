// korvath-tour --npy: a NumPy file (.npy, version 1.0) that a reader of the format takes as it is
// written down, holding the samples bit for bit in the CSV's columns, and nothing left behind
// when it cannot be written.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <regex>
#include <sstream>

#include <korvath/planner/blend_planner.h>
#include <korvath/tour/tour.h>
#include "tools/run_tool.h"

namespace korvath {
namespace {

using testing::RunTool;
using testing::ScratchFolder;

constexpr std::size_t kColumns = 1 + 3 * kAxisCount + 2;

struct NpyArray {
  std::string error;  // what breaks the format; empty when the file is sound
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::vector<std::uint64_t> bits;  // the doubles' bits, row after row
};

// A reader of exactly what the format promises: the magic, version 1.0, a little-endian header
// length, a header dictionary of little-endian float64 in C order that ends in a line end, the
// data starting at a multiple of 64 bytes, and as many bytes of data as the shape says.
NpyArray ReadNpy(const std::string& bytes) {
  NpyArray array;
  if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    array.error = "no NumPy 1.0 magic";
    return array;
  }
  const std::size_t headerLength =
      static_cast<unsigned char>(bytes[8]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
  const std::size_t dataStart = 10 + headerLength;
  if (dataStart > bytes.size() || dataStart % 64 != 0) {
    array.error = "data start at " + std::to_string(dataStart);
    return array;
  }
  const std::string header = bytes.substr(10, headerLength);
  static const std::regex kDictionary(
      R"(\{'descr': '<f8', 'fortran_order': False, 'shape': \((\d+), (\d+)\), \} *\n)");
  std::smatch shape;
  if (!std::regex_match(header, shape, kDictionary)) {
    array.error = "header " + header;
    return array;
  }
  array.rows = std::stoull(shape[1]);
  array.columns = std::stoull(shape[2]);
  if (bytes.size() - dataStart != array.rows * array.columns * 8) {
    array.error = "data of " + std::to_string(bytes.size() - dataStart) + " bytes";
    return array;
  }
  for (std::size_t at = dataStart; at < bytes.size(); at += 8) {
    std::uint64_t value = 0;
    for (int byte = 7; byte >= 0; --byte) value = value << 8 | static_cast<unsigned char>(bytes[at + byte]);
    array.bits.push_back(value);
  }
  return array;
}

std::vector<std::uint64_t> CsvBits(const std::string& text) {
  std::vector<std::uint64_t> bits;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const char* cursor = line.data();
    const char* end = line.data() + line.size();
    while (cursor < end) {
      double value = 0.0;
      const auto [stop, status] = std::from_chars(cursor, end, value);
      EXPECT_EQ(status, std::errc{}) << line;
      bits.push_back(std::bit_cast<std::uint64_t>(value));
      cursor = stop + 1;
    }
  }
  return bits;
}

std::size_t SamplesInSummary(const std::string& summary) {
  const std::string label = "samples:             ";
  const std::size_t at = summary.find(label);
  return at == std::string::npos ? 0 : std::stoul(summary.substr(at + label.size()));
}

// The runs take the samples three ways: the waypoint tour queued at once, a moves file and a part
// program streamed through a window, where the row count is known only at the end.
TEST(NpyFile, HoldsTheSamplesOfTheCsvOfTheSameRunBitForBit) {
  ScratchFolder folder;
  std::string zigzag;
  for (int k = 0; k < 12; ++k) zigzag += std::to_string(k % 2 ? 3 + k : k) + "," + std::to_string(k % 3) + ",0,1,-2\n";
  const std::string moves = folder.Write("zigzag.txt", zigzag);
  const std::string program = folder.Write("part.ngc", "G21 G90\nG1 X20 Y5 A10 F1200\nG2 X30 Y15 R10\nG0 Z3\nM30\n");
  const std::vector<std::string> runs[] = {
      {},
      {"--moves", moves, "--window", "3"},
      {"--gcode", program},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.empty() ? "waypoint tour" : args.front());
    std::vector<std::string> withFiles = args;
    withFiles.insert(withFiles.end(), {"--npy", folder / "run.npy", "--csv", folder / "run.csv"});
    const testing::ToolRun run = RunTool(withFiles, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const NpyArray array = ReadNpy(testing::ReadWhole(folder / "run.npy"));
    ASSERT_EQ(array.error, "");
    EXPECT_EQ(array.columns, kColumns);
    EXPECT_GT(array.rows, 0u);
    EXPECT_EQ(array.rows, SamplesInSummary(run.out)) << run.out;
    EXPECT_TRUE(array.bits == CsvBits(testing::ReadWhole(folder / "run.csv"))) << "the NumPy file and the CSV differ";
  }
}

// Independently of the CSV: the rows are the planner's samples, in the CSV header's column order.
TEST(NpyFile, RowsAreThePlannersSamplesInTheCsvColumnOrder) {
  ScratchFolder folder;
  const testing::ToolRun run = RunTool({"--npy", folder / "square.npy"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const NpyArray array = ReadNpy(testing::ReadWhole(folder / "square.npy"));
  ASSERT_EQ(array.error, "");

  std::vector<std::uint64_t> expected;
  const auto add = [&expected](double value) { expected.push_back(std::bit_cast<std::uint64_t>(value)); };
  TourRequest request;
  request.targets = ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}});
  BlendPlanner planner;
  const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample& s) {
    add(s.time);
    for (double value : s.position.value) add(value);
    for (double value : s.velocity) add(value);
    for (double value : s.accel) add(value);
    add(s.pathSpeed);
    add(s.pathAccel);
  });
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(array.rows, outcome.samples);
  EXPECT_TRUE(array.bits == expected) << "the NumPy file differs from the planner's samples";
}

TEST(NpyFile, RefusedTargetsEndWithStatus2AndLeaveNothing) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "a-folder");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--npy", "-"}, "--npy: a NumPy file cannot go to standard output"},
      {{"--npy", ""}, "--npy: the file name is empty"},
      {{"--npy", folder / "a-folder"}, "NumPy file " + (folder / "a-folder") + " is a folder"},
      {{"--npy", folder / "no-such-folder/run.npy"}, "Cannot create the NumPy file"},
      {{"--npy", folder / "same", "--csv", folder / "./same"}, "--csv and --npy both name"},
      {{"--time-only", "--npy", folder / "run.npy"}, "excludes"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const std::vector<std::string> before = folder.Entries();
    const testing::ToolRun run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(folder.Entries(), before);
  }
}

// A streamed run that outgrows its sample bound fails after rows were written: neither file is put
// in place, and a file already under the name is kept as it was.
TEST(NpyFile, FailedRunLeavesTheTargetsAsTheyWere) {
  ScratchFolder folder;
  const std::string moves = folder.Write("far.txt", "100\n200\n");
  const std::string kept = folder.Write("run.npy", "kept\n");
  const std::vector<std::string> before = folder.Entries();
  const testing::ToolRun run =
      RunTool({"--moves", moves, "--max-samples", "500", "--npy", kept, "--csv", folder / "run.csv"}, folder.path());
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("more than 500 samples"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadWhole(kept), "kept\n");
  EXPECT_EQ(folder.Entries(), before);
}

}  // namespace
}  // namespace korvath
