// korvath-yardstick and korvath-tour --path-deviation, run as a person runs them.

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scratch_folder.h"
#include "yardstick/run_program.h"

namespace korvath {
namespace {

using testing::RunProgram;
using testing::ScratchFolder;

// The number after `label` in the output, or NaN when it is missing.
double NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST(YardstickProgram, PrintsTheTimeAndTheIdealTime) {
  ScratchFolder folder;
  const std::string moves = folder.Write("line.txt", "# one line of 100 mm\n60,80,0\n");
  const testing::ProgramRun run =
      RunProgram(KORVATH_YARDSTICK_EXE, {"--moves", moves, "--feedrate", "100", "--accel", "400"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // 12.5 mm up to 100 mm/s, 75 mm at it, 12.5 mm to stop; ideally 1 s at 100 mm/s.
  EXPECT_EQ(NumberAfter(run.out, "time:"), 1.25);
  EXPECT_EQ(NumberAfter(run.out, "ideal time:"), 1.0);
  EXPECT_EQ(run.out.find("time:"), 0u);  // the time first, the ideal time on the second line
}

TEST(YardstickProgram, RefusesBadInputWithAReason) {
  ScratchFolder folder;
  const std::string program = folder.Write("p.ngc", "G1 X10 F600\nG81 X1\n");
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--accel", "400"}, "give one of --gcode FILE and --moves FILE"},
      {{"--gcode", program, "--accel", "-1"}, "--accel must be a finite number greater than 0"},
      {{"--gcode", program, "--tolerance", "x"}, "--tolerance: "},
      {{"--gcode", program, "--speed", "1"}, "unknown option --speed"},
      {{"--gcode", program}, "p.ngc:2:"},  // the reader's refusal, with its place
      {{"--moves", folder / "missing.txt"}, "does not exist"},
  };
  for (const auto& c : cases) {
    const testing::ProgramRun run = RunProgram(KORVATH_YARDSTICK_EXE, c.args, folder.path());
    EXPECT_EQ(run.exitStatus, 2) << c.reason;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

TEST(TourPathDeviation, BlendedCornersDeviateByTheirBlendsOwnDistance) {
  ScratchFolder folder;
  const std::string json = folder / "report.json";
  const testing::ProgramRun run = RunProgram(KORVATH_TOUR_EXE, {"--path-deviation", "--report-json", json}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::regex line(R"(largest path deviation: ([0-9.e+-]+) mm at t ([0-9.]+) s, move ([0-9]+)\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.out, match, line)) << run.out;
  // The square's corners turn by 90°: the sample nearest the corner point lies on the bisector,
  // the report's corner deviation from it, and 1/√2 of that from either side. Three printed
  // digits round by up to 0.2 %.
  double cornerDeviation = 0.0;
  const nlohmann::json report = nlohmann::json::parse(testing::FileText(json));
  for (const auto& corner : report["corners"])
    cornerDeviation = std::max(cornerDeviation, corner["deviation"].get<double>());
  EXPECT_NEAR(std::stod(match[1]), cornerDeviation / std::sqrt(2.0), 0.005 * cornerDeviation);
}

TEST(TourPathDeviation, ExactStopsRunOnTheLinesAndChordsOffTheArc) {
  ScratchFolder folder;
  // Stopped at every corner, the planner runs the lines themselves; only its end overshoots by a
  // rounding's worth.
  testing::ProgramRun run = RunProgram(KORVATH_TOUR_EXE, {"--path-deviation", "--no-blend"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_LT(NumberAfter(run.out, "largest path deviation:"), 1e-4);

  // A circle of radius 10 runs as 71 chords at an arc tolerance of 0.01: each is 10·(1 − cos(π/71))
  // = 0.00979 mm off the true arc at its middle, which the samples, 0.01 mm apart, pass.
  const std::string program =
      folder.Write("circle.ngc", "G21 G90 G17\nG0 X10 Y0\nG1 F600\nG3 X10 Y0 I-10 J0\nG4 P0.2\nG1 X20\nM30\n");
  run = RunProgram(KORVATH_TOUR_EXE, {"--gcode", program, "--no-blend", "--arc-tolerance", "0.01", "--path-deviation"},
                   folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const double sagitta = 10.0 * (1.0 - std::cos(std::acos(-1.0) / 71.0));
  EXPECT_NEAR(NumberAfter(run.out, "largest path deviation:"), sagitta, 0.01 * sagitta) << run.out;
  EXPECT_NE(run.out.find(" s, line 4\n"), std::string::npos) << run.out;

  run = RunProgram(KORVATH_TOUR_EXE, {"--gcode", program, "--time-only", "--path-deviation"}, folder.path());
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--time-only excludes --path-deviation"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvath
