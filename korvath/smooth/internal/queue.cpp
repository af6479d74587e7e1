#include <korvath/smooth/internal/queue.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace korvath::smooth {

void SectionQueue::Clear() {
  sections.clear();
  base = 0;
  moves.clear();
  queuedLength_ = 0.0;
  stopReach_ = 0.0;
  dwells_ = 0;
  ++changes_;
}

const Section* SectionQueue::Find(std::uint64_t serial) const {
  if (serial < base || serial - base >= sections.size()) return nullptr;
  return &sections[serial - base];
}

void SectionQueue::Push(Section&& section) {
  ++changes_;
  queuedLength_ += section.length;
  if (sections.empty()) stopReach_ = 0.0;
  Reach(section);
  sections.push_back(std::move(section));
}

void SectionQueue::Resize(double delta) {
  ++changes_;
  queuedLength_ += delta;
}

void SectionQueue::Reach(const Section& section) {
  stopReach_ = std::max(stopReach_, ChangeDistance(0.0, section.cap, section.accel, section.jerk));
}

void SectionQueue::PopFront() {
  ++changes_;
  const Section& front = sections.front();
  dwells_ -= front.dwells;
  queuedLength_ -= front.length;
  sections.pop_front();
  ++base;
}

namespace {

// A move that ends on the part of the section the cut took now ends on the piece's first half.
bool EndsOnCut(const PlaceChange& c, const Move& m) { return m.endSection == c.section && m.endS > c.cutStart; }

bool TouchesMerge(const PlaceChange& c, const Move& m) {
  const std::uint64_t line = c.section + 1;
  return !(m.endSection < line && m.startSection < line && (m.lineSection == kNoSection || m.lineSection < line));
}

void PlaceOnMerge(const PlaceChange& c, std::uint64_t& serial, double& s) {
  if (serial == c.section + 1) {
    serial = c.section;
    s += c.lineOffset;
  } else if (serial == c.section + 2) {
    serial = c.section;
    s += c.pairOffset;
  } else if (serial == c.section + 3) {
    serial = c.section + 1;
  }
}

}  // namespace

void SectionQueue::Remap(const PlaceChange& c) {
  if (moves.empty()) return;
  if (c.merge) {
    RemapMerge(c);
    return;
  }
  // Only the moves at the back can end on the cut: walk them back from the end.
  const auto end = moves.end();
  for (auto it = end; it != moves.begin();) {
    Move& m = *--it;
    if (!EndsOnCut(c, m)) break;
    m.endS = std::min(c.half, (m.endS - c.cutStart) / c.cut * c.half);
    m.endSection = c.section + 1;
    (c.turn ? m.turnOut : m.joinOut) = true;
    if (const auto next = std::next(it); next != end) {  // the move after it starts where it ends
      next->startSection = m.endSection;
      next->startS = m.endS;
    }
  }
  // The corner point's own move ends at the middle of the piece.
  Move& last = moves.back();
  if (c.turn || last.endSection == c.section + 1) last.endS = c.half;
}

void SectionQueue::RemapMerge(const PlaceChange& c) {
  for (auto it = moves.end(); it != moves.begin();) {
    Move& m = *--it;
    if (!TouchesMerge(c, m)) break;
    PlaceOnMerge(c, m.startSection, m.startS);
    PlaceOnMerge(c, m.endSection, m.endS);
    if (m.lineSection == c.section + 1) m.lineSection = kNoSection;  // its corners took it whole
    if (m.lineSection == c.section + 3) m.lineSection = c.section + 1;
  }
}

}  // namespace korvath::smooth
