// The machine file reader: what it reads from a good file, and each fault told with its file, line
// and key.

#include <korvath/machine/machine_file.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace korvath {
namespace {

// A good file, a line a key, so that a case names the line it breaks.
const std::vector<std::string> kGoodLines = {
    "name = \"Test mill\"",    // 1
    "[path]",                  // 2
    "feedrate = 200",          // 3
    "accel = 1000",            // 4
    "jerk = 1e6",              // 5
    "[axes.X]",                // 6
    "kind = \"linear\"",       // 7
    "velocity = 250",          // 8
    "accel = 1000",            // 9
    "jerk = 1e6",              // 10
    "travel = [-300, 300.5]",  // 11
    "[axes.C]",                // 12
    "kind = \"rotary\"",       // 13
    "velocity = 90",           // 14
    "accel = 720",             // 15
    "jerk = 15000",            // 16
};

// The good file with line `line` (from 1) replaced; a replacement may hold more lines or none.
std::string WithLine(std::size_t line, const std::string& replacement) {
  std::string text;
  // Lines count from 1, so a `line` of 0 matches none and gives the good file unchanged. An empty
  // replacement still leaves its line break behind: the key is gone, but every line after it keeps
  // its number. A replacement with line breaks of its own pushes the later lines down.
  for (std::size_t k = 0; k < kGoodLines.size(); ++k) text += (k + 1 == line ? replacement : kGoodLines[k]) + "\n";
  return text;
}

TEST(ParseMachine, ReadsEveryKey) {
  const MachineFile file = ParseMachine(WithLine(0, ""), "m.toml");
  ASSERT_TRUE(file.ok()) << file.error;
  const Machine& machine = file.machine;
  EXPECT_EQ(machine.name, "Test mill");
  EXPECT_EQ(machine.feedrate, 200.0);
  EXPECT_EQ(machine.accel, 1000.0);
  EXPECT_EQ(machine.jerk, 1e6);
  const AxisLimits& x = machine.limits.axis[0];
  EXPECT_TRUE(x.present);
  EXPECT_FALSE(x.rotary);
  EXPECT_EQ(x.velocity, 250.0);
  EXPECT_EQ(x.accel, 1000.0);
  EXPECT_EQ(x.jerk, 1e6);
  EXPECT_EQ(x.travelMin, -300.0);
  EXPECT_EQ(x.travelMax, 300.5);
  const AxisLimits& c = machine.limits.axis[5];  // C is axis 6
  EXPECT_TRUE(c.present);
  EXPECT_TRUE(c.rotary);
  EXPECT_EQ(c.velocity, 90.0);
  EXPECT_EQ(c.travelMin, -kNoLimit);  // turns without ends
  EXPECT_EQ(c.travelMax, kNoLimit);
  // The indices here are all but 0 and 5, as the file has tables only for X and C. An axis without
  // a table must stay absent rather than get default limits.
  for (std::size_t axis : {1, 2, 3, 4, 6, 7, 8}) EXPECT_FALSE(machine.limits.axis[axis].present) << axis;
}

TEST(ParseMachine, ReadsIntegersAsTheNearestDouble) {
  // Neither end fits a double exactly. 9007199254740993 is 2^53 + 1, halfway between two doubles,
  // and the tie goes to the even one, 2^53. 0x7fffffffffffffff is 2^63 - 1, and the nearest double
  // is 2^63. Such integers are rounded, not refused.
  const MachineFile file = ParseMachine(WithLine(11, "travel = [-9007199254740993, 0x7fffffffffffffff]"), "m.toml");
  ASSERT_TRUE(file.ok()) << file.error;
  EXPECT_EQ(file.machine.limits.axis[0].travelMin, -0x1p53);
  EXPECT_EQ(file.machine.limits.axis[0].travelMax, 0x1p63);
}

TEST(ParseMachine, WithoutNameOrPathTheFileNameAndTheRunsOwnLimits) {
  std::string text;
  // Starting at index 5 drops the name and the whole [path] table, so the text begins at [axes.X].
  for (std::size_t k = 5; k < kGoodLines.size(); ++k) text += kGoodLines[k] + "\n";
  const MachineFile file = ParseMachine(text, "machines/small-mill.toml");
  ASSERT_TRUE(file.ok()) << file.error;
  // The name falls back to the file's own, without its folder and its extension.
  EXPECT_EQ(file.machine.name, "small-mill");
  // Each path limit can be unset, which is not the same as 0: all three must test false here.
  EXPECT_FALSE(file.machine.feedrate || file.machine.accel || file.machine.jerk);
  // These differ from all the values under [path] in the good file, so each result below shows
  // which side it came from.
  const MotionLimits run{150, 400, 2000};
  const MotionLimits path = PathLimits(file.machine, run);
  EXPECT_EQ(path.feedrate, 150);
  EXPECT_EQ(path.accel, 400);
  EXPECT_EQ(path.jerk, 2000);

  const MachineFile withPath = ParseMachine(WithLine(4, ""), "m.toml");  // no path accel
  ASSERT_TRUE(withPath.ok()) << withPath.error;
  const MotionLimits mixed = PathLimits(withPath.machine, run);
  EXPECT_EQ(mixed.feedrate, 200);
  EXPECT_EQ(mixed.accel, 400);
  EXPECT_EQ(mixed.jerk, 1e6);
}

struct FaultCase {
  std::size_t line;         // the good file's line replaced
  std::string replacement;  // what stands there instead
  std::string error;        // the whole message
};

// Each case breaks the good file in one place and goes through the whole parser, so the line
// numbers in the messages depend on the order of kGoodLines. A line added there shifts the cases
// below.
TEST(ParseMachine, TellsEachFaultWithFileLineAndKey) {
  const FaultCase cases[] = {
      // Missing keys are told at their table's header.
      {8, "", "m.toml:6: axes.X.velocity: missing: the axis' top speed, units/s"},
      {9, "", "m.toml:6: axes.X.accel: missing: the axis' acceleration limit, units/s^2"},
      {15, "", "m.toml:12: axes.C.accel: missing: the axis' acceleration limit, units/s^2"},
      {16, "", "m.toml:12: axes.C.jerk: missing: the axis' jerk limit, units/s^3"},
      {7, "", "m.toml:6: axes.X.kind: missing: \"linear\" or \"rotary\""},
      {11, "", "m.toml:6: axes.X.travel: missing: [min, max] in mm (only a rotary axis may leave it out)"},
      // Limits that are not above 0.
      {9, "accel = -250", "m.toml:9: axes.X.accel: must be greater than 0 (it is -250)"},
      {10, "jerk = 0", "m.toml:10: axes.X.jerk: must be greater than 0 (it is 0)"},
      {14, "velocity = -0.5", "m.toml:14: axes.C.velocity: must be greater than 0 (it is -0.5)"},
      {3, "feedrate = -200", "m.toml:3: path.feedrate: must be greater than 0 (it is -200)"},
      // TOML has infinities and NaN; a limit has neither.
      {8, "velocity = inf", "m.toml:8: axes.X.velocity: must be a finite number (it is inf)"},
      {5, "jerk = +inf", "m.toml:5: path.jerk: must be a finite number (it is inf)"},
      {16, "jerk = nan", "m.toml:16: axes.C.jerk: must be a finite number (it is nan)"},
      {11, "travel = [-inf, 300]", "m.toml:11: axes.X.travel[0]: must be a finite number (it is -inf)"},
      // Wrong types.
      {8, "velocity = \"250\"", "m.toml:8: axes.X.velocity: must be a number, not a string"},
      {4, "accel = true", "m.toml:4: path.accel: must be a number, not true or false"},
      {1, "name = 5", "m.toml:1: name: must be a string, not a number"},
      {7, "kind = \"Linear\"", "m.toml:7: axes.X.kind: must be \"linear\" or \"rotary\""},
      {16, "jerk = 15000\n[axes]\nY = 5", "m.toml:18: axes.Y: must be a table, not a number"},
      {11, "travel = 300", "m.toml:11: axes.X.travel: must be [min, max], not a number"},
      {11, "travel = [0, 100, 200]", "m.toml:11: axes.X.travel: must be [min, max], two numbers (it has 3)"},
      {11, "travel = [0, \"100\"]", "m.toml:11: axes.X.travel[1]: must be a number, not a string"},
      // Travel ends in the wrong order.
      {11, "travel = [300, -300]",
       "m.toml:11: axes.X.travel: its lower end must be below its upper end (they are 300 and -300)"},
      {11, "travel = [5, 5]", "m.toml:11: axes.X.travel: its lower end must be below its upper end (they are 5 and 5)"},
      // Unknown axes and keys, at the key itself.
      {12, "[axes.Q]", "m.toml:12: axes.Q: unknown axis (the axes are X, Y, Z, A, B, C, U, V, W)"},
      {6, "[axes.x]", "m.toml:6: axes.x: unknown axis (the axes are X, Y, Z, A, B, C, U, V, W)"},
      {16, "jerk = 15000\nmax_speed = 5",
       "m.toml:17: axes.C.max_speed: unknown key (an axis takes kind, velocity, accel, jerk and travel)"},
      {5, "rapid = 300\njerk = 1e6", "m.toml:5: path.rapid: unknown key (the path takes feedrate, accel and jerk)"},
      {1, "title = \"Test mill\"",
       "m.toml:1: title: unknown key (a machine file takes name, [path] and [axes.X] for each axis)"},
  };
  for (const FaultCase& c : cases) {
    const MachineFile file = ParseMachine(WithLine(c.line, c.replacement), "m.toml");
    // The whole text is compared, so a fault must not bring a second message with it. With
    // [axes.Q] in place of [axes.C], for example, the keys under that header are not told as well.
    // A failed case does not stop the loop.
    EXPECT_EQ(file.error, c.error) << "line " << c.line << " as " << c.replacement;
  }
}

TEST(ParseMachine, TellsTheParsersOwnSyntaxErrorWithLineAndColumn) {
  const MachineFile file = ParseMachine(WithLine(8, "velocity = = 250"), "m.toml");
  ASSERT_FALSE(file.ok());
  // `rfind` with position 0 matches only at the very start, so this tests for a prefix. Column 12
  // is the second `=` of the line. The words after it are the parser's own and are not pinned down
  // here.
  EXPECT_EQ(file.error.rfind("m.toml:8:12: ", 0), 0u) << file.error;
  EXPECT_GT(file.error.size(), std::string("m.toml:8:12: ").size()) << "the parser's description follows";
  // A key given twice is the parser's to refuse too.
  EXPECT_EQ(ParseMachine(WithLine(9, "velocity = 300"), "m.toml").error.rfind("m.toml:9:", 0), 0u);
}

TEST(ParseMachine, TellsEveryFaultInTheOrderOfTheFile) {
  // The parser keeps keys sorted, C before X; the faults come in the file's order all the same.
  std::string text = WithLine(14, "velocity = -90");
  // The accel line of [path] reads just the same, so the search text runs on to `travel`, which
  // only the X table has after its jerk. The 12 characters replaced are `accel = 1000` alone; the
  // line breaks stay, and so do the line numbers.
  text.replace(text.find("accel = 1000\njerk = 1e6\ntravel"), 12, "accel = -1");
  // Reading goes on after the first fault. The messages are joined by line breaks, with none after
  // the last.
  EXPECT_EQ(ParseMachine(text, "m.toml").error,
            "m.toml:9: axes.X.accel: must be greater than 0 (it is -1)\n"
            "m.toml:14: axes.C.velocity: must be greater than 0 (it is -90)");
}

TEST(ParseMachine, RefusesAFileWithoutAxes) {
  EXPECT_EQ(ParseMachine("name = \"bare\"\n", "m.toml").error,
            "m.toml:1: axes: missing: add [axes.X] and the others the machine has");
  EXPECT_EQ(ParseMachine("name = \"bare\"\n\n[axes]\n", "m.toml").error,
            "m.toml:3: axes: no axis given: add [axes.X] and the others the machine has");
  EXPECT_EQ(ParseMachine("", "m.toml").error, "m.toml:1: axes: missing: add [axes.X] and the others the machine has");
}

TEST(ReadMachineFile, RefusesWhatIsNoFile) {
  testing::ScratchFolder folder;
  // A path that cannot be read as a file has no line to name, so the error is a sentence with the
  // path in it. A folder does exist and gets a sentence of its own.
  EXPECT_EQ(ReadMachineFile(folder / "none.toml").error, "Machine file " + (folder / "none.toml") + " does not exist.");
  EXPECT_EQ(ReadMachineFile(folder.path().string()).error,
            "Machine file " + folder.path().string() + " is a folder, not a file.");
  const std::string path = folder.Write("mill.toml", WithLine(9, "accel = -250"));
  // Once the text is read, the faults look as they do from ParseMachine, with the path as it was
  // passed in standing where `m.toml` stands in the cases above.
  EXPECT_EQ(ReadMachineFile(path).error, path + ":9: axes.X.accel: must be greater than 0 (it is -250)");
  EXPECT_TRUE(ReadMachineFile(folder.Write("good.toml", WithLine(0, ""))).ok());
}

TEST(DescribeMachine, NamesThePathAndEveryAxisInItsUnits) {
  // Leaving out the feedrate alone makes the path line show both forms: the limits the file sets,
  // and the one left to the run.
  const MachineFile file = ParseMachine(WithLine(3, ""), "m.toml");
  ASSERT_TRUE(file.ok()) << file.error;
  // Axes the machine lacks get no line. Units follow the kind of axis, mm for X and degrees for C,
  // and an axis without travel says so instead of printing infinities.
  EXPECT_EQ(DescribeMachine(file.machine),
            "machine: Test mill\n"
            "  path: accel 1000 mm/s^2, jerk 1e+06 mm/s^3; the run's own feedrate\n"
            "  X  linear  velocity 250 mm/s, accel 1000 mm/s^2, jerk 1e+06 mm/s^3, travel -300 to 300.5 mm\n"
            "  C  rotary  velocity 90 deg/s, accel 720 deg/s^2, jerk 15000 deg/s^3, no travel ends\n");
}

}  // namespace
}  // namespace korvath
