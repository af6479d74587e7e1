#pragma once

// A sweep's values planned on threads of their own, never on the application's shared pool, which
// the window's painting waits on: the window stays live while they run, and a cancel stops every
// value's run within a few thousand samples.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "app/sweep/sweep_run.h"

namespace korvath {

struct SweepJob {
  PlannerKind planner = PlannerKind::Blend;
  double value = 0.0;
};

class SweepBatch {
 public:
  // Starts `threads` threads (at least one) that take the jobs in order until none is left.
  SweepBatch(const ReadInputs& inputs, SweptSetting setting, std::vector<SweepJob> jobs, std::size_t threads);
  ~SweepBatch();  // cancels, and waits for the threads
  SweepBatch(const SweepBatch&) = delete;
  SweepBatch& operator=(const SweepBatch&) = delete;

  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  // Every thread has ended: the points are final.
  bool Done() const { return running_.load(std::memory_order_acquire) == 0; }
  // The share of the whole work done, each value counting as the share of its program run.
  double Share() const;
  std::size_t Finished() const { return finished_.load(std::memory_order_relaxed); }
  std::size_t Size() const { return jobs_.size(); }
  std::size_t Threads() const { return threads_.size(); }
  // The jobs' points in the jobs' order; read only once Done.
  const std::vector<SweepPoint>& Points() const { return points_; }

 private:
  void Work();

  const ReadInputs inputs_;
  const SweptSetting setting_;
  const std::vector<SweepJob> jobs_;
  std::vector<SweepPoint> points_;            // each written by the thread that took its job
  std::vector<std::atomic<double>> shares_;   // likewise, read by Share
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> finished_{0};
  std::atomic<std::size_t> running_{0};
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> threads_;
};

}  // namespace korvath
