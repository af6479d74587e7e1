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

TEST(YardstickProgram, AMachineFileBoundsEachAxisByItsOwnLimits) {
  ScratchFolder folder;
  const std::string machine = folder.Write("slow-z.toml",
                                           "name = \"Slow Z\"\n"
                                           "[path]\nfeedrate = 100\naccel = 400\n"
                                           "[axes.X]\nkind = \"linear\"\nvelocity = 250\naccel = 1000\njerk = 1e6\n"
                                           "travel = [-200, 200]\n"
                                           "[axes.Z]\nkind = \"linear\"\nvelocity = 25\naccel = 100\njerk = 1e5\n"
                                           "travel = [-150, 50]\n");
  const std::string plunge = folder.Write("plunge.ngc", "G1 Z-100 F6000\n");
  // The file's path limits stand: 100 mm/s and 400 mm/s², Z's 25 mm/s and 100 mm/s² below them.
  // 3.125 mm up to 25 mm/s, 93.75 mm at it, 3.125 mm to stop; ideally 4 s at 25 mm/s.
  testing::ProgramRun run = RunProgram(KORVATH_YARDSTICK_EXE, {"--gcode", plunge, "--machine", machine}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(NumberAfter(run.out, "time:"), 4.25);
  EXPECT_EQ(NumberAfter(run.out, "ideal time:"), 4.0);
  EXPECT_NE(run.out.find("machine:     Slow Z\n"), std::string::npos) << run.out;

  // The command line's feedrate wins over the file's: X's 60 mm/s, ramped at the file's 400 mm/s².
  const std::string line = folder.Write("line.ngc", "G1 X120 F6000\n");
  run = RunProgram(KORVATH_YARDSTICK_EXE, {"--gcode", line, "--machine", machine, "--feedrate", "60"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NEAR(NumberAfter(run.out, "time:"), 2.0 + 60.0 / 400.0, 1e-8);  // nine digits printed

  // Without the file the same plunge runs at the path's limits alone: shorter.
  run = RunProgram(KORVATH_YARDSTICK_EXE, {"--gcode", plunge, "--feedrate", "100"}, folder.path());
  EXPECT_EQ(NumberAfter(run.out, "time:"), 1.25);
  EXPECT_EQ(run.out.find("machine:"), std::string::npos);
}

TEST(YardstickProgram, RefusesABadMachineFileAndAProgramOutsideItsTravel) {
  ScratchFolder folder;
  const std::string program = folder.Write("p.ngc", "G1 X10 F600\nG1 Z-20\nG1 Y5\n");
  const std::string machine = folder.Write("m.toml", "[axes.X]\nkind = \"linear\"\nvelocity = 250\naccel = 1000\n"
                                                     "jerk = 1e6\ntravel = [0, 100]\n"
                                                     "[axes.Z]\nkind = \"linear\"\nvelocity = 50\naccel = 250\n"
                                                     "jerk = 1e5\ntravel = [-10, 10]\n");
  const std::string bad = folder.Write("bad.toml", "[axes.X]\nkind = \"linear\"\nvelocity = -250\n");
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--gcode", program, "--machine", bad}, bad + ":3: axes.X.velocity: must be greater than 0 (it is -250)"},
      {{"--gcode", program, "--machine", folder / "none.toml"}, "does not exist"},
      // Each of several faults on its own line, named for the program.
      {{"--gcode", program, "--machine", folder.Write("two.toml", "[axes.X]\nkind = \"linear\"\nvelocity = -1\naccel = 0\n")},
       "korvath-yardstick: " + (folder / "two.toml") + ":4: axes.X.accel: must be greater than 0 (it is 0)\n"},
      {{"--gcode", program, "--machine", machine}, program + ":2: Z -20 is below its travel's lower end -10."},
      {{"--moves", folder.Write("t.txt", "50,0,5\n50,3,0\n"), "--machine", machine}, "target 2: Y 3: the machine has no Y axis."},
  };
  for (const auto& c : cases) {
    const testing::ProgramRun run = RunProgram(KORVATH_YARDSTICK_EXE, c.args, folder.path());
    EXPECT_EQ(run.exitStatus, 2) << c.reason;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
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
