// A pending CSV file appears under its name only when committed.

#include <gtest/gtest.h>

#include "tools/run_tool.h"
#include "tools/korvath_tour/csv_file.h"

namespace korvath {
namespace {

TEST(PendingFile, AppearsOnlyWhenCommitted) {
  testing::ScratchFolder folder;
  const std::string target = folder.Write("out.csv", "old\n");
  {
    PendingFile abandoned(target, "CSV");
    // Without this check, a file that never opened would also leave the old text and pass; the
    // closing brace then destroys the object uncommitted, before the target is read.
    ASSERT_EQ(abandoned.error(), "");
    abandoned.stream() << "half written";
  }
  EXPECT_EQ(testing::ReadWhole(target), "old\n") << "an abandoned file must not replace the target";
  EXPECT_EQ(folder.Entries().size(), 1u) << "the temporary file must be removed";

  PendingFile finished(target, "CSV");
  finished.stream() << "new\n";
  ASSERT_TRUE(finished.Commit()) << finished.error();
  // `finished` is still alive here, so Commit itself, not the destructor, must have put the
  // complete text under the target's name.
  EXPECT_EQ(testing::ReadWhole(target), "new\n");
  EXPECT_EQ(folder.Entries().size(), 1u);
}

}  // namespace
}  // namespace korvath
