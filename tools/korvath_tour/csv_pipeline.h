#pragma once

// The CSV's rows turned into text on threads of their own. Formatting a row costs about three times
// what planning and stepping it does, so it goes to two threads while the stepping goes on: rows go
// over in blocks, each block is formatted whole by one thread, and the blocks' text reaches the
// stream in the order of the rows, the same bytes as formatting them in line would give. A thread
// that formatted a block ahead of its turn does not wait for it: it leaves the block to the thread
// whose block is due, which writes both, and takes the next. With no thread (asked for, or when the
// system starts none) the blocks are formatted in line.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/korvath_tour/sample_row.h"

namespace korvath {

class CsvPipeline {
 public:
  // A megabyte of rows: larger blocks wake the threads less often, which on two cores made a row
  // 15 % cheaper than blocks of 1 024.
  static constexpr std::size_t kBlockRows = 4096;
  static constexpr std::size_t kFormatters = 2;
  // One block filling, one being formatted by each thread, one formatted ahead of its turn and one
  // waiting for a thread.
  static constexpr std::size_t kBlocks = kFormatters + 3;

  // `head` goes to `out` before the first row. Nothing reaches `out` before a block of rows is full
  // or Finish is called. At most kFormatters threads.
  CsvPipeline(std::ostream& out, std::string_view head, std::size_t formatters = kFormatters);
  // Writes the blocks that filled before the threads end, not the rows after them, unless Finish
  // wrote everything already: a run that fails leaves on standard output what it had written.
  ~CsvPipeline();
  CsvPipeline(const CsvPipeline&) = delete;
  CsvPipeline& operator=(const CsvPipeline&) = delete;

  void Add(const SampleRow& row) {
    filling_->rows[filling_->count++] = row;
    if (filling_->count == kBlockRows) HandOver();
  }

  // Returns once every row added is in the stream, whose state tells whether writing failed.
  void Finish();

  std::ostream& stream() { return out_; }
  // The threads that format; 0 when the blocks are formatted in line.
  std::size_t formatters() const { return formatters_.size(); }

 private:
  struct Block {
    std::array<SampleRow, kBlockRows> rows;
    std::size_t count = 0;
    std::uint64_t order = 0;  // of the block among those handed over
    std::unique_ptr<char[]> text;
    const char* end = nullptr;  // of the text, once formatted
  };

  void HandOver();
  void End(bool writeLastBlock);
  void Format();
  void FormatOldest(std::unique_lock<std::mutex>& lock);
  void WriteWhatIsDue(std::unique_lock<std::mutex>& lock);
  char* FormatRows(const Block& block);
  void Write(const Block& block);

  std::ostream& out_;
  std::string head_;  // written with the first block
  std::vector<std::unique_ptr<Block>> blocks_;
  Block* filling_ = nullptr;

  std::mutex mutex_;
  std::condition_variable work_;   // a block handed over, or the end
  std::condition_variable freed_;  // a block free to fill
  std::deque<Block*> full_;        // handed over and not yet taken, in order
  std::deque<Block*> free_;
  std::array<Block*, kBlocks> formatted_{};  // waiting for their turn, at their order modulo kBlocks
  std::uint64_t handedOver_ = 0;
  std::uint64_t written_ = 0;  // blocks whose text is in the stream: the next to write is this one
  bool writing_ = false;       // a thread writes what is due; the others leave their blocks to it
  bool ending_ = false;        // no block follows those handed over
  bool ended_ = false;
  std::vector<std::thread> formatters_;
};

}  // namespace korvath
