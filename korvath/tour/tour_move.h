#pragma once

// How a tour's moves go in: one record per move, handed over one at a time by a source, so that a
// program of any length streams through the planner in bounded memory.

#include <cstddef>
#include <span>
#include <string>

#include <korvath/planner/geometry/geometry.h>

namespace korvath {

struct TourMove {
  AxisPosition target;
  double feedrate = 0.0;       // units/s asked for; the tour's feedrate limit caps it
  bool exactStop = false;      // the corner after this move runs to a stop instead of blending
  double dwell = 0.0;          // s: stop at the target and hold it this long before going on
  std::size_t sourceLine = 0;  // the program line the move came from; 0 when there is none
};

// Hands out a tour's moves in order.
class TourMoveSource {
 public:
  virtual ~TourMoveSource() = default;
  // Writes the next move; false when there is none, because the moves ran out or reading failed.
  virtual bool Next(TourMove& move) = 0;
  // Why the moves ended early, with its place when there is one; empty when they simply ran out.
  virtual std::string Error() const { return {}; }
};

// Moves already in memory: a program read whole, or a list made by hand. The moves must outlive
// the list.
class TourMoveList final : public TourMoveSource {
 public:
  explicit TourMoveList(std::span<const TourMove> moves) : moves_(moves) {}
  bool Next(TourMove& move) override {
    if (next_ == moves_.size()) return false;
    move = moves_[next_++];
    return true;
  }

 private:
  std::span<const TourMove> moves_;
  std::size_t next_ = 0;
};

}  // namespace korvath
