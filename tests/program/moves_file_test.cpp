// The moves-file reader: targets in axis order, comments and blank lines skipped, and every
// error named with its line.

#include <gtest/gtest.h>

#include <sstream>

#include "support/scratch_folder.h"
#include <korvath/program/moves_file.h>

namespace korvath {
namespace {

// Parses from memory, so no file is needed; the name passed here is what the expected errors below
// begin with.
MovesFile ParseText(const std::string& text) {
  std::istringstream in(text);
  return ParseMoves(in, "moves.txt");
}

TEST(MovesFile, ReadsTargetsAndFillsMissingAxesWithZero) {
  // Seven lines go in and three targets come out. The carriage return after the 9 must not spoil
  // the last value, and the last line counts although no newline ends it.
  const MovesFile file = ParseText(
      "# header comment\n"
      "\n"
      "10\n"
      "   \t\n"
      "  # indented comment\n"
      "1, 2, 3, 4, 5, 6, 7, 8, 9\r\n"
      "-1.5,2e1");  // no newline at the end
  // Asserts rather than expects, because the checks below index into targets and would read past
  // its end after a failed parse.
  ASSERT_TRUE(file.ok()) << file.error;
  ASSERT_EQ(file.targets.size(), 3u);
  EXPECT_EQ(file.targets[0], (AxisPosition{{10, 0, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(file.targets[1], (AxisPosition{{1, 2, 3, 4, 5, 6, 7, 8, 9}}));
  EXPECT_EQ(file.targets[2], (AxisPosition{{-1.5, 20, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST(MovesFile, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"1,2\n# ok\n\n3,4y\n", "moves.txt line 4: value 2: \"4y\" is not a number."},
      {"1,2,3,4,5,6,7,8,9,10\n", "moves.txt line 1: 10 values, but a target has at most 9 axes."},
      {"1\n2,,3\n", "moves.txt line 2: value 2 is empty."},
      {"1\n2\n3,\n", "moves.txt line 3: value 2 is empty."},
      {"1;2\n", "moves.txt line 1: value 1: \"1;2\" is not a number."},
      {"1 # trailing note\n", "moves.txt line 1: value 1: \"1 # trailing note\" is not a number."},
      {"0,1e999\n", "moves.txt line 1: value 2 is not a finite number (it reads as inf)."},
      {"\n\nnan\n", "moves.txt line 3: value 1 is not a finite number (it reads as nan)."},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(ParseText(text).error, error) << text;
}

TEST(MovesFile, FileThatCannotServeIsReported) {
  testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "sub");
  const std::string comments = folder.Write("comments.txt", "# only a comment\n\n");
  const std::string empty = folder.Write("empty.txt", "");
  // A file of zero bytes and one with only comments get the same message, since neither yields a
  // target.
  const std::pair<std::string, std::string> cases[] = {
      {folder / "missing.txt", "Moves file " + (folder / "missing.txt") + " does not exist."},
      {folder / "sub", "Moves file " + (folder / "sub") + " is a folder, not a file."},
      {comments, "Moves file " + comments + " holds no targets, only blank lines and comments."},
      {empty, "Moves file " + empty + " holds no targets, only blank lines and comments."},
  };
  for (const auto& [path, error] : cases) EXPECT_EQ(ReadMovesFile(path).error, error);

  // The counterpart to the failures above: a readable file in the same folder gives its one
  // target.
  const MovesFile good = ReadMovesFile(folder.Write("good.txt", "5,5\n"));
  EXPECT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.targets.size(), 1u);
}

}  // namespace
}  // namespace korvath
