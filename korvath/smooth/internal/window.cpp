#include <korvath/smooth/internal/window.h>

#include <algorithm>

namespace korvath::smooth {
namespace {

// The least a section of `length` can change its speed by at any speed up to `speed`: a change
// whose time is at most length / speed covers at most the length.
double LeastShed(double length, double speed, double accel, double jerk) {
  const double time = length / speed;
  return time >= 2.0 * accel / jerk ? accel * (time - accel / jerk) : 0.25 * jerk * time * time;
}

}  // namespace

bool Window::WantsMore(const SectionQueue& queue, double cycleTime) const {
  const std::deque<Section>& sections = queue.sections;
  // A section's end is settled when it starts: look ahead past the running one and every section
  // the next cycle may start, that is past the first one after it longer than a cycle's travel.
  double ahead = queue.QueuedLength();
  std::size_t first = sections.size();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    ahead -= s.length;
    if (i > 0 && s.length > s.cap * cycleTime) {
      first = i + 1;
      break;
    }
  }
  if (!sections.empty() && sections.back().stopAfter) return false;
  if (sections.empty()) return false;
  if (ahead < queue.StopReach()) return true;
  // Short sections each start and end without acceleration, so that a stop through a run of them
  // takes longer than any one's own: the sections ahead must be able to shed the highest cap.
  if (!shedKnown_ || shedAt_ != queue.Changes()) {
    shedKnown_ = true;
    shedAt_ = queue.Changes();
    shedsEnough_ = SheddingFrom(queue, first);
  }
  return !shedsEnough_;
}

bool Window::SheddingFrom(const SectionQueue& queue, std::size_t first) const {
  const std::deque<Section>& sections = queue.sections;
  double top = 0.0;
  for (const Section& s : sections) top = std::max(top, s.cap);
  double shed = 0.0;
  bool enough = false;
  for (std::size_t i = first; i < sections.size() && !enough; ++i) {
    const Section& s = sections[i];
    shed += LeastShed(s.length, top, s.accel, s.jerk);
    enough = shed >= top || s.stopAfter;
  }
  return enough;
}

}  // namespace korvath::smooth
