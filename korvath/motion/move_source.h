#pragma once

// How a program's moves go in: one record per move, handed over one at a time by a source, so that
// a program of any length streams through a planner in bounded memory. The limits the moves run
// under (acceleration, jerk, the highest feedrate) are the runner's, not the program's.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>

namespace korvath {

struct ProgramMove {
  AxisPosition target;
  double feedrate = 0.0;  // units/s asked for; the runner's feedrate limit caps it
  CornerMode endCorner = CornerMode::Blend;
  double dwell = 0.0;          // s: stop at the target and hold it this long before going on
  std::size_t sourceLine = 0;  // the program line the move came from; 0 when there is none
  std::optional<double> tolerance;  // mm, the program's path tolerance (G64 P) at this move
  MovePath path;                    // a line unless the source keeps arcs or fits curves
};

// Hands out a program's moves in order.
class MoveSource {
 public:
  virtual ~MoveSource() = default;
  // Writes the next move; false when there is none, because the moves ran out or reading failed.
  virtual bool Next(ProgramMove& move) = 0;
  // Why the moves ended early, with its place when there is one; empty when they simply ran out.
  virtual std::string Error() const { return {}; }
};

// Moves already in memory: a program read whole, or a list made by hand. The moves must outlive
// the list.
class MoveList final : public MoveSource {
 public:
  explicit MoveList(std::span<const ProgramMove> moves) : moves_(moves) {}
  bool Next(ProgramMove& move) override {
    if (next_ == moves_.size()) return false;
    move = moves_[next_++];
    return true;
  }

 private:
  std::span<const ProgramMove> moves_;
  std::size_t next_ = 0;
};

}  // namespace korvath
