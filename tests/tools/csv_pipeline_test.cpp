// Rows formatted on the pipeline's threads, or in line without them, reach the stream as the same
// bytes, in the same order, as formatting them one after the other gives, whatever the count against
// its blocks; and a pipeline dropped without Finish writes what a run that stops there had written.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tools/korvath_tour/csv_pipeline.h"
#include "tools/korvath_tour/csv_writer.h"

namespace korvath {
namespace {

constexpr std::string_view kHead = "head\n";
constexpr std::size_t kBlock = CsvPipeline::kBlockRows;

// A row unlike any other: its number in the time column, and values of every length around it.
SampleRow NumberedRow(std::size_t n) {
  SampleRow row{};
  row[0] = static_cast<double>(n) * 0.001;
  for (std::size_t c = 1; c < row.size(); ++c) row[c] = (c % 3 == 0) ? 0.0 : static_cast<double>(n) / static_cast<double>(c);
  return row;
}

// The head and the rows' text, formatted one after the other.
std::string InLine(std::size_t rows) {
  std::string text(kHead);
  std::vector<char> room(kCsvRowRoom);
  for (std::size_t n = 0; n < rows; ++n) text.append(room.data(), WriteCsvRow(room.data(), NumberedRow(n)));
  return text;
}

// In line, on one thread, and on every thread the pipeline takes.
constexpr std::size_t kThreadCounts[] = {0, 1, CsvPipeline::kFormatters};

TEST(CsvPipeline, WritesTheRowsInOrderAsFormattingThemInLineDoes) {
  for (const std::size_t threads : kThreadCounts) {
    // No rows, part of a block, a block exactly, and runs of blocks that keep every thread busy.
    for (const std::size_t rows : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1,
                                   7 * kBlock + 13, CsvPipeline::kBlocks * kBlock * 3}) {
      std::ostringstream out;
      CsvPipeline pipeline(out, kHead, threads);
      ASSERT_EQ(pipeline.formatters(), threads);
      for (std::size_t n = 0; n < rows; ++n) pipeline.Add(NumberedRow(n));
      pipeline.Finish();
      EXPECT_TRUE(out.good()) << rows << " rows, " << threads << " threads";
      EXPECT_EQ(out.str(), InLine(rows)) << rows << " rows, " << threads << " threads";
    }
  }
}

TEST(CsvPipeline, DroppedWithoutFinishWritesTheBlocksThatFilled) {
  for (const std::size_t threads : kThreadCounts) {
    for (const std::size_t rows : {std::size_t{0}, kBlock - 1, 3 * kBlock + 5}) {
      std::ostringstream out;
      {
        CsvPipeline pipeline(out, kHead, threads);
        for (std::size_t n = 0; n < rows; ++n) pipeline.Add(NumberedRow(n));
      }
      const std::size_t filled = rows / kBlock * kBlock;
      EXPECT_EQ(out.str(), filled == 0 ? "" : InLine(filled)) << rows << " rows, " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace korvath
