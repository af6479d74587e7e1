#include "tools/korvath_tour/csv_pipeline.h"

#include <system_error>
#include <utility>

#include "tools/korvath_tour/csv_writer.h"

namespace korvath {

CsvPipeline::CsvPipeline(std::ostream& out, std::string_view head, std::size_t formatters)
    : out_(out), head_(head) {
  for (std::size_t k = 0; k < kBlocks; ++k) {
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->text = std::make_unique_for_overwrite<char[]>(kBlockRows * kCsvRowRoom);
  }
  filling_ = blocks_[0].get();
  for (std::size_t k = 1; k < kBlocks; ++k) free_.push_back(blocks_[k].get());
  for (std::size_t k = 0; k < formatters && k < kFormatters; ++k) {
    try {
      formatters_.emplace_back([this] { Format(); });
    } catch (const std::system_error&) {
      break;  // the threads that started do the work, or, with none, the blocks go in line
    }
  }
}

// As a block that had filled would have been written in line, and the rows after it dropped.
CsvPipeline::~CsvPipeline() { End(false); }

void CsvPipeline::HandOver() {
  filling_->order = handedOver_++;
  if (formatters_.empty()) {
    filling_->end = FormatRows(*filling_);
    Write(*filling_);
    filling_->count = 0;
    return;
  }
  std::unique_lock lock(mutex_);
  full_.push_back(filling_);
  work_.notify_one();
  freed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.front();
  free_.pop_front();
}

void CsvPipeline::Finish() { End(true); }

void CsvPipeline::End(bool writeLastBlock) {
  if (ended_) return;
  ended_ = true;
  // The head goes out without rows too.
  const bool last = writeLastBlock && (filling_->count > 0 || handedOver_ == 0);
  if (formatters_.empty()) {
    if (last) HandOver();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    if (last) {
      filling_->order = handedOver_++;
      full_.push_back(filling_);
    }
    filling_ = nullptr;
    ending_ = true;
    work_.notify_all();
    while (!full_.empty()) FormatOldest(lock);  // the stepping is done: one more thread on the last blocks
  }
  for (std::thread& formatter : formatters_) formatter.join();
}

char* CsvPipeline::FormatRows(const Block& block) {
  char* end = block.text.get();
  for (std::size_t k = 0; k < block.count; ++k) end = WriteCsvRow(end, block.rows[k]);
  return end;
}

void CsvPipeline::Write(const Block& block) {
  if (block.order == 0) out_.write(head_.data(), static_cast<std::streamsize>(head_.size()));
  out_.write(block.text.get(), block.end - block.text.get());
}

void CsvPipeline::Format() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return !full_.empty() || ending_; });
    if (full_.empty()) return;
    FormatOldest(lock);
  }
}

// Takes the oldest block handed over, formats it with the lock released, and writes what is due.
void CsvPipeline::FormatOldest(std::unique_lock<std::mutex>& lock) {
  Block* block = full_.front();
  full_.pop_front();
  lock.unlock();
  block->end = FormatRows(*block);
  lock.lock();
  formatted_[block->order % kBlocks] = block;
  WriteWhatIsDue(lock);
}

// Writes the formatted blocks in order for as long as the next is ready, unless another thread
// is at it: that one finds the blocks left here before it lets go.
void CsvPipeline::WriteWhatIsDue(std::unique_lock<std::mutex>& lock) {
  if (writing_) return;
  writing_ = true;
  for (;;) {
    // The blocks in flight have kBlocks orders from written_ on, so each has a slot of its own.
    Block* const block = std::exchange(formatted_[written_ % kBlocks], nullptr);
    if (block == nullptr) break;
    lock.unlock();
    Write(*block);
    lock.lock();
    ++written_;
    block->count = 0;
    free_.push_back(block);
    freed_.notify_one();
  }
  writing_ = false;
}

}  // namespace korvath
