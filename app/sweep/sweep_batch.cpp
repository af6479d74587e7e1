/*
 * Spreads a sweep over threads that each claim the next job index from a shared counter until none
 * is left or the sweep is cancelled. The thread that claims an index alone writes that job's point
 * and share, so no lock is needed. The release on the running count at a thread's end publishes
 * its points to whoever then sees Done.
 */
#include "app/sweep/sweep_batch.h"

#include <algorithm>

namespace korvath {

SweepBatch::SweepBatch(const ReadInputs& inputs, SweptSetting setting, std::vector<SweepJob> jobs, std::size_t threads)
    : inputs_(inputs), setting_(setting), jobs_(std::move(jobs)), points_(jobs_.size()), shares_(jobs_.size()) {
  // Eight threads for three jobs become three; an empty list still gets one, which ends at once.
  const std::size_t count = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(jobs_.size(), 1));
  // Set before a thread starts: one that ended early would otherwise count down from 0 and wrap.
  running_.store(count, std::memory_order_relaxed);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

SweepBatch::~SweepBatch() {
  Cancel();
  for (std::thread& thread : threads_) thread.join();
}

double SweepBatch::Share() const {
  if (jobs_.empty()) return 1.0;
  double sum = 0.0;
  for (const std::atomic<double>& share : shares_) sum += share.load(std::memory_order_relaxed);
  return sum / static_cast<double>(jobs_.size());
}

void SweepBatch::Work() {
  for (std::size_t i = next_++; i < jobs_.size() && !Cancelled(); i = next_++) {
    ReadInputs inputs = inputs_;
    inputs.planner = jobs_[i].planner;
    SweepPointControl control;
    control.cancel = &cancel_;
    control.progress = [this, i](double share) { shares_[i].store(share, std::memory_order_relaxed); };
    points_[i] = RunSweepPoint(inputs, setting_, jobs_[i].value, control);
    shares_[i].store(1.0, std::memory_order_relaxed);
    finished_.fetch_add(1, std::memory_order_relaxed);
  }
  running_.fetch_sub(1, std::memory_order_release);
}

}  // namespace korvath
