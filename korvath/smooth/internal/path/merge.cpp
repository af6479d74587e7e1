#include <algorithm>
#include <utility>

#include <korvath/smooth/internal/path/path.h>
#include <korvath/smooth/internal/schedule/look_ahead.h>

namespace korvath::smooth {
namespace {

// A line this short against the pair after it runs with the pairs around it, at their limits: an
// arc given as chords of rounded coordinates leaves such lines between its corners.
constexpr double kJoinedLine = 0.05;

bool Mergeable(const Section& run, const Section& in, const Section& pair) {
  return run.turn && !run.fixed && !run.stopAfter && run.length < run.mergeLimit && in.IsLine() && !in.fixed &&
         in.length <= kJoinedLine * pair.length && !in.stopAfter && pair.turn &&
         NearLimits(LimitsOf(pair), LimitsOf(run));
}

}  // namespace

// The corners of a chain of equal short moves (an arc given as chords) take their lines whole, or
// all but a rounding's worth, and their limits are equal or nearly. The last pair then joins the
// section of the pairs before it, with the line left between them, so that speed changes are not
// cut into one piece per chord, each starting and ending without acceleration.
void MergePairs(SectionQueue& queue, LookAhead& lookAhead) {
  std::deque<Section>& sections = queue.sections;
  const std::size_t n = sections.size();
  if (n < 4) return;
  Section& run = sections[n - 4];
  const Section& in = sections[n - 3];
  const Section& pair = sections[n - 2];
  if (!Mergeable(run, in, pair)) return;
  // Pairs whose limits are close run together at the lower limits of both.
  const Limits limits = LowerOf(LimitsOf(run), LimitsOf(pair));
  const double startCap = std::min(run.startCap, limits.cap);
  // Joined, the section may allow a lower start than now: only where the sections before it can
  // still take it (their starts may be settled) do the pairs join.
  const double end = std::min(sections.back().maxStart, limits.cap);
  const double joined = run.length + in.length + pair.length;
  const double start = std::min(startCap, HighestReach(end, joined * kLengthShare, limits.accel, limits.jerk));
  if (!LookAhead::Settles(sections, n - 4, start)) return;
  run.cap = limits.cap;
  run.accel = limits.accel;
  run.jerk = limits.jerk;
  run.startCap = startCap;
  // The line between runs at the pairs' limits, which are lower than its own.
  const double offset = run.length;
  if (in.length > 0.0) run.pieces.push_back({false, {}, in.line, offset});
  run.pieces.push_back({true, pair.pieces.front().corner, {}, offset + in.length});
  const double pairOffset = offset + in.length;
  run.length += in.length + pair.length;
  LookAhead::Reopen(run);
  Section out = std::move(sections.back());
  JoinAt(out, run);
  LookAhead::Reopen(out);
  sections.pop_back();
  sections.pop_back();
  sections.pop_back();
  sections.push_back(std::move(out));
  queue.Reshaped();
  queue.Remap({.section = queue.base + n - 4, .merge = true, .lineOffset = offset, .pairOffset = pairOffset});
  lookAhead.Replan(sections);
}

}  // namespace korvath::smooth
