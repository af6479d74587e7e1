#pragma once

// Rows gathered in one large block that goes to the stream whole: a stream's write per row cost
// more than formatting the row, and large writes are what a file takes fastest.

#include <cstddef>
#include <memory>
#include <ostream>

namespace korvath {

class BlockOutput {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;  // stays in a core's cache between writes

  explicit BlockOutput(std::ostream& out);

  // Where `bytes` (at most kBlockBytes) can be written; Advance keeps what was.
  char* Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - next_) < bytes) Drain();
    return next_;
  }
  void Advance(char* end) { next_ = end; }

  // Hands what is held to the stream, whose state tells whether writing failed.
  void Drain();

  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  std::unique_ptr<char[]> block_;
  char* next_;
  char* end_;
};

}  // namespace korvath
