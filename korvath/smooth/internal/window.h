#pragma once

// The streaming window: whether the queue reaches as far ahead as stopping from its speeds needs,
// so that a caller that streams keeps adding moves while it does not.

#include <cstdint>

#include <korvath/smooth/internal/queue.h>

namespace korvath::smooth {

class Window {
 public:
  bool WantsMore(const SectionQueue& queue, double cycleTime) const;

 private:
  bool SheddingFrom(const SectionQueue& queue, std::size_t first) const;

  // Whether the sections ahead can shed the highest cap, as known at the queue's change shedAt_.
  mutable bool shedKnown_ = false, shedsEnough_ = false;
  mutable std::uint64_t shedAt_ = 0;
};

}  // namespace korvath::smooth
