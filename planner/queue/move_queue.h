#pragma once

// The planner's queue of moves: records by value in order, index 0 the front. A ring over one
// block of storage, so dropping the front moves no other record and stepping through a long
// program stays linear; the block doubles when full and is released when the queue is cleared.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "planner/moves/way_point.h"

namespace korvath {

class MoveQueue {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Index-checked: an index outside the queue throws std::invalid_argument.
  WayPoint& operator[](std::size_t index) { return slots_[Slot(index)]; }
  const WayPoint& operator[](std::size_t index) const { return slots_[Slot(index)]; }
  WayPoint& front() { return (*this)[0]; }
  const WayPoint& front() const { return (*this)[0]; }
  WayPoint& back() { return (*this)[count_ - 1]; }

  void push_back(const WayPoint& move) {
    if (count_ == slots_.size()) Grow();
    slots_[(head_ + count_) % slots_.size()] = move;
    ++count_;
  }

  void pop_front() {
    if (count_ == 0) throw std::invalid_argument("pop_front on an empty move queue");
    head_ = (head_ + 1) % slots_.size();
    --count_;
    ++dropped_;
  }

  // A number that names the record at `index` for as long as it stays queued: records dropped from
  // the front do not renumber the others.
  std::uint64_t SerialOf(std::size_t index) const { return dropped_ + index; }

  // Destroys every record and releases the storage.
  void clear() {
    std::vector<WayPoint>().swap(slots_);
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
  }

 private:
  std::size_t Slot(std::size_t index) const {
    if (index >= count_) throw std::invalid_argument("move index outside the queue");
    return (head_ + index) % slots_.size();
  }

  void Grow() {
    std::vector<WayPoint> larger(slots_.empty() ? kInitialCapacity : 2 * slots_.size());
    for (std::size_t i = 0; i < count_; ++i) larger[i] = slots_[(head_ + i) % slots_.size()];
    slots_.swap(larger);
    head_ = 0;
  }

  static constexpr std::size_t kInitialCapacity = 8;

  std::vector<WayPoint> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace korvath
