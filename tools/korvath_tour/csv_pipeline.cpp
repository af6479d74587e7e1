#include "tools/korvath_tour/csv_pipeline.h"

#include <system_error>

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
    Write(*filling_, FormatRows(*filling_));
    filling_->count = 0;
    return;
  }
  std::unique_lock lock(mutex_);
  full_.push_back(filling_);
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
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
    const std::lock_guard lock(mutex_);
    if (last) {
      filling_->order = handedOver_++;
      full_.push_back(filling_);
    }
    filling_ = nullptr;
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& formatter : formatters_) formatter.join();
}

char* CsvPipeline::FormatRows(const Block& block) {
  char* end = block.text.get();
  for (std::size_t k = 0; k < block.count; ++k) end = WriteCsvRow(end, block.rows[k]);
  return end;
}

void CsvPipeline::Write(const Block& block, const char* end) {
  if (block.order == 0) out_.write(head_.data(), static_cast<std::streamsize>(head_.size()));
  out_.write(block.text.get(), end - block.text.get());
}

// Takes the oldest block handed over, formats it, and writes its text once every block before it
// has been written.
void CsvPipeline::Format() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_.empty() || ending_; });
    if (full_.empty()) return;
    Block* block = full_.front();
    full_.pop_front();
    lock.unlock();

    const char* const end = FormatRows(*block);
    lock.lock();
    changed_.wait(lock, [this, block] { return written_ == block->order; });
    lock.unlock();
    Write(*block, end);  // alone: every other thread waits for written_ to move
    lock.lock();
    ++written_;
    block->count = 0;
    free_.push_back(block);
    changed_.notify_all();
  }
}

}  // namespace korvath
