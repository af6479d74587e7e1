#include "tools/korvath_tour/csv_pipeline.h"

#include "tools/korvath_tour/csv_writer.h"

namespace korvath {

CsvPipeline::CsvPipeline(std::ostream& out, std::string_view head) : out_(out), head_(head) {
  for (std::size_t k = 0; k < kBlocks; ++k) {
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->text = std::make_unique_for_overwrite<char[]>(kBlockRows * kCsvRowRoom);
  }
  filling_ = blocks_[0].get();
  for (std::size_t k = 1; k < kBlocks; ++k) free_.push_back(blocks_[k].get());
  for (std::size_t k = 0; k < kFormatters; ++k) formatters_.emplace_back([this] { Format(); });
}

// As a block that had filled would have been written in line, and the rows after it dropped.
CsvPipeline::~CsvPipeline() { End(false); }

void CsvPipeline::HandOver() {
  std::unique_lock lock(mutex_);
  filling_->order = handedOver_++;
  full_.push_back(filling_);
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.front();
  free_.pop_front();
}

void CsvPipeline::Finish() { End(true); }

void CsvPipeline::End(bool writeLastBlock) {
  if (formatters_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    if (writeLastBlock && (filling_->count > 0 || handedOver_ == 0)) {  // the head goes out without rows too
      filling_->order = handedOver_++;
      full_.push_back(filling_);
    }
    filling_ = nullptr;
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& formatter : formatters_) formatter.join();
  formatters_.clear();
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

    char* const text = block->text.get();
    char* end = text;
    for (std::size_t k = 0; k < block->count; ++k) end = WriteCsvRow(end, block->rows[k]);

    lock.lock();
    changed_.wait(lock, [this, block] { return written_ == block->order; });
    lock.unlock();
    // Alone: every other thread waits for written_ to move.
    if (block->order == 0) out_.write(head_.data(), static_cast<std::streamsize>(head_.size()));
    out_.write(text, end - text);
    lock.lock();
    ++written_;
    block->count = 0;
    free_.push_back(block);
    changed_.notify_all();
  }
}

}  // namespace korvath
