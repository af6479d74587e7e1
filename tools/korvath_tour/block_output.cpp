/*
 * Rows are formatted in place in one block; the caller must Drain at the end, since destruction
 * writes nothing.
 */
#include "tools/korvath_tour/block_output.h"

namespace korvath {

BlockOutput::BlockOutput(std::ostream& out)
    : out_(out), block_(std::make_unique_for_overwrite<char[]>(kBlockBytes)), next_(block_.get()), end_(block_.get() + kBlockBytes) {}

void BlockOutput::Drain() {
  out_.write(block_.get(), next_ - block_.get());
  next_ = block_.get();
}

}  // namespace korvath
