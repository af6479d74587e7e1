#pragma once

// What intake has queued: the sections by serial, the moves placed on them, and the totals the
// streaming window reads. Sections are appended at the back and dropped at the front (by the
// stepper, once they have run); the places of queued moves change only through Remap.

#include <cstddef>
#include <cstdint>
#include <deque>

#include <korvath/smooth/internal/sections.h>

namespace korvath::smooth {

// How the sections at the back changed, for the places of the moves on them.
struct PlaceChange {
  // A cut: the end of section `section` past `cutStart`, `cut` long, became the first half, `half`
  // long, of the pair (`turn`) or the quintic queued after it.
  std::uint64_t section = 0;
  double cutStart = 0.0, cut = 0.0, half = 0.0;
  bool turn = false;
  // A merge: the line and the pair after section `section` joined it, `lineOffset` and
  // `pairOffset` on; the section after the pair follows it.
  bool merge = false;
  double lineOffset = 0.0, pairOffset = 0.0;
};

class SectionQueue {
 public:
  std::deque<Section> sections;
  std::uint64_t base = 0;  // serial of sections.front()
  std::deque<Move> moves;

  void Clear();
  Section& At(std::uint64_t serial) { return sections[serial - base]; }
  const Section* Find(std::uint64_t serial) const;
  std::uint64_t LastSerial() const { return base + sections.size() - 1; }
  std::uint64_t NextSerial() const { return base + sections.size(); }

  void Push(Section&& section);
  // The length queued changed in place by `delta` (a line run on, or cut for a corner).
  void Resize(double delta);
  // Counts a section's stopping distance in the reach, without queueing it.
  void Reach(const Section& section);
  // The sections changed in place.
  void Reshaped() { ++changes_; }
  void Remap(const PlaceChange& change);
  void CountDwell() {
    ++dwells_;
    ++changes_;
  }
  // Drops the front section, which has run; its dwells are given.
  void PopFront();

  double QueuedLength() const { return queuedLength_; }
  // The longest stopping distance among the sections queued since the queue was last empty.
  double StopReach() const { return stopReach_; }
  std::size_t Dwells() const { return dwells_; }  // waiting at section ends
  // Changes whenever the sections do.
  std::uint64_t Changes() const { return changes_; }

 private:
  void RemapMerge(const PlaceChange& change);

  double queuedLength_ = 0.0;
  double stopReach_ = 0.0;
  std::size_t dwells_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace korvath::smooth
