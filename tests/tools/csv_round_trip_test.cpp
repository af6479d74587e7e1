// The CSV that korvath-tour writes reads back as exactly the planner's samples, and the default
// tour traces the rounded square.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

#include <korvath/planner/blend_planner.h>
#include <korvath/tour/tour.h>
#include "tools/run_tool.h"
#include "tools/korvath_tour/csv_writer.h"

namespace korvath {
namespace {

using testing::RunTool;
using testing::ScratchFolder;

using Row = std::vector<double>;

constexpr std::size_t kColumns = 1 + 3 * kAxisCount + 2;
constexpr std::size_t kX = 1, kY = 2;                   // columns of x1 and x2
constexpr double kSquareCornerCut = 75.0 / 32.0 * 1.4142135623730951;  // blend's closest approach, CV 10
constexpr double kCycleTravel = 200.0 * kCycleTime;  // one cycle at the feedrate, an upper bound

struct ParsedCsv {
  std::string header;
  std::vector<Row> rows;
};

ParsedCsv ParseCsv(const std::string& text) {
  ParsedCsv csv;
  std::istringstream in(text);
  std::getline(in, csv.header);
  std::string line;
  while (std::getline(in, line)) {
    Row row;
    const char* cursor = line.data();
    const char* end = line.data() + line.size();
    while (cursor <= end) {
      double value = 0.0;
      const auto [stop, status] = std::from_chars(cursor, end, value);
      EXPECT_EQ(status, std::errc{}) << "unreadable number in row " << csv.rows.size() + 1 << ": " << line;
      if (status != std::errc{}) return csv;
      row.push_back(value);
      cursor = stop + 1;  // past the comma, or past the end on the last field
    }
    csv.rows.push_back(row);
  }
  return csv;
}

// The rows the planner gives for `request`, built the same way as the CSV's.
std::vector<Row> PlannerRows(const TourRequest& request, double cv = kDefaultBlendLength) {
  std::vector<Row> rows;
  BlendPlanner planner({cv, kCycleTime});
  const TourOutcome outcome = RunTour(planner, request, [&](const MotionSample& s) {
    Row row{s.time};
    row.insert(row.end(), s.position.value.begin(), s.position.value.end());
    row.insert(row.end(), s.velocity.begin(), s.velocity.end());
    row.insert(row.end(), s.accel.begin(), s.accel.end());
    row.push_back(s.pathSpeed);
    row.push_back(s.pathAccel);
    rows.push_back(row);
  });
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  return rows;
}

// Bit for bit, so that -0 against 0 counts as a difference.
void ExpectSameBits(const std::vector<Row>& actual, const std::vector<Row>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t r = 0; r < actual.size(); ++r) {
    ASSERT_EQ(actual[r].size(), kColumns) << "row " << r + 1;
    for (std::size_t c = 0; c < kColumns; ++c)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[r][c]), std::bit_cast<std::uint64_t>(expected[r][c]))
          << "row " << r + 1 << " column " << c + 1 << ": " << actual[r][c] << " against " << expected[r][c];
  }
}

double DistanceTo(const Row& row, double x, double y) { return std::hypot(row[kX] - x, row[kY] - y); }

double ClosestApproach(const std::vector<Row>& rows, double x, double y) {
  double closest = std::numeric_limits<double>::infinity();
  for (const Row& row : rows) closest = std::min(closest, DistanceTo(row, x, y));
  return closest;
}

TourRequest DefaultSquare() {
  TourRequest request;
  request.targets = ClosedTourTargets(kDefaultWaypoints);
  return request;
}

class DefaultTourCsv : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScratchFolder folder;
    const std::string csvPath = folder / "out.csv";
    run_ = RunTool({"--csv", csvPath}, folder.path());
    csv_ = ParseCsv(testing::ReadWhole(csvPath));
  }
  // One run of the tool serves every test of the default tour.
  static inline std::optional<testing::ToolRun> run_;
  static inline std::optional<ParsedCsv> csv_;
};

TEST_F(DefaultTourCsv, ReadsBackAsThePlannersSamplesExactly) {
  ASSERT_EQ(run_->exitStatus, 0) << run_->err;
  EXPECT_EQ(csv_->header, kCsvHeader);
  ExpectSameBits(csv_->rows, PlannerRows(DefaultSquare()));
}

TEST_F(DefaultTourCsv, TimeStepsByOneCycleFromTheFirstCycle) {
  ASSERT_FALSE(csv_->rows.empty());
  for (std::size_t i = 0; i < csv_->rows.size(); ++i)
    // The planner sums 0.001 once per cycle; a few thousand sums drift by far less than 1e-9.
    ASSERT_NEAR(csv_->rows[i][0], static_cast<double>(i + 1) * kCycleTime, 1e-9) << "row " << i + 1;
}

TEST_F(DefaultTourCsv, TracesTheSquareWithRoundedCornersBackToTheOrigin) {
  const std::vector<Row>& rows = csv_->rows;
  ASSERT_FALSE(rows.empty());
  // Samples lie at most one cycle's travel apart, so the closest sample is within half of it of
  // the closest point of the path.
  const double sampling = kCycleTravel / 2;
  for (const auto& [x, y] : {std::pair{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}})
    EXPECT_NEAR(ClosestApproach(rows, x, y), kSquareCornerCut, sampling) << "corner at " << x << "," << y;
  // The blends cut inside the square. Near a stop the speed profile may run a few millionths past
  // the end before settling, so the bound allows a thousandth, still far below a blend's reach.
  const double overshoot = 1e-3;
  for (const Row& row : rows) {
    ASSERT_GE(std::min(row[kX], row[kY]), -overshoot) << "left the square at t=" << row[0];
    ASSERT_LE(std::max(row[kX], row[kY]), 100.0 + overshoot) << "left the square at t=" << row[0];
  }
  EXPECT_LT(DistanceTo(rows.front(), 0, 0), kCycleTravel);
  EXPECT_LT(DistanceTo(rows.back(), 0, 0), kCycleTravel);
}

TEST_F(DefaultTourCsv, SummaryCountsWhatWasWritten) {
  EXPECT_NE(run_->out.find("moves queued:        4\n"), std::string::npos) << run_->out;
  EXPECT_NE(run_->out.find("samples:             " + std::to_string(csv_->rows.size()) + "\n"), std::string::npos)
      << run_->out;
  EXPECT_EQ(run_->err, "");
}

TEST(CsvToStdout, StdoutHoldsOnlyTheCsvAndTheSummaryGoesToStderr) {
  ScratchFolder folder;
  const std::string filePath = folder / "file.csv";
  const testing::ToolRun toFile = RunTool({"--csv", filePath}, folder.path());
  const testing::ToolRun toStdout = RunTool({"--csv", "-"}, folder.path());
  ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, testing::ReadWhole(filePath));
  EXPECT_EQ(toStdout.err, toFile.out);
}

// Each option must reach the planner: the CSV for a set of options equals the planner's samples
// for the request those options describe, bit for bit.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  TourRequest request;
  double cv = kDefaultBlendLength;
};

TourRequest Customised(MotionLimits limits, std::vector<AxisPosition> targets, bool blending) {
  TourRequest request;
  request.limits = limits;
  request.targets = std::move(targets);
  request.blending = blending;
  return request;
}

TEST(CsvOptions, EveryOptionReachesThePlanner) {
  ScratchFolder folder;
  const std::string moves = folder.Write("moves.txt",
                                         "# a zigzag with the further axes moving\n"
                                         "40, 10\n"
                                         "\n"
                                         "  # indented comment\n"
                                         "80,0,5,1,2,3,4,5,6\r\n"
                                         "120,30\n");
  const std::vector<OptionCase> cases = {
      {"limits and waypoints",
       {"--accel", "300", "--jerk", "2500", "--feedrate", "150", "--cv", "4", "--wp1", "50,0,2,10", "--wp2",
        "50,60,0,-10", "--wp3", "-20,30,0,0"},
       Customised({150, 300, 2500}, ClosedTourTargets({{{50, 0, 2, 10}, {50, 60, 0, -10}, {-20, 30, 0, 0}}}), true),
       4},
      {"no blend", {"--no-blend"}, Customised({}, DefaultSquare().targets, false)},
      {"moves file",
       {"--moves", moves, "--cv", "-0"},
       Customised({200, 400, 1000},
                  {AxisPosition{{40, 10}}, AxisPosition{{80, 0, 5, 1, 2, 3, 4, 5, 6}}, AxisPosition{{120, 30}}}, true),
       -0.0},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--csv", folder / "out.csv"});
    const testing::ToolRun run = RunTool(args, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ParsedCsv csv = ParseCsv(testing::ReadWhole(folder / "out.csv"));
    ASSERT_FALSE(csv.rows.empty());
    ExpectSameBits(csv.rows, PlannerRows(c.request, c.cv));
  }
}

TEST(CsvOptions, MovesFileTourEndsAtItsLastTargetWithoutReturning) {
  ScratchFolder folder;
  const std::string moves = folder.Write("moves.txt", "100\n100,100\n");
  const testing::ToolRun run = RunTool({"--moves", moves, "--csv", folder / "out.csv"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ParsedCsv csv = ParseCsv(testing::ReadWhole(folder / "out.csv"));
  ASSERT_FALSE(csv.rows.empty());
  EXPECT_LT(DistanceTo(csv.rows.back(), 100, 100), kCycleTravel);
  EXPECT_NE(run.out.find("moves queued:        2\n"), std::string::npos) << run.out;
}

// Streaming keeps only a window of moves queued; on a zigzag whose corners the look-ahead lowers
// in cascades it must still write exactly what queuing every move first writes.
TEST(CsvOptions, StreamedMovesFileMatchesQueuingEverything) {
  ScratchFolder folder;
  std::string text;
  for (int k = 0; k < 40; ++k) text += std::to_string(k % 2 ? 3 + k : k) + "," + std::to_string(k % 3) + "\n";
  const std::string moves = folder.Write("zigzag.txt", text);

  const testing::ToolRun whole = RunTool({"--moves", moves, "--window", "0", "--csv", folder / "whole.csv"}, folder.path());
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  const std::string expected = testing::ReadWhole(folder / "whole.csv");
  for (const char* window : {"1000", "5"}) {
    SCOPED_TRACE(window);
    const testing::ToolRun run = RunTool({"--moves", moves, "--window", window, "--csv", folder / "streamed.csv"},
                                         folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(testing::ReadWhole(folder / "streamed.csv"), expected);
    EXPECT_NE(run.out.find("stepped time:"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace korvath
