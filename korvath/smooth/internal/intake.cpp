#include <korvath/smooth/internal/intake.h>

#include <memory>
#include <utility>

#include <korvath/smooth/internal/path/path.h>

namespace korvath::smooth {
namespace {

// Corners sharper than this stop: the pair's curvature would need too slow a turn to pay.
constexpr double kSharpestTurn = 150.0 * kPi / 180.0;

enum class LineJoint : int { Stop, Junction, Turned };

}  // namespace

void Intake::Reset(const AxisPosition& start) {
  lastTarget_ = start;
  nextMove_ = 0;
  stopNext_ = false;
}

MoveVerdict Intake::Add(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead) {
  if (!request.path.IsLine()) return AddCurve(request, queue, lookAhead);
  return AddLine(request, queue, lookAhead);
}

void Intake::HoldAtEnd(SectionQueue& queue, std::size_t cycles, std::size_t sourceLine) {
  Section& last = queue.sections.back();
  last.stopAfter = true;  // already at rest: it ends the queue
  last.holdCycles += cycles;
  last.holdLine = sourceLine;
  ++last.dwells;
  queue.CountDwell();
  stopNext_ = true;
}

Move Intake::NewMove(const MoveRequest& request, const LineMeasure& measure) {
  // Built whole: a request default-made and then assigned costs more than the rest of the move.
  return Move{.request = request,
              .serial = nextMove_++,
              .length = measure.pathLength,
              .auxLength = measure.auxLength,
              .direction = measure.direction,
              .endDirection = measure.direction};
}

Section* Intake::OpenEnd(SectionQueue& queue) const {
  Section* last = queue.sections.empty() ? nullptr : &queue.sections.back();
  const bool open = last && !stopNext_ && !last->stopAfter && last->holdCycles == 0 && last->dwells == 0;
  return open ? last : nullptr;
}

double Intake::Tolerance(const SectionQueue& queue) const {
  return queue.moves.empty() ? tolerance_ : queue.moves.back().request.tolerance.value_or(tolerance_);
}

MoveVerdict Intake::AddLine(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead) {
  const MoveVerdict verdict = CheckMove(request, lastTarget_);
  if (!verdict.accepted()) return verdict;
  if (verdict.check == MoveCheck::ZeroLength) {
    if (request.endCorner == CornerMode::ExactStop) stopNext_ = true;
    return verdict;
  }
  const LineMeasure measure = MeasureLine(lastTarget_, request.target);
  Move move = NewMove(request, measure);
  Section line = LineSection(lastTarget_, request, measure);
  line.stopAfter = request.endCorner == CornerMode::ExactStop;
  Section* const open = OpenEnd(queue);
  if (open && !open->fixed && open->curve) {
    // After a curve: joined directly or by a quintic, else stopped at.
    std::vector<Section> outgoing;
    outgoing.push_back(std::move(line));
    QueueAfter(move, outgoing, queue, lookAhead);
    return verdict;
  }
  LineJoint joint = LineJoint::Stop;
  if (open && !open->fixed) {
    // The line runs on: one section, so that its speed need not come down at every joint.
    if (RunsOn(*open, line, request, measure.pathLength)) {
      RunOn(move, measure, queue, lookAhead);
      return verdict;
    }
    // Where X, Y, Z move on both sides, a corner or a change of the further axes' rate is turned
    // by a pair that blends them; further axes moving alone only run on at the same rate.
    if (measure.pathLength > 0.0 && open->direction != Vector3{}) {
      const double turn = TurnBetween(open->direction, line.direction);
      const bool furtherChange = !SameRate(open->rate, line.rate, kPathAxes);
      if ((turn > kCollinear || furtherChange) && turn <= kSharpestTurn && Turn(move, line, queue, lookAhead))
        joint = LineJoint::Turned;
      else if (turn <= kCollinear && !furtherChange)
        joint = LineJoint::Junction;  // straight on with other limits
    } else if (SameRate(open->rate, line.rate)) {
      joint = LineJoint::Junction;
    }
  }
  if (joint == LineJoint::Turned) {
    lastTarget_ = request.target;
    stopNext_ = false;
    return verdict;
  }
  if (joint == LineJoint::Junction) {
    JoinAt(line, *open);  // at the lower cap
  } else {
    if (!queue.sections.empty()) queue.sections.back().stopAfter = true;
    StartFromRest(line);
  }
  queue.Push(std::move(line));
  Append(std::move(move), 1, false, queue, lookAhead);
  return verdict;
}

void Intake::RunOn(Move& move, const LineMeasure& measure, SectionQueue& queue, LookAhead& lookAhead) {
  Section& last = queue.sections.back();
  const std::uint64_t serial = queue.LastSerial();
  const double length = measure.length;
  queue.Resize(length);
  Extend(last, move.request.target, length);
  LookAhead::Reopen(last);
  move.startSection = serial;
  move.startS = last.line.length - length;
  move.endSection = serial;
  move.endS = last.line.length;
  move.lineSection = serial;
  queue.moves.push_back(move);
  lastTarget_ = move.request.target;
  if (move.request.endCorner == CornerMode::ExactStop) last.stopAfter = true;
  stopNext_ = false;
  lookAhead.Replan(queue.sections);
}

// Turns the corner between the last line and `line` by a clothoid pair. False, with nothing
// changed, when the pair would ask the running motion for more than it can give.
bool Intake::Turn(const Move& move, const Section& line, SectionQueue& queue, LookAhead& lookAhead) {
  const std::uint64_t inSerial = queue.LastSerial();
  TurnCut cut;
  Section& in = queue.sections.back();
  if (!PlanTurn(in, line, move.request, Tolerance(queue), cut)) return false;
  if (!lookAhead.Admits(queue.sections, cut.in.length, cut.after)) {
    // The window looks as far ahead as the pair that was asked for would have needed.
    queue.Reach(cut.after[0]);
    return false;
  }
  CutLast(in, cut.in);
  for (std::size_t k = 0; k < cut.takes; ++k) queue.Resize(-cut.taken[k]);
  for (Section& s : cut.after) queue.Push(std::move(s));
  lookAhead.Commit(queue.sections, 1 + cut.after.size());
  queue.Remap({.section = inSerial, .cutStart = cut.in.length, .cut = cut.reach, .half = cut.half, .turn = true});
  // The move starts at the middle of the pair and ends on its line.
  Move& queued = queue.moves.emplace_back(move);
  queued.startSection = inSerial + 1;
  queued.startS = cut.half;
  queued.endSection = inSerial + 2;
  queued.endS = queue.sections.back().length;
  queued.lineSection = inSerial + 2;
  MergePairs(queue, lookAhead);
  return true;
}

MoveVerdict Intake::AddCurve(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead) {
  const MoveVerdict verdict = CheckMove(request, lastTarget_);
  if (!verdict.accepted() || verdict.check == MoveCheck::ZeroLength) {
    if (verdict.check == MoveCheck::ZeroLength && request.endCorner == CornerMode::ExactStop) stopNext_ = true;
    return verdict;
  }
  auto curve =
      std::make_shared<Curve>(request.path.shape == PathShape::Arc
                                  ? Curve::OfArc(request.path.arc, lastTarget_, request.target)
                                  : Curve::OfSpline(*request.path.spline, lastTarget_, request.target));
  if (!curve->Runs()) return {MoveCheck::BadShape};
  std::vector<Section> outgoing;
  CurveSections(curve, request, outgoing);
  for (const Section& s : outgoing)
    if (!(s.cap > 0.0) || !(s.accel > 0.0) || !(s.jerk > 0.0)) return {MoveCheck::BadShape};
  if (request.endCorner == CornerMode::ExactStop) outgoing.back().stopAfter = true;

  Move move;
  move.request = request;
  move.serial = nextMove_++;
  move.length = curve->Length();
  move.auxLength = FurtherAxesLength(lastTarget_, request.target);
  move.direction = curve->FrameAt(0.0).tangent;
  move.endDirection = curve->FrameAt(curve->Length()).tangent;
  QueueAfter(move, outgoing, queue, lookAhead);
  return verdict;
}

// Joins the last section to `outgoing`: directly where heading and curvature run on, else by a
// quintic (`quintic`). False, with nothing changed, where neither can be run.
bool Intake::Join(const MoveRequest& request, std::vector<Section>& outgoing, bool& quintic, SectionQueue& queue,
                  LookAhead& lookAhead) {
  const Section& in = queue.sections.back();
  double turn = 0.0;
  const Joint joint = JointBetween(in, outgoing.front(), turn);
  if (joint == Joint::Stop) return false;
  if (joint == Joint::RunsOn) {
    JoinAt(outgoing.front(), in);  // at the lower cap
    for (Section& s : outgoing) queue.Push(std::move(s));
    return true;
  }
  JoinCut cut;
  if (!PlanQuintic(in, outgoing, request, Tolerance(queue), turn, cut)) return false;
  // The running section may not be able to slow down for it.
  if (!lookAhead.Admits(queue.sections, cut.in.length, cut.after)) return false;
  const std::uint64_t inSerial = queue.LastSerial();
  CutLast(queue.sections.back(), cut.in);
  queue.Resize(-cut.reach);
  for (Section& s : cut.after) queue.Push(std::move(s));
  lookAhead.Commit(queue.sections, 1 + cut.after.size());
  queue.Remap({.section = inSerial, .cutStart = cut.in.length, .cut = cut.reach, .half = cut.half, .turn = false});
  quintic = true;
  return true;
}

void Intake::QueueAfter(Move move, std::vector<Section>& outgoing, SectionQueue& queue, LookAhead& lookAhead) {
  Section* const open = OpenEnd(queue);
  bool quintic = false;
  const bool joined = open && !open->fixed && Join(move.request, outgoing, quintic, queue, lookAhead);
  if (!joined) {
    if (!queue.sections.empty()) queue.sections.back().stopAfter = true;
    StartFromRest(outgoing.front());
    for (Section& s : outgoing) queue.Push(std::move(s));
  }
  Append(std::move(move), outgoing.size(), quintic, queue, lookAhead);
}

void Intake::Append(Move move, std::size_t count, bool quintic, SectionQueue& queue, LookAhead& lookAhead) {
  const std::uint64_t first = queue.LastSerial() + 1 - count;
  if (quintic) {
    // A quintic was put between: the move starts at its middle.
    move.startSection = first - 1;
    move.startS = 0.5 * queue.At(first - 1).length;
  } else {
    move.startSection = first;
    move.startS = 0.0;
  }
  move.endSection = queue.LastSerial();
  move.endS = queue.sections.back().length;
  move.lineSection = first;
  lastTarget_ = move.request.target;
  queue.moves.push_back(std::move(move));
  stopNext_ = false;
  lookAhead.Replan(queue.sections);
}

}  // namespace korvath::smooth
