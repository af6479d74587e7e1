#include <korvath/smooth/internal/schedule/look_ahead.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>

namespace korvath::smooth {
namespace {

// The highest speed a section of `length` may start with when it must end at `next` (or at rest).
double StartFor(const Section& s, double length, double next) {
  const double end = s.stopAfter ? 0.0 : next;
  // A line that its corners took whole passes its speed on.
  const double reach = length > 0.0 ? HighestReach(end, length * kLengthShare, s.accel, s.jerk) : end;
  return std::min(s.startCap, reach);
}

double StartFor(const Section& s, double next) { return StartFor(s, s.length, next); }

}  // namespace

bool LookAhead::Admits(const Sections& sections, double lastLength, std::span<const Section> after) {
  return Walk(sections, sections.size() - 1, lastLength, after);
}

bool LookAhead::Walk(const Sections& sections, std::size_t kept, double lastLength, std::span<const Section> after) {
  const std::size_t queued = sections.size(), n = queued + after.size();
  const auto at = [&](std::size_t i) -> const Section& { return i < queued ? sections[i] : after[i - queued]; };
  const std::size_t first = n > 0 && at(0).fixed ? 1 : 0;
  starts_.clear();
  double next = 0.0;
  std::size_t i = n;
  // The changed sections, never settled: those after the queue, then the last one cut back.
  while (i > std::max(first, queued)) {
    --i;
    next = StartFor(after[i - queued], next);
    starts_.push_back(next);
  }
  if (kept < queued && i > first) {
    --i;
    next = StartFor(sections[i], lastLength, next);
    starts_.push_back(next);
  }
  bool settled = false;
  // Stepping an iterator: indexing a deque costs more than the walk's own sums.
  auto it = sections.begin() + static_cast<std::ptrdiff_t>(std::min(i, queued));
  while (i > first) {
    --i;
    const Section& s = *--it;
    const double start = StartFor(s, next);
    if (start == s.maxStart) {
      settled = true;
      ++i;
      break;
    }
    starts_.push_back(start);
    next = start;
  }
  // The running section ends where it ends: the sections after it must take that speed.
  if (!settled && first == 1 && n > 1 && next < at(1).v0) return false;
  from_ = settled ? i - 1 : first;
  if (settled && i == n) from_ = n - 1;
  from_ = std::max(from_, first);
  return true;
}

void LookAhead::Commit(Sections& sections, std::size_t changed) {
  // One step back from the end for both: the changed sections are the last ones the walk passed.
  auto back = sections.end();
  std::size_t k = 0;
  for (const double start : starts_) {
    (--back)->maxStart = start;
    if (k++ < changed) back->profiled = false;
  }
  for (; k < changed; ++k) (--back)->profiled = false;
  Forward(sections, from_);
}

void LookAhead::Replan(Sections& sections) {
  if (Walk(sections, sections.size(), 0.0, {})) {
    Commit(sections, 0);
    return;
  }
  // Only a pair can make the running section's end too fast, and a corner asks Admits first.
  Forward(sections, sections.front().fixed ? 1 : 0);
}

bool LookAhead::Settles(const Sections& sections, std::size_t index, double start) {
  const std::size_t first = sections.front().fixed ? 1 : 0;
  if (index < first) return false;
  if (start == sections[index].maxStart) return true;
  double next = start;
  for (std::size_t i = index; i > first;) {
    --i;
    const double value = StartFor(sections[i], next);
    if (value == sections[i].maxStart) return true;
    next = value;
  }
  return first == 0 || next >= sections[first].v0;
}

void LookAhead::Forward(Sections& sections, std::size_t from) const {
  const std::size_t n = sections.size();
  if (from >= n) return;
  auto it = sections.begin() + static_cast<std::ptrdiff_t>(from);
  double start = from == 0 ? 0.0 : std::prev(it)->v1;  // the end speed of the section before
  for (std::size_t i = from; i < n; ++i, ++it) {
    Section& s = *it;
    if (!s.fixed) {
      const double next = s.stopAfter || i + 1 == n ? 0.0 : std::next(it)->maxStart;
      const double reach = s.length > 0.0 ? HighestReach(start, s.length * kLengthShare, s.accel, s.jerk) : start;
      const double end = std::min(next, reach);
      if (s.v0 != start || s.v1 != end) s.profiled = false;
      s.v0 = start;
      s.v1 = end;
    }
    start = s.v1;
  }
}

void LookAhead::Reopen(Section& section) {
  section.maxStart = std::numeric_limits<double>::quiet_NaN();
  section.profiled = false;
}

}  // namespace korvath::smooth
