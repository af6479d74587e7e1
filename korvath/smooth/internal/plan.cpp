/*
 * Reports when the front move starts and ends, how fast it is there, how its time divides into
 * entry, line and corner, and which corner ends it. A move's ends are stored as a section serial
 * and a distance on that section. The helpers turn these into absolute times and speeds through
 * the section profiles, using the stepper's record of the section left last when the serial is no
 * longer queued.
 */
#include <korvath/smooth/internal/plan.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <korvath/smooth/internal/schedule/look_ahead.h>

namespace korvath::smooth {
namespace {

// s, absolute, when the section `serial` starts (or started).
double SectionStart(const SectionQueue& queue, const Stepper& stepper, std::uint64_t serial) {
  if (serial == stepper.LeftLast().serial) return stepper.LeftLast().start;
  double start = stepper.FrontStart();
  // Durations of the sections ahead add up from the front's start: with base 7, a front start of
  // 2.0 and durations 0.5 and 0.3, serial 9 starts at 2.8.
  for (std::uint64_t k = queue.base; k < serial && k - queue.base < queue.sections.size(); ++k)
    start += LookAhead::ProfileOf(queue.sections[k - queue.base]).duration();
  return start;
}

// The time and speed at `s` on the section `serial`: of the sections queued or of the one left
// last; NaN and 0 where neither holds it.
double TimeOn(const SectionQueue& queue, const Stepper& stepper, std::uint64_t serial, double s) {
  const Stepper::Left& left = stepper.LeftLast();
  if (serial == left.serial) return left.start + left.profile.TimeAt(s);
  const Section* section = queue.Find(serial);
  if (!section) return std::numeric_limits<double>::quiet_NaN();
  return SectionStart(queue, stepper, serial) + LookAhead::ProfileOf(*section).TimeAt(s);
}

double SpeedOn(const SectionQueue& queue, const Stepper& stepper, std::uint64_t serial, double s) {
  const Stepper::Left& left = stepper.LeftLast();
  // The profile gives speed by time, so the distance is turned into a time first.
  if (serial == left.serial) return left.profile.SpeedAt(left.profile.TimeAt(s));
  const Section* section = queue.Find(serial);
  if (!section) return 0.0;
  const SectionProfile& p = LookAhead::ProfileOf(*section);
  return p.SpeedAt(p.TimeAt(s));
}

}  // namespace

MovePlan PlanOfFront(const SectionQueue& queue, const Stepper& stepper, const MotionSample& sample, double cycleTime) {
  MovePlan plan;
  if (queue.moves.empty()) return plan;
  const Move& m = queue.moves.front();
  plan.move = m.serial;
  plan.request = m.request;
  plan.length = m.length;
  plan.direction = m.direction;
  plan.endDirection = m.endDirection;
  plan.auxLength = m.auxLength;
  double start = TimeOn(queue, stepper, m.startSection, m.startS);
  // The section the move began in may be neither queued nor the one left last; the start is then
  // put one cycle before the sample.
  if (!std::isfinite(start)) start = sample.time - cycleTime;
  const double end = TimeOn(queue, stepper, m.endSection, m.endS);
  plan.startTime = start;
  plan.duration = end - start;
  plan.startSpeed = SpeedOn(queue, stepper, m.startSection, m.startS);
  plan.endSpeed = SpeedOn(queue, stepper, m.endSection, m.endS);
  const Section* line = queue.Find(m.lineSection);
  // Without a queued line section, the requested feedrate stands in for the cap.
  plan.speedCap = line ? line->cap : m.request.feedrate;
  // The move's own line lies between the pair it starts in and the pair it ends in.
  double lineStart = m.startSection == m.lineSection ? start : TimeOn(queue, stepper, m.lineSection, 0.0);
  double lineEnd = m.turnOut ? TimeOn(queue, stepper, m.lineSection, line ? line->length : 0.0) : end;
  const Section* join = m.joinOut ? queue.Find(m.endSection) : nullptr;
  // A join is a section of its own, so the line ends where that section begins.
  if (join) lineEnd = TimeOn(queue, stepper, m.endSection, 0.0);
  // The time is split at its middle: from 1.0 to 1.4, both become 1.2, leaving 0.2 of entry and no
  // line time.
  if (m.lineSection == kNoSection) lineStart = lineEnd = 0.5 * (start + end);  // its corners took it whole
  if (std::isfinite(lineStart) && std::isfinite(lineEnd)) {
    plan.entryTime = std::max(0.0, lineStart - start);
    plan.lineTime = std::max(0.0, lineEnd - lineStart);
  } else {
    // With either end of the line unknown, the whole duration counts as line time.
    plan.lineTime = plan.duration;
  }
  if (join) {
    MoveCorner& corner = plan.corner.emplace();
    corner.kind = CornerKind::Join;
    corner.time = std::max(end - lineEnd, 0.0);
    corner.reach = join->joinReach;
    corner.speed = std::min(join->v0, join->v1);
    corner.speedLimit = join->cap;
    corner.approach = ToVector3(m.request.target) - ToVector3(join->line.from);
    corner.departure = ToVector3(join->line.to) - ToVector3(m.request.target);
    corner.deviation = join->joinDeviation;
  }
  if (m.turnOut) {
    if (const Section* pair = queue.Find(m.endSection); pair && pair->turn) {
      // Merged pairs share one section, so the move's end distance picks out the piece that turns
      // its own corner.
      const TurnPiece& c = pair->pieces[pair->PieceAt(m.endS)].corner;
      MoveCorner& corner = plan.corner.emplace();
      corner.kind = CornerKind::Turn;
      corner.time = std::max(end - lineEnd, 0.0);
      // The unit pair's lengths scale with the piece: a unit reach of 0.6 at length 2 gives 1.2.
      const double reach = c.unit.reach * c.length;
      corner.reach = reach;
      corner.speed = std::min(pair->v0, pair->v1);
      corner.speedLimit = pair->cap;
      corner.approach = c.e1 * reach;
      corner.departure = ToVector3(c.to) - ToVector3(m.request.target);
      corner.deviation = c.unit.apexG * c.length;
    }
  }
  // Only a move with neither join nor turn filled in gets this corner, which keeps its default
  // values.
  if (!plan.corner && plan.endSpeed == 0.0) plan.corner.emplace();  // at rest
  return plan;
}

}  // namespace korvath::smooth
