#include <korvath/smooth/internal/engine.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvath::smooth {

void Engine::Reset(const AxisPosition& start, MotionSample& sample) {
  queue_.Clear();
  intake_.Reset(start);
  stepper_.Reset();
  sample = MotionSample{};
  sample.position = start;
}

MoveVerdict Engine::AddDwell(double seconds, std::size_t sourceLine) {
  const MoveVerdict verdict = CheckDwell(seconds);
  if (!verdict.accepted() || seconds == 0.0) return verdict;
  const auto cycles = static_cast<std::size_t>(std::llround(seconds / settings_.cycleTime));
  if (queue_.sections.empty())
    stepper_.Hold(cycles, sourceLine);
  else
    intake_.HoldAtEnd(queue_, cycles, sourceLine);
  return verdict;
}

MovePlan Engine::Plan(const MotionSample& sample) const {
  MovePlan plan;
  if (queue_.moves.empty()) return plan;
  const Move& m = queue_.moves.front();
  plan.move = m.serial;
  plan.request = m.request;
  plan.length = m.length;
  plan.direction = m.direction;
  plan.endDirection = m.endDirection;
  plan.auxLength = m.auxLength;
  double start = stepper_.TimeOn(queue_, m.startSection, m.startS);
  if (!std::isfinite(start)) start = sample.time - settings_.cycleTime;
  const double end = stepper_.TimeOn(queue_, m.endSection, m.endS);
  plan.startTime = start;
  plan.duration = end - start;
  plan.startSpeed = stepper_.SpeedOn(queue_, m.startSection, m.startS);
  plan.endSpeed = stepper_.SpeedOn(queue_, m.endSection, m.endS);
  const Section* line = queue_.Find(m.lineSection);
  plan.speedCap = line ? line->cap : m.request.feedrate;
  // The move's own line lies between the pair it starts in and the pair it ends in.
  double lineStart = m.startSection == m.lineSection ? start : stepper_.TimeOn(queue_, m.lineSection, 0.0);
  double lineEnd = m.turnOut ? stepper_.TimeOn(queue_, m.lineSection, line ? line->length : 0.0) : end;
  const Section* join = m.joinOut ? queue_.Find(m.endSection) : nullptr;
  if (join) lineEnd = stepper_.TimeOn(queue_, m.endSection, 0.0);
  if (m.lineSection == kNoSection) lineStart = lineEnd = 0.5 * (start + end);  // its corners took it whole
  if (std::isfinite(lineStart) && std::isfinite(lineEnd)) {
    plan.entryTime = std::max(0.0, lineStart - start);
    plan.lineTime = std::max(0.0, lineEnd - lineStart);
  } else {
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
    if (const Section* pair = queue_.Find(m.endSection); pair && pair->turn) {
      const TurnPiece& c = pair->pieces[pair->PieceAt(m.endS)].corner;
      MoveCorner& corner = plan.corner.emplace();
      corner.kind = CornerKind::Turn;
      corner.time = std::max(end - lineEnd, 0.0);
      const double reach = c.unit.reach * c.length;
      corner.reach = reach;
      corner.speed = std::min(pair->v0, pair->v1);
      corner.speedLimit = pair->cap;
      corner.approach = c.e1 * reach;
      corner.departure = ToVector3(c.to) - ToVector3(m.request.target);
      corner.deviation = c.unit.apexG * c.length;
    }
  }
  if (!plan.corner && plan.endSpeed == 0.0) plan.corner.emplace();  // at rest
  return plan;
}

}  // namespace korvath::smooth
