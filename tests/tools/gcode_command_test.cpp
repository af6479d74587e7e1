// korvath-tour --gcode: a program runs through the planner with its summary, and bad input of any
// kind ends with one message that names the place, status 2 and no CSV.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/korvath_tour/program_summary.h"
#include "tools/korvath_tour/tour_command.h"
#include "tools/run_tool.h"

namespace korvath {
namespace {

using testing::RunTool;
using testing::ScratchFolder;

constexpr char kProgram[] =
    "%\n(small part)\nG21 G17 G90 G94\nT1 M6\nS9000 M3\nG0 X10 Y0 Z2\nG1 Z-1 F300\nG1 X40 F1800\n"
    "G3 X40 Y20 I0 J10\nG1 X10\nG4 P0.1\nG2 X10 Y0 R10\nG64 P0.01\nG0 Z5\nM5\nM100 P1\nM30\n%\n";

TEST(GcodeCommand, RunsAProgramAndSummarisesIt) {
  ScratchFolder folder;
  const std::string program = folder.Write("part.ngc", kProgram);
  const testing::ToolRun run = RunTool({"--gcode", program, "--csv", folder / "out.csv"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The fragments are matched separately, so their order in the summary is not checked. Those that
  // end early, such as "planned time:" and "2 arcs as ", leave open the numbers that depend on
  // planning. The line count is 17, not 18: the closing % after M30 is not counted.
  for (const char* line :
       {"program lines:       17\n", "program moves:       7 (2 rapids, 3 lines, 2 arcs as ",
        "dwells and stops:    1 dwell, 0 stops\n",
        "ignored words:       M6 (line 4), T (line 4), M3 (line 5), S (line 5), M5 (line 15), M100 (line 16)\n",
        "G64 tolerances:      P0.01 mm (line 13); G64 P read, CV used instead (first on line 13)\n",
        "planned time:        ", "moves queued:        "})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  // Every sample is a CSV row; the last stands where the program's last motion ends.
  const std::string csv = testing::ReadWhole(folder / "out.csv");
  std::istringstream rows(csv);
  std::string row, last;
  std::size_t count = 0;
  // Drops the header row, so that count holds samples only and can be compared with the summary's
  // own figure.
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    last = row;
    ++count;
  }
  EXPECT_NE(run.out.find("samples:             " + std::to_string(count) + "\n"), std::string::npos) << run.out;
  // The first four columns are time, X, Y and Z; t is read only to step past it. Had the CSV held
  // no rows, last would be empty and std::stod would throw, which fails the test.
  std::istringstream fields(last);
  std::string t, x, y, z;
  std::getline(fields, t, ',');
  std::getline(fields, x, ',');
  std::getline(fields, y, ',');
  std::getline(fields, z, ',');
  // Within the last cycle's crawl of X10 Y0 Z5.
  EXPECT_NEAR(std::stod(x), 10, 1e-3);
  EXPECT_NEAR(std::stod(y), 0, 1e-3);
  EXPECT_NEAR(std::stod(z), 5, 1e-3);
}

// The smooth planner takes each arc whole: the summary says so, every limit holds (--check) and the
// samples stay within the tolerance of the true arcs.
TEST(GcodeCommand, SmoothPlannerRunsArcsWhole) {
  ScratchFolder folder;
  // The same program as above, but its arcs now count as "run whole" instead of being split into
  // pieces. The exit status carries the result of --check, so a failure prints both streams.
  const std::string program = folder.Write("part.ngc", kProgram);
  const testing::ToolRun run =
      RunTool({"--planner", "smooth", "--gcode", program, "--check", "--path-deviation"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("program moves:       7 (2 rapids, 3 lines, 2 arcs run whole)\n"), std::string::npos)
      << run.out;
  const std::string label = "largest path deviation: ";
  const std::size_t at = run.out.find(label);
  // Must stop the test here: npos plus the label's length would wrap round to a small index, and
  // std::stod would read some unrelated part of the output.
  ASSERT_NE(at, std::string::npos) << run.out;
  // The default tolerance, 0.01 mm, printed to three digits.
  EXPECT_LE(std::stod(run.out.substr(at + label.size())), 0.01) << run.out;
}

// The summary's G64 line says whether a path tolerance was asked for and not used, from where.
TEST(GcodeCommand, SummaryTellsTheG64PathToleranceIsNotUsed) {
  // These cases call the reader and the formatter directly, without starting the tool or planning
  // any motion.
  struct SummaryCase {
    const char* name;
    std::string program;
    std::string line;  // the G64 line, or "" for none
  };
  const SummaryCase cases[] = {
      {"no G64 P or Q", "G64\nG1 X1 F60\n", ""},
      {"Q alone", "G1 X1 F60\nG64 Q0.01\n", "G64 tolerances:      Q0.01 mm (line 2); read only: corners blend by CV\n"},
      {"first P after a Q", "G64 Q0.01\nG1 X1 F60\nG64 P0.05\nG20 G64 P0.01 Q0.001\n",
       "G64 tolerances:      Q0.01 mm (line 1), P0.05 mm (line 3), P0.254 Q0.0254 mm (line 4); G64 P read, CV used "
       "instead (first on line 3)\n"},
  };
  for (const SummaryCase& c : cases) {
    std::istringstream in(c.program);
    const GcodeProgram program = ReadGcodeProgram(in, "part.ngc");
    ASSERT_TRUE(program.ok()) << c.name << ": " << program.error;
    const std::string summary = FormatProgramSummary(program.stats);
    if (c.line.empty()) {
      // Looks for the bare word, so a G64 line of whatever wording fails the case.
      EXPECT_EQ(summary.find("G64"), std::string::npos) << c.name << "\n" << summary;
    } else {
      EXPECT_NE(summary.find(c.line), std::string::npos) << c.name << "\n" << summary;
    }
  }
}

TEST(GcodeCommand, StrictRefusesUnknownMCodesWithTheirPlace) {
  ScratchFolder folder;
  // M8 is a known code and M101 an unknown one, and both are ignored by default. M101 stands last
  // on its line so that the column is tested too: in "G1 X2 F60 M101" the M is the 11th character,
  // counted from 1, which gives 3:11 in the strict message.
  const std::string program = folder.Write("part.ngc", "G0 X1\nM8\nG1 X2 F60 M101\n");
  const testing::ToolRun relaxed = RunTool({"--gcode", program}, folder.path());
  ASSERT_EQ(relaxed.exitStatus, 0) << relaxed.err;
  EXPECT_NE(relaxed.out.find("ignored words:       M8 (line 2), M101 (line 3)\n"), std::string::npos) << relaxed.out;

  // Strict is tried on both the sampling and the time-only path. The bad word comes after a valid
  // move, so the empty stdout and the absent CSV show that nothing is put out for the part of the
  // program before it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--gcode", program, "--strict", "--csv", folder / "out.csv"},
        std::vector<std::string>{"--gcode", program, "--strict", "--time-only"}}) {
    const testing::ToolRun strict = RunTool(args, folder.path());
    EXPECT_EQ(strict.exitStatus, 2) << args.back();
    EXPECT_EQ(strict.err, "korvath-tour: " + program + ":3:11: M101 is not supported\n");
    EXPECT_EQ(strict.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
  }
  // Known codes stay ignored when strict.
  const std::string known = folder.Write("known.ngc", "G0 X1\nM8\n");
  const testing::ToolRun run = RunTool({"--gcode", known, "--strict"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("ignored words:       M8 (line 2)\n"), std::string::npos) << run.out;
}

TEST(GcodeCommand, WindowAndRapidReachThePlanner) {
  ScratchFolder folder;
  const std::string program = folder.Write("part.ngc", "G0 X400\nG1 X0 F6000\n");
  // Takes the arguments by value because it puts --gcode and the program in front of them. The
  // offset 21 is the length of the label with its padding, so the two must change together. A
  // missing label gives -1, which no expected speed below can match.
  const auto peak = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--gcode", program});
    const testing::ToolRun run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::size_t at = run.out.find("peak path speed:     ");
    return at == std::string::npos ? -1.0 : std::stod(run.out.substr(at + 21));
  };
  // G0 runs at the feedrate limit unless --rapid is lower; F6000 is 100 mm/s.
  EXPECT_NEAR(peak({}), 200, 0.2);
  // The program is one rapid out and one feed move back, and the peak is the faster of the two.
  // With the rapid at 50 the feed move's 100 wins; with --feedrate 80 that move is capped too, so
  // 80 wins over 50.
  EXPECT_NEAR(peak({"--rapid", "50"}), 100, 0.1);
  EXPECT_NEAR(peak({"--rapid", "50", "--feedrate", "80"}), 80, 0.08);
  // The window changes how the program is fed to the planner, not the speed it reaches, so the
  // peak equals that of the default window.
  EXPECT_NEAR(peak({"--window", "0"}), 200, 0.2);
}

// One refused command line. With an empty program no --gcode is added, so args must bring its own,
// as the missing file case does.
struct BadProgramCase {
  const char* name;
  std::string program;  // empty: the argument is used as written
  std::vector<std::string> args;
  std::string message;  // the whole of stderr after "korvath-tour: "; "{dir}" is the folder
};

TEST(GcodeCommand, BadInputNamesThePlaceExitsWith2AndWritesNoCsv) {
  ScratchFolder folder;
  const BadProgramCase cases[] = {
      {"canned cycle",
       "G0 X0\nG1 X5 F100\nG81 X1 Y1 Z-1 R2\n",
       {},
       "{dir}/part.ngc:3:1: G81 canned cycles are not supported"},
      {"late refusal",
       std::string(5000, '\n') + "G1 X1 F60\nG1 X2 @5\n",
       {},
       "{dir}/part.ngc:5002:7: polar coordinates (@ and ^) are not supported"},
      {"arc off its circle",
       "G0 X10\nG3 X0 Y10.1 I-10 F60\n",
       {},
       "{dir}/part.ngc:2:1: the arc's end is not on its circle: it lies 0.1 mm off the radius 10 mm (at most 0.001 mm "
       "allowed)"},
      {"no motion", "(nothing)\nM30\n", {}, "G-code file {dir}/part.ngc holds no motion: no G0, G1, G2, G3 or G4."},
      {"missing file", "", {"--gcode", "{dir}/missing.ngc"}, "G-code file {dir}/missing.ngc does not exist."},
      {"rapid zero", "G0 X1\n", {"--rapid", "0"}, "--rapid must be a finite number greater than 0 (it is 0)."},
      {"rapid letters", "G0 X1\n", {"--rapid", "fast"}, "--rapid: \"fast\" is not a number."},
      {"rapid above the feedrate",
       "G0 X1\n",
       {"--rapid", "500"},
       "--rapid (500) is above --feedrate (200), the highest path speed; raise --feedrate to run rapids faster."},
      {"tolerance negative",
       "G0 X1\n",
       {"--arc-tolerance", "-1"},
       "--arc-tolerance must be a finite number greater than 0 (it is -1)."},
      {"limit checked first", "G0 X1\n", {"--jerk", "0"}, "Jerk must be a finite number greater than 0 (it is 0)."},
      {"too long", "G1 X1000 F60\n", {"--max-samples", "1000"}, "The tour needs more than 1000 samples"},
  };
  for (const BadProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // Each case overwrites the same part.ngc, so the cases must run one after another. The options
    // go in front, before the case's own.
    if (!c.program.empty()) {
      folder.Write("part.ngc", c.program);
      args.insert(args.begin(), {"--gcode", folder / "part.ngc"});
    }
    // Only the first "{dir}" in an argument is replaced, and likewise in the message below; 5 is
    // the length of the placeholder.
    for (std::string& arg : args)
      if (const std::size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, folder.path().string());
    std::string message = "korvath-tour: " + c.message;
    if (const std::size_t at = message.find("{dir}"); at != std::string::npos)
      message.replace(at, 5, folder.path().string());

    // Both destinations are tried because they fail differently: a file can be withheld until the
    // run succeeds, but rows sent to standard output cannot be taken back.
    for (const std::string csv : {"file", "stdout"}) {
      std::vector<std::string> withCsv = args;
      withCsv.insert(withCsv.end(), {"--csv", csv == "stdout" ? "-" : folder / "out.csv"});
      const testing::ToolRun run = RunTool(withCsv, folder.path());
      EXPECT_EQ(run.exitStatus, 2) << csv;
      // Searching backwards from position 0 can match only at the very start, so this tests a
      // prefix. That lets "too long" give just the beginning of its message, while the newline
      // count below still requires a single line.
      EXPECT_EQ(run.err.rfind(message, 0), 0u) << csv << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one message: " << run.err;
      // A program too long for the sample bound is found by stepping it: its rows are already out.
      if (c.name != std::string("too long")) {
        // The exempt case moves 1000 mm at F60, which is 1 mm/s, so it would last over a quarter
        // of an hour and passes the sample bound while rows are being written.
        EXPECT_EQ(run.out, "") << csv;
      }
      EXPECT_FALSE(std::filesystem::exists(folder / "out.csv")) << csv;
    }
  }
}

// Covers both directions: --gcode together with the options of other tours, and --rapid or
// --strict without --gcode. An empty program name is refused as well.
TEST(GcodeCommand, OptionsOfOtherToursAreRefusedWithIt) {
  ScratchFolder folder;
  const std::string program = folder.Write("part.ngc", "G0 X1\n");
  // The moves file really exists, so the refusal comes from combining the two options and not from
  // a file that cannot be found.
  folder.Write("moves.txt", "1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--gcode", program, "--moves", folder / "moves.txt"},
        std::vector<std::string>{"--gcode", program, "--wp1", "1,2,3,4"}, std::vector<std::string>{"--rapid", "10"},
        std::vector<std::string>{"--strict"}, std::vector<std::string>{"--gcode", ""}}) {
    const testing::ToolRun run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 2) << args.back();
    // Asks only that the message names some option; the exact wording is left open.
    EXPECT_NE(run.err.find("--"), std::string::npos) << run.err;
  }
}

TEST(GcodeCommand, ProgressOnATerminalIsClearedBeforeTheSummary) {
  ScratchFolder folder;
  std::string text;
  // Alternates between X0 and X10, so the run has 2000 real lines of motion to report on. The same
  // 2000 is expected as the total in the progress text and in the summary.
  for (int i = 0; i < 2000; ++i) text += i % 2 ? "G1 X10 F3000\n" : "G1 X0 F3000\n";
  const std::string program = folder.Write("long.ngc", text);
  // argv keeps bare pointers into these strings and into program, so they must outlive both calls
  // below.
  const std::string arg0 = "korvath-tour", arg1 = "--gcode";
  const char* argv[] = {arg0.c_str(), arg1.c_str(), program.c_str()};
  std::ostringstream out, err;
  // No delay, so that a short run shows it too.
  EXPECT_EQ(RunTourCommand(3, argv, out, err, ProgressSettings{true, 0.0}), kExitOk) << err.str();
  const std::string shown = err.str();
  // Carriage return followed by ESC [ K goes back to the line's start and erases it, so each
  // progress text replaces the one before.
  EXPECT_NE(shown.find("\r\033[Kkorvath-tour: line "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 2000 ("), std::string::npos) << shown;
  EXPECT_NE(shown.find(" moves, "), std::string::npos) << shown;
  // The clearing sequence is four characters long: carriage return, ESC, [ and K. Ending with it
  // means no progress text is left on the terminal.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");  // cleared before the summary
  EXPECT_NE(out.str().find("program lines:       2000\n"), std::string::npos) << out.str();

  // Not on a terminal: nothing but the summary.
  std::ostringstream quietOut, quietErr;
  EXPECT_EQ(RunTourCommand(3, argv, quietOut, quietErr), kExitOk);
  EXPECT_EQ(quietErr.str(), "");
  // Progress must not alter standard output, so the two runs have to print identical summaries,
  // which also means that nothing in them may depend on the wall clock.
  EXPECT_EQ(quietOut.str(), out.str());
}

// The default with --planner smooth: the run of short lines becomes one curve, which the summary
// and the report's JSON count, and the curve keeps every limit.
TEST(GcodeCommand, SmoothPlannerFitsTheShortLinesAndSaysHowMany) {
  ScratchFolder folder;
  std::string text;
  // The points lie on the parabola y = 0.025 x², from near the origin to X8 Y1.6 at k = 40. Steps
  // are about 0.2 mm long and the direction turns by roughly 0.01 radian at each, so the lines are
  // short and almost straight on, and a single curve can replace them all.
  for (int k = 1; k <= 40; ++k)
    text += "G1 X" + std::to_string(0.2 * k) + " Y" + std::to_string(0.001 * k * k) + " F600\n";
  const std::string program = folder.Write("part.ngc", text);
  const testing::ToolRun run =
      RunTool({"--planner", "smooth", "--gcode", program, "--check", "--report-json", folder / "run.json"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("fitted:              40 moves into 1 curve\n"), std::string::npos) << run.out;
  // One fitted curve is one queued move, so the 40 lines reach the planner as a single piece.
  EXPECT_NE(run.out.find("moves queued:        1\n"), std::string::npos) << run.out;
  const nlohmann::json report = nlohmann::json::parse(testing::ReadWhole(folder / "run.json"));
  // moves counts what the program held and fitted counts those taken into curves; equal numbers
  // mean that no line was left over.
  EXPECT_EQ(report["fit"]["moves"].get<int>(), 40);
  EXPECT_EQ(report["fit"]["fitted"].get<int>(), 40);
  EXPECT_EQ(report["fit"]["curves"].get<int>(), 1);
  EXPECT_TRUE(report["limitsHeld"].get<bool>());
}

}  // namespace
}  // namespace korvath

namespace korvath {
namespace {

// When error is set, the command is refused before there is a job to ask, so fits is not looked at
// in those cases.
struct FitChoiceCase {
  const char* name;
  std::vector<std::string> args;  // after the program name; "{file}" is a program, "{moves}" a moves file
  bool fits;
  std::string error;  // empty: accepted
};

// Curves replace runs of lines only for the smooth planner, running a file with blended corners.
TEST(GcodeCommand, CurvesAreFittedForTheSmoothPlannerOnAFileUnlessNoFit) {
  // Fitting needs three things at once: the smooth planner, a program or moves file, and blended
  // corners. Each accepted case that does not fit takes away one of them or adds --no-fit. The
  // last two show that --no-fit is an error, not a no-op, where nothing could have been fitted
  // anyway.
  const FitChoiceCase cases[] = {
      {"smooth program", {"--planner", "smooth", "--gcode", "{file}"}, true, ""},
      {"smooth moves", {"--planner", "smooth", "--moves", "{moves}"}, true, ""},
      {"no fit", {"--planner", "smooth", "--gcode", "{file}", "--no-fit"}, false, ""},
      {"stops everywhere", {"--planner", "smooth", "--gcode", "{file}", "--no-blend"}, false, ""},
      {"blend planner", {"--gcode", "{file}"}, false, ""},
      {"waypoints", {"--planner", "smooth"}, false, ""},
      {"no fit, blend planner",
       {"--gcode", "{file}", "--no-fit"},
       false,
       "--no-fit needs --planner smooth; --planner blend runs lines only."},
      {"no fit, waypoints", {"--planner", "smooth", "--no-fit"}, false, "--no-fit needs --gcode or --moves."},
  };
  ScratchFolder folder;
  const std::string program = folder.Write("part.ngc", "G1 X1 F60\n");
  const std::string moves = folder.Write("moves.txt", "1,0,0\n");
  // Nothing is run: the command line is parsed and turned into a job, and the job is asked whether
  // it fits curves. The files exist so that the placeholders stand for real paths.
  for (const FitChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv{"korvath-tour"};
    // Here a placeholder must be the whole argument, unlike "{dir}" above, which is replaced
    // inside a longer text. The pointers refer to strings in cases, program and moves, which
    // outlive argv.
    for (const std::string& arg : c.args)
      argv.push_back(arg == "{file}" ? program.c_str() : arg == "{moves}" ? moves.c_str() : arg.c_str());
    const ParsedTourCommand parsed = ParseTourCommand(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(FitsCurves(JobOf(parsed.command, JobMode::Sample)), c.fits);
    }
  }
}

// The counterpart of the fitting test, with the same 40 points: each line is now queued as a move
// of its own, and the summary leaves out its "fitted:" line instead of printing zeros.
TEST(GcodeCommand, NoFitRunsTheProgramsLinesOnTheSmoothPlanner) {
  ScratchFolder folder;
  std::string text;
  for (int k = 1; k <= 40; ++k)
    text += "G1 X" + std::to_string(0.2 * k) + " Y" + std::to_string(0.001 * k * k) + " F600\n";
  const std::string program = folder.Write("part.ngc", text);
  const testing::ToolRun run = RunTool({"--planner", "smooth", "--gcode", program, "--no-fit"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("moves queued:        40\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fitted:"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace korvath
