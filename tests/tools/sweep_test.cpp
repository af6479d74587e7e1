// korvath-tour --sweep: its text read strictly, its values, and every row against a separate run of
// the program with that one value, compared to the last bit.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/korvath_tour/sweep.h"
#include "tools/run_tool.h"

namespace korvath {
namespace {

using nlohmann::json;
using testing::ReadWhole;
using testing::RunTool;
using testing::ScratchFolder;

// A pocket with sharp and shallow corners, short pieces and an arc, so that the limits bind.
constexpr char kProgram[] =
    "G21 G90\nG0 X0 Y0\nG1 X40 Y0 F3000\nG1 X40 Y25\nG1 X20 Y30\nG2 X10 Y20 I0 J-10\nG1 X12 Y2\n"
    "G1 X0 Y0\nG1 X5 Y0.2\nG1 X10 Y0\n";

std::vector<std::vector<std::string>> CsvCells(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

double Number(const std::string& text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(SweepText, ReadsOrRefusesWithTheReason) {
  struct Case {
    const char* text;
    const char* error;  // a part of the message; nullptr: read
  };
  const Case cases[] = {
      {"jerk=1000:1e6:log:7", nullptr},
      {"cv = 0 : 10 : lin : 1", nullptr},
      {"tolerance=0.001:0.1:log:3", nullptr},
      {"jerk", "NAME=FROM:TO:lin|log:COUNT"},
      {"speed=1:2:lin:2", "\"speed\" is no setting"},
      {"jerk=1:2:lin", "3 parts"},
      {"jerk=1:x:lin:2", "TO"},
      {"jerk=0:10:log:3", "greater than 0"},
      {"jerk=1:10:cubic:3", "lin or log"},
      {"jerk=1:10:lin:0", "1 or more"},
      {"jerk=1:10:lin:-2", "COUNT"},
      {"jerk=5:5:lin:3", "COUNT 1"},
      {"jerk=1:inf:lin:3", "finite"},
  };
  for (const Case& c : cases) {
    const ParsedSweep parsed = ParseSweep(c.text);
    if (c.error == nullptr)
      EXPECT_EQ(parsed.error, "") << c.text;
    else
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.text << ": " << parsed.error;
  }
}

TEST(SweepValues, EndsExactAndEvenSteps) {
  const std::vector<double> log = SweepValues({SweepSetting::Jerk, 1000, 1e6, SweepScale::Log, 7});
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log.front(), 1000.0);
  EXPECT_EQ(log.back(), 1e6);
  // A ratio of √10 each step; pow's rounding stays within a few ulps.
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_NEAR(log[i] / log[i - 1], std::sqrt(10.0), 1e-12);
  const std::vector<double> lin = SweepValues({SweepSetting::Cv, 10, 0, SweepScale::Linear, 5});
  EXPECT_EQ(lin, (std::vector<double>{10, 7.5, 5, 2.5, 0}));
  EXPECT_EQ(SweepValues({SweepSetting::Cv, 3, 3, SweepScale::Linear, 1}), std::vector<double>{3});
}

// Two radians of a 20 mm circle in 0.2 mm chords: what the smooth planner runs as one fitted curve.
std::string CircleOfChords() {
  std::string text = "G21 G90 F1200\nG1 X10 Y0\n";
  char line[64];
  for (int k = 1; k <= 100; ++k) {
    std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f\n", 10 * std::cos(0.02 * k), 10 * std::sin(0.02 * k));
    text += line;
  }
  return text + "G1 X0 Y0\n";
}

// korvath-tour within this process, for cases whose runs are too short to pay for a process each.
testing::ToolRun RunInProcess(const std::vector<std::string>& args, const std::filesystem::path&) {
  std::vector<const char*> argv{"korvath-tour"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  const int status = RunTourCommand(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

struct RowCase {
  std::vector<std::string> run;  // the program and the planner, as both runs take them
  const char* option;
  const char* sweep;
};

// Each row of the sweep against a run of its own with the row's value, to the last bit.
void ExpectRowsEqualSingleRuns(const RowCase& c, const ScratchFolder& folder,
                               testing::ToolRun (*runTool)(const std::vector<std::string>&,
                                                           const std::filesystem::path&)) {
  const std::string csv = folder / "sweep.csv";
  std::vector<std::string> args = c.run;
  args.insert(args.end(), {"--sweep", c.sweep, "--csv", csv});
  const testing::ToolRun sweep = runTool(args, folder.path());
  ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
  const auto rows = CsvCells(ReadWhole(csv));
  ASSERT_EQ(rows.front(), (std::vector<std::string>{"value", "time_s", "feed_share", "accel_share", "jerk_share",
                                                    "max_deviation"}));
  const std::vector<double> values = SweepValues(ParseSweep(c.sweep).range);
  ASSERT_EQ(rows.size(), values.size() + 1) << c.sweep;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(Number(row[0]), values[i]) << c.sweep;
    std::vector<std::string> one = c.run;
    one.insert(one.end(), {c.option, row[0], "--report-json", "-"});
    const testing::ToolRun single = runTool(one, folder.path());
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    const json report = json::parse(single.out);
    const std::string where = c.run.back() + " " + c.sweep + " value " + row[0];
    EXPECT_EQ(Number(row[1]), report["totals"]["totalTime"].get<double>()) << where;
    for (std::size_t q = 0; q < 3; ++q)  // path speed, acceleration and jerk
      EXPECT_EQ(Number(row[2 + q]), report["limits"][q]["share"].get<double>()) << where << " quantity " << q;
    double deviation = 0.0;
    for (const json& corner : report["corners"]) deviation = std::max(deviation, corner["deviation"].get<double>());
    EXPECT_EQ(Number(row[5]), deviation) << where;
  }
}

// Each row is what a run of its own with that value reports, to the last bit: the parallel runs
// share nothing that could change a result, and come out in the order of the values.
TEST(SweepCommand, EveryRowEqualsASingleRunOfItsValue) {
  ScratchFolder folder;
  const std::string program = folder.Write("pocket.ngc", kProgram);
  const RowCase cases[] = {{{"--gcode", program}, "--jerk", "jerk=1000:1e6:log:5"},
                           {{"--gcode", program}, "--cv", "cv=0:10:lin:4"},
                           {{"--gcode", program}, "--accel", "accel=100:2000:log:3"},
                           {{"--gcode", program}, "--feedrate", "feedrate=20:60:lin:3"}};
  for (const RowCase& c : cases) ExpectRowsEqualSingleRuns(c, folder, RunTool);
}

// A sweep runs the job a single run runs: on the smooth planner a file's short lines are fitted
// (within each value's tolerance when the tolerance is swept), and not with --no-fit.
TEST(SweepCommand, SmoothRowsAreFittedAsASingleRunIs) {
  ScratchFolder folder;
  const std::string circle = folder.Write("circle.ngc", CircleOfChords());
  const std::string square = folder.Write("square.txt", "10,0\n10,0.2\n10,0.4\n10,10\n0,10\n0,0\n");
  const RowCase cases[] = {
      {{"--gcode", circle, "--planner", "smooth"}, "--jerk", "jerk=1000:100000:log:3"},
      {{"--gcode", circle, "--planner", "smooth", "--no-fit"}, "--accel", "accel=200:1000:lin:2"},
      {{"--gcode", circle, "--planner", "smooth"}, "--tolerance", "tolerance=0.001:0.1:log:2"},
      {{"--moves", square, "--planner", "smooth"}, "--accel", "accel=200:1000:lin:2"}};
  for (const RowCase& c : cases) ExpectRowsEqualSingleRuns(c, folder, RunInProcess);
}

// The value column reads as it was typed: a log sweep over decades prints the decades.
TEST(SweepCommand, LogValuesPrintAsThePlainDecimalsTheyAre) {
  ScratchFolder folder;
  const testing::ToolRun sweep = RunTool({"--sweep", "jerk=1000:100000:log:3", "--time-only"}, folder.path());
  ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
  const auto rows = CsvCells(sweep.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], "1000");
  EXPECT_EQ(rows[2][0], "10000");
  EXPECT_EQ(rows[3][0], "100000");
  const testing::ToolRun small =
      RunTool({"--planner", "smooth", "--sweep", "tolerance=0.001:0.1:log:3", "--time-only"}, folder.path());
  ASSERT_EQ(small.exitStatus, 0) << small.err;
  const auto smallRows = CsvCells(small.out);
  ASSERT_EQ(smallRows.size(), 4u);
  EXPECT_EQ(smallRows[2][0], "0.01");
}

TEST(SweepCommand, OneThreadOrManyGiveTheSameRowsInOrder) {
  TourCommand command;
  command.request.targets = ClosedTourTargets(kDefaultWaypoints);
  const SweepRange range{SweepSetting::Jerk, 500, 5e5, SweepScale::Log, 6};
  const std::vector<SweepRow> one = RunSweep(command, range, false, 1);
  const std::vector<SweepRow> many = RunSweep(command, range, false, 4);
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].value, many[i].value);
    EXPECT_EQ(one[i].time, many[i].time);
    EXPECT_EQ(one[i].jerkShare, many[i].jerkShare);
    EXPECT_EQ(one[i].maxDeviation, many[i].maxDeviation);
  }
  // A stiffer jerk limit never makes the square slower.
  for (std::size_t i = 1; i < one.size(); ++i) EXPECT_LE(one[i].time, one[i - 1].time);
}

// Unsampled, each time is that of TimeTour on a planner of its own, as --time-only prints it.
TEST(SweepCommand, TimeOnlyPlansWithoutSampling) {
  ScratchFolder folder;
  const std::string program = folder.Write("pocket.ngc", kProgram);
  const testing::ToolRun sweep =
      RunTool({"--gcode", program, "--sweep", "accel=100:3000:log:4", "--time-only"}, folder.path());
  ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
  const auto rows = CsvCells(sweep.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front(), (std::vector<std::string>{"value", "time_s"}));
  TourCommand command;
  command.gcodePath = program;
  command.window = kDefaultWindow;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    command.request.limits.accel = Number(rows[i][0]);
    const std::unique_ptr<MotionPlanner> planner = MakePlanner(command.planner);
    GcodeReader reader(program, command.gcode);
    const TourOutcome single = TimeTour(*planner, command.request, reader, command.window, [](const MoveTiming&) {});
    ASSERT_TRUE(single.ok()) << single.error;
    EXPECT_EQ(Number(rows[i][1]), single.totalTime) << rows[i][0];
  }
}

TEST(SweepCommand, RefusesWhatThePlannerOrTheOptionsCannotTake) {
  ScratchFolder folder;
  const testing::ToolRun tolerance = RunTool({"--sweep", "tolerance=0.001:0.1:log:3"}, folder.path());
  EXPECT_EQ(tolerance.exitStatus, 2);
  EXPECT_NE(tolerance.err.find("no tolerance setting"), std::string::npos) << tolerance.err;
  const testing::ToolRun badValue = RunTool({"--sweep", "cv=-2:2:lin:3"}, folder.path());
  EXPECT_EQ(badValue.exitStatus, 2);
  EXPECT_NE(badValue.err.find("cv -2: "), std::string::npos) << badValue.err;
  const testing::ToolRun withReport = RunTool({"--sweep", "jerk=1:2:lin:2", "--report"}, folder.path());
  EXPECT_EQ(withReport.exitStatus, 2);
  const testing::ToolRun toStdout = RunTool({"--sweep", "accel=200:400:lin:2"}, folder.path());
  ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
  EXPECT_EQ(CsvCells(toStdout.out).size(), 3u);
}

}  // namespace
}  // namespace korvath
