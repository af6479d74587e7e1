// Bad input of every kind ends korvath-tour with one clear message on stderr and status 2, and
// leaves no CSV file behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/run_tool.h"

namespace korvath {
namespace {

using testing::RunTool;
using testing::ScratchFolder;

// The message is searched for inside stderr, so a case gives only the part that matters. A file
// case can start at the bare file name, which keeps the scratch folder's path, known only at run
// time, out of the table.
struct BadInputCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" stands for the scratch folder
  const char* message;            // a part of what stderr must say
};

// Takes the list by value, so the case table keeps its placeholders and only the copy is changed.
// Only the first "{dir}" in each argument is replaced, and the 5 is the placeholder's length: with
// the folder /tmp/s, "{dir}/far.txt" becomes "/tmp/s/far.txt". Arguments without it pass through
// unchanged.
std::vector<std::string> InFolder(std::vector<std::string> args, const std::string& folder) {
  for (std::string& arg : args)
    if (const std::size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, folder);
  return args;
}

TEST(BadInput, ExitsWithStatus2AMessageAndNoCsv) {
  ScratchFolder folder;
  folder.Write("stray.txt", "10,0\n# fine so far\n\n20,5x\n");
  folder.Write("ten.txt", "1\n1,2,3,4,5,6,7,8,9,10\n");
  folder.Write("far.txt", "100\n200\n");
  // 1e999 is beyond the range of a double, so the message must say that it reads as inf instead of
  // calling it text that is not a number.
  folder.Write("huge.txt", "1,1e999\n");
  folder.Write("comments.txt", "# nothing but this\n\n");
  std::filesystem::create_directory(folder.path() / "a-folder");

  const BadInputCase cases[] = {
      {"empty number", {"--accel", ""}, "--accel: the value is empty"},
      {"letters", {"--feedrate", "fast"}, "--feedrate: \"fast\" is not a number"},
      {"trailing letters", {"--jerk", "1000x"}, "--jerk: \"1000x\" is not a number"},
      {"hexadecimal", {"--jerk", "0x10"}, "--jerk: \"0x10\" is not a number"},
      {"overflow", {"--accel", "1e999"}, "Accel must be a finite number greater than 0 (it is inf)"},
      {"not a number", {"--feedrate", "nan"}, "Feedrate must be a finite number greater than 0 (it is nan)"},
      {"minus zero limit", {"--jerk", "-0"}, "Jerk must be a finite number greater than 0 (it is -0)"},
      {"zero limit", {"--accel", "0"}, "Accel must be a finite number greater than 0 (it is 0)"},
      {"negative cv", {"--cv", "-1"}, "CV must be a finite number, 0 or more (it is -1)"},
      {"waypoint letters", {"--wp2", "100,1OO,0,0"}, "--wp2: value 2: \"1OO\" is not a number"},
      {"waypoint too few", {"--wp1", "100,0,0"}, "--wp1 takes 4 values X,Y,Z,A; it has 3"},
      {"waypoint too many", {"--wp3", "0,100,0,0,0"}, "--wp3 takes 4 values X,Y,Z,A; it has 5"},
      {"waypoint not finite", {"--wp1", "nan,0,0,0"}, "Waypoint 1: X must be a finite number (it is nan)"},
      {"more samples than the bound", {"--max-samples", "1000"}, "more than the limit of 1000"},
      {"far waypoint", {"--wp1", "1e12,0,0,0"}, "more than the limit of 2000000"},
      {"negative bound", {"--max-samples", "-1"}, "--max-samples: \"-1\" is not a whole number 0 or more"},
      {"stray character", {"--moves", "{dir}/stray.txt"}, "stray.txt line 4: value 2: \"5x\" is not a number"},
      {"ten values", {"--moves", "{dir}/ten.txt"}, "ten.txt line 2: 10 values, but a target has at most 9 axes"},
      {"moves overflow", {"--moves", "{dir}/huge.txt"}, "huge.txt line 1: value 2 is not a finite number (it reads as inf)"},
      {"moves only comments", {"--moves", "{dir}/comments.txt"}, "holds no targets"},
      {"moves is a folder", {"--moves", "{dir}/a-folder"}, "a-folder is a folder, not a file"},
      {"moves missing", {"--moves", "{dir}/missing.txt"}, "missing.txt does not exist"},
      {"moves with waypoints", {"--moves", "{dir}/ten.txt", "--wp1", "1,2,3,4"}, "--moves excludes --wp1"},
      {"unknown option", {"--speed", "5"}, "--speed"},
      {"window letters", {"--moves", "{dir}/ten.txt", "--window", "many"}, "--window: \"many\" is not a whole number"},
      {"streamed past the bound", {"--moves", "{dir}/far.txt", "--max-samples", "500"}, "more than 500 samples"},
      {"too far to measure", {"--wp1", "1e300,1e300,0,0"}, "Waypoint 1 is too far from the position before it"},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = InFolder(c.args, folder.path().string());
    // Each case also asks for a CSV, otherwise the check for a file left behind would pass without
    // proving anything. It goes at the end, after the option under test and its value.
    args.insert(args.end(), {"--csv", folder / "out.csv"});
    // Taken after the fixtures are written and before the run, so a difference can come only from
    // the run itself. It is taken anew for each case, as all cases share one folder.
    const std::vector<std::string> before = folder.Entries();

    const testing::ToolRun run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A single message ends in a single newline, so a second error or a usage text printed after
    // it would raise the count and fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one message: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.Entries().size(), before.size()) << "a file was left behind";
  }
}

// Cases that must not get a --csv appended: a CSV target that cannot be written, a value missing at the end.
TEST(BadInput, LastArgumentCasesAreReportedAndNothingIsCreated) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "a-folder");
  // These arguments go to the tool exactly as listed. In the last case --cv must stay last to be
  // without its value, while the --csv before it names a usable file that still must not appear.
  const BadInputCase cases[] = {
      {"target is a folder", {"--csv", "{dir}/a-folder"}, "a-folder is a folder"},
      {"folder missing", {"--csv", "{dir}/no-such-folder/out.csv"}, "no-such-folder exists and is writable"},
      {"empty name", {"--csv", ""}, "--csv: the file name is empty"},
      {"value missing", {"--csv", "{dir}/out.csv", "--cv"}, "--cv: 1 required"},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = folder.Entries();
    const testing::ToolRun run = RunTool(InFolder(c.args, folder.path().string()), folder.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Compares the entries themselves, not just how many there are, so one file replaced by
    // another would also show.
    EXPECT_EQ(folder.Entries(), before);
  }
}

// The jerk of 0 is refused while --csv names a file that already has content. Opening that file
// for writing before the limits are checked would truncate it and lose "kept".
TEST(BadInput, ExistingCsvIsLeftAsItWas) {
  ScratchFolder folder;
  const std::string csvPath = folder.Write("out.csv", "kept\n");
  const testing::ToolRun run = RunTool({"--jerk", "0", "--csv", csvPath}, folder.path());
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(testing::ReadWhole(csvPath), "kept\n");
}

// The edge values that are valid: the run goes through.
TEST(EdgeInput, AcceptedValuesRunToTheEnd) {
  ScratchFolder folder;
  const std::vector<std::string> cases[] = {
      {"--cv", "-0"},                    // a CV of -0 is 0
      {"--accel", " +400 "},             // spaces around and a plus sign
      {"--cv=0"},                        // no blending length at all
      {"--wp1", "0,0,0,0", "--wp2", "0,0,0,0", "--wp3", "0,0,0,0"},  // nothing to move
  };
  for (const auto& args : cases) {
    // Joins the first and last argument as a label for failures; a case with one argument, such as
    // "--cv=0", shows it twice.
    SCOPED_TRACE(args.front() + " " + args.back());
    const testing::ToolRun run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The summary holds this line, so finding it shows that the run got as far as reporting, even
    // for the tour whose waypoints are all at zero.
    EXPECT_NE(run.out.find("peak path speed:"), std::string::npos) << run.out;
  }
}

// Asking for help is a success, so the option list is expected on stdout with status 0, unlike the
// bad input above.
TEST(Help, PrintsTheOptionsAndSucceeds) {
  ScratchFolder folder;
  const testing::ToolRun run = RunTool({"--help"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* option : {"--accel", "--jerk", "--feedrate", "--cv", "--wp1", "--moves", "--no-blend",
                             "--max-samples", "--csv"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace korvath
