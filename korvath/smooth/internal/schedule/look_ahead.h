#pragma once

// The look-ahead: the only writer of the sections' speeds. The backward pass gives each section
// that may still change the highest speed it may start with, from the end of the queue back
// until a start comes out as it was; the forward pass then gives each its start and end speeds.
// The running section's speeds never change: a change behind it that would ask it to end slower
// than it does is refused before anything is written.

#include <cstddef>
#include <deque>
#include <span>
#include <vector>

#include <korvath/smooth/internal/sections.h>

namespace korvath::smooth {

// The passes plan with this share of every length, so that rounding never leaves a section asking
// for more than its length.
inline constexpr double kLengthShare = 1.0 - 1e-9;

using Sections = std::deque<Section>;

class LookAhead {
 public:
  // Whether the running section can still slow down for the queue with its last section cut back
  // to `lastLength` and `after` queued behind it: the backward pass walked over them, writing
  // nothing. Where it can, the starts found are kept for Commit.
  bool Admits(const Sections& sections, double lastLength, std::span<const Section> after);
  // Once the queue holds that change, in its last `changed` sections: their start speeds, as
  // Admits found them, and the forward pass.
  void Commit(Sections& sections, std::size_t changed);
  // Both passes after the queue changed.
  void Replan(Sections& sections);
  // Whether the sections before `index` can take `start` as its start speed: their start speeds
  // walked back as the backward pass walks them, without writing, until one comes out as it was.
  static bool Settles(const Sections& sections, std::size_t index, double start);

  // A section whose path or limits changed: both passes take it afresh.
  static void Reopen(Section& section);
  // The section's speeds over time, worked out when first asked for.
  static const SectionProfile& ProfileOf(const Section& section) {
    if (!section.profiled) {
      section.profile = MakeProfile(section.length, section.v0, section.v1, section.cap, section.accel, section.jerk);
      section.profiled = true;
    }
    return section.profile;
  }

 private:
  // The backward pass over the first `kept` sections, then the last one at `lastLength` and
  // `after`, which are never settled.
  bool Walk(const Sections& sections, std::size_t kept, double lastLength, std::span<const Section> after);
  void Forward(Sections& sections, std::size_t from) const;

  std::vector<double> starts_;  // tentative start speeds of the backward pass, from the last section back
  std::size_t from_ = 0;        // where the forward pass starts
};

}  // namespace korvath::smooth
