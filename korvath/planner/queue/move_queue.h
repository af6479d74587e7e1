#pragma once

// The planner's queue of moves: records by value in order, index 0 the front. A ring over one
// block of storage, so dropping the front moves no other record and stepping through a long
// program stays linear; the block doubles when full and is released when the queue is cleared.
// The block grows through realloc: records are plain bytes, and where the allocator can extend the
// block or remap its pages, growing copies nothing and touches no page twice (a fresh page costs
// more than planning a move on a loaded virtual machine).
// Each record carries a mark beside it, which leaves the queue with the record; the queue counts
// them, so that asking whether any record is marked costs nothing.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include <korvath/planner/moves/way_point.h>

namespace korvath {

class MoveQueue {
 public:
  MoveQueue() = default;
  MoveQueue(const MoveQueue& other) { *this = other; }
  // A copy takes one block of the capacity that growing to its size would reach.
  MoveQueue& operator=(const MoveQueue& other) {
    if (this == &other) return *this;
    clear();
    if (other.count_ > 0) Reserve(std::bit_ceil(std::max(other.count_, kInitialCapacity)));
    for (std::size_t i = 0; i < other.count_; ++i) {
      push_back(other[i]);
      SetMark(i, other.IsMarked(i));
    }
    dropped_ = other.dropped_;
    return *this;
  }
  // Moving hands the block over; the queue moved from is left empty, its numbering restarted.
  MoveQueue(MoveQueue&& other) noexcept { TakeFrom(other); }
  MoveQueue& operator=(MoveQueue&& other) noexcept {
    if (this != &other) TakeFrom(other);
    return *this;
  }

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return capacity_; }  // records the storage holds before it grows
  bool empty() const { return count_ == 0; }

  // Index-checked: an index outside the queue throws std::invalid_argument.
  WayPoint& operator[](std::size_t index) { return slots_[Slot(index)]; }
  const WayPoint& operator[](std::size_t index) const { return slots_[Slot(index)]; }
  WayPoint& front() { return (*this)[0]; }
  const WayPoint& front() const { return (*this)[0]; }
  WayPoint& back() { return (*this)[count_ - 1]; }

  // Appends a copy of `move`, unmarked.
  void push_back(const WayPoint& move) {
    if (count_ == capacity_) Reserve(capacity_ == 0 ? kInitialCapacity : 2 * capacity_);
    const std::size_t slot = (head_ + count_) & (capacity_ - 1);
    std::memcpy(static_cast<void*>(&slots_[slot]), &move, sizeof move);
    marks_[slot] = false;
    ++count_;
  }

  void pop_front() {
    if (count_ == 0) throw std::invalid_argument("pop_front on an empty move queue");
    markCount_ -= marks_[head_] ? 1 : 0;
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
    ++dropped_;
  }

  // A number that names the record at `index` for as long as it stays queued: records dropped from
  // the front do not renumber the others.
  std::uint64_t SerialOf(std::size_t index) const { return dropped_ + index; }

  bool IsMarked(std::size_t index) const { return marks_[Slot(index)]; }
  void SetMark(std::size_t index, bool mark) {
    bool& slot = marks_[Slot(index)];
    markCount_ = markCount_ - (slot ? 1 : 0) + (mark ? 1 : 0);
    slot = mark;
  }
  std::size_t MarkCount() const { return markCount_; }

  // Destroys every record and releases the storage.
  void clear() {
    slots_.reset();
    marks_.reset();
    markCount_ = 0;
    capacity_ = 0;
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
  }

 private:
  struct RawFree {
    void operator()(WayPoint* p) const { std::free(p); }
  };

  void TakeFrom(MoveQueue& other) noexcept {
    slots_ = std::move(other.slots_);
    marks_ = std::move(other.marks_);
    markCount_ = std::exchange(other.markCount_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    head_ = std::exchange(other.head_, 0);
    count_ = std::exchange(other.count_, 0);
    dropped_ = std::exchange(other.dropped_, 0);
  }

  std::size_t Slot(std::size_t index) const {
    if (index >= count_) throw std::invalid_argument("move index outside the queue");
    return (head_ + index) & (capacity_ - 1);
  }

  // Called when the queue is full. The records keep their slots; those that had wrapped around to
  // the start of the block follow the others past the old end, where the larger block has room.
  void Reserve(std::size_t capacity) {
    std::unique_ptr<bool[]> largerMarks = std::make_unique_for_overwrite<bool[]>(capacity);
    void* larger = std::realloc(slots_.get(), capacity * sizeof(WayPoint));
    if (larger == nullptr) throw std::bad_alloc();
    static_cast<void>(slots_.release());  // realloc has taken the old block
    slots_.reset(static_cast<WayPoint*>(larger));
    const std::size_t wrapped = head_ + count_ > capacity_ ? head_ + count_ - capacity_ : 0;
    if (wrapped > 0) std::memcpy(static_cast<void*>(&slots_[capacity_]), &slots_[0], wrapped * sizeof(WayPoint));
    if (count_ > 0) {
      std::copy(&marks_[head_], &marks_[head_] + (count_ - wrapped), &largerMarks[head_]);
      std::copy_n(&marks_[0], wrapped, &largerMarks[capacity_]);
    }
    marks_ = std::move(largerMarks);
    capacity_ = capacity;
  }

  static constexpr std::size_t kInitialCapacity = 8;  // capacities stay powers of two for the index mask

  std::unique_ptr<WayPoint[], RawFree> slots_;
  std::unique_ptr<bool[]> marks_;  // beside slots_, slot for slot
  std::size_t markCount_ = 0;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace korvath
