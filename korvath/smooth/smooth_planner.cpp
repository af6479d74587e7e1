#include <korvath/smooth/smooth_planner.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include <korvath/motion/internal/cycle_motion.h>

namespace korvath {
namespace {

using smooth::ChangeDistance;
using smooth::HighestReach;

// Directions closer than this run on as one line.
constexpr double kCollinear = 1e-12;  // rad
// Corners sharper than this stop: the pair's curvature would need too slow a turn to pay.
constexpr double kSharpestTurn = 150.0 * kPi / 180.0;
// The passes plan with this share of every length, so that rounding never leaves a section
// asking for more than its length.
constexpr double kLengthShare = 1.0 - 1e-9;
// Corners keep this share of the tolerance, for the rounding of the pieces.
constexpr double kToleranceShare = 0.999;
// Shares of the limits a corner's turn may take at its highest speed: the rest is left to the
// speed changes through it.
constexpr double kTurnAccelShare = 0.92;
constexpr double kTurnJerkShare = 0.9;
// A line takes collinear moves, and a section of pairs further pairs, up to this many stopping
// distances, so that a long run of short moves still becomes sections that a streaming caller
// can keep ahead of.
constexpr double kMergeStops = 8.0;
// Curves take a larger share of the limits at their cap than a corner does: an arc is run at its
// feed whenever the feed keeps its limits.
constexpr double kCurveAccelShare = 0.98;
constexpr double kCurveJerkShare = 0.95;
// Pieces whose headings and curvatures agree to this (rad, and share of the curvature, or per unit
// where it is about 0) run on without a join: a jump that small reads as nothing on a cycle.
constexpr double kCurveTangent = 1e-9;
// Joins that turn further than this stop instead: a quintic would need too slow a turn.
constexpr double kSharpestCurveTurn = 120.0 * kPi / 180.0;
// A join keeps this share of the tolerance, for the measure of its deviation.
constexpr double kJoinToleranceShare = 0.9;

double Length3(const Vector3& v) { return std::sqrt(Dot(v, v)); }

double TurnBetween(const Vector3& a, const Vector3& b) { return std::atan2(Length3(Cross(a, b)), Dot(a, b)); }

double AuxLength(const AxisPosition& delta) {
  double sum = 0.0;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) sum += delta[axis] * delta[axis];
  return std::sqrt(sum);
}

// Of every axis from `first` on.
bool SameRate(const AxisValues& a, const AxisValues& b, std::size_t first = 0) {
  for (std::size_t axis = first; axis < kAxisCount; ++axis)
    if (std::abs(a[axis] - b[axis]) > kCollinear * (std::abs(a[axis]) + std::abs(b[axis])) + 1e-300) return false;
  return true;
}

bool MovesFurtherAxes(const AxisValues& rate) {
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    if (rate[axis] != 0.0) return true;
  return false;
}

constexpr std::uint64_t kNoSection = UINT64_MAX;

// A line this short against the pair after it runs with the pairs around it, at their limits: an
// arc given as chords of rounded coordinates leaves such lines between its corners.
constexpr double kJoinedLine = 0.05;
// Pairs whose limits lie within this factor of each other run as one section, at the lower: the
// corners of rounded chords differ by that much.
constexpr double kJoinedLimits = 1.25;

// A pair's limits are taken down to 20 bits, so that the pairs of equal corners (an arc given as
// chords) have equal limits whatever the rounding of their angles, and can run as one section.
// The quarter step down first keeps round values (a tenth of a jerk limit) off the steps' edges.
double Coarse(double value) {
  int exponent = 0;
  const double mantissa = std::frexp(value * (1.0 - 0x1p-22), &exponent);
  return std::ldexp(std::floor(std::ldexp(mantissa, 20)), exponent - 20);
}

// The least a section of `length` can change its speed by at any speed up to `speed`: a change
// whose time is at most length / speed covers at most the length.
double LeastShed(double length, double speed, double accel, double jerk) {
  const double time = length / speed;
  return time >= 2.0 * accel / jerk ? accel * (time - accel / jerk) : 0.25 * jerk * time * time;
}

// Lexicographic place on the sections: (section serial, s).
bool Before(std::uint64_t sectionA, double sA, std::uint64_t sectionB, double sB) {
  return sectionA < sectionB || (sectionA == sectionB && sA < sB);
}

}  // namespace

SmoothSettingsCheck CheckSmoothSettings(const SmoothSettings& settings) {
  if (!(std::isfinite(settings.tolerance) && settings.tolerance > 0.0)) return SmoothSettingsCheck::BadTolerance;
  if (!(std::isfinite(settings.cycleTime) && settings.cycleTime > 0.0)) return SmoothSettingsCheck::BadCycleTime;
  return SmoothSettingsCheck::Ok;
}

const smooth::SectionProfile& SmoothPlanner::Section::Profile() const {
  if (!profiled) {
    profile = smooth::MakeProfile(length, v0, v1, cap, accel, jerk);
    profiled = true;
  }
  return profile;
}

std::size_t SmoothPlanner::Section::PieceAt(double s) const {
  // Positions are asked for in order while stepping: the cursor moves on from where it was.
  if (cursor >= pieces.size() || s < pieces[cursor].start) cursor = 0;
  while (cursor + 1 < pieces.size() && s > pieces[cursor + 1].start) ++cursor;
  return cursor;
}

void SmoothPlanner::Section::PositionAt(double s, AxisPosition& position) const {
  if (curve) {
    if (s >= length)
      position = line.to;
    else
      curve->PositionAt(curveStart + s, position);
    return;
  }
  if (!turn) {
    smooth::PositionOn(line, s, position);
    return;
  }
  const RunPiece& piece = pieces[PieceAt(s)];
  const double on = std::min(s - piece.start, piece.Length());
  if (piece.turn)
    smooth::PositionOn(piece.corner, on, position);
  else
    smooth::PositionOn(piece.line, on, position);
}

SmoothPlanner::SmoothPlanner(const SmoothSettings& settings) : settings_(settings) { Reset(AxisPosition{}); }

void SmoothPlanner::Reset(const AxisPosition& start) {
  ++queueChanges_;
  lastTarget_ = start;
  sections_.clear();
  sectionBase_ = 0;
  moves_.clear();
  nextMove_ = 0;
  stopNext_ = false;
  chainCycle_ = 0;
  cycles_ = 0;
  passed_ = 0.0;
  inFront_ = 0.0;
  frontStart_ = 0.0;
  endTime_ = 0.0;
  holdLeft_ = 0;
  holdLine_ = 0;
  sectionDwells_ = 0;
  lastMove_ = 0;
  sampledAny_ = false;
  frontReached_ = false;
  queuedLength_ = 0.0;
  stopReach_ = 0.0;
  shedKnown_ = false;
  previousSerial_ = UINT64_MAX;
  previousStart_ = 0.0;
  sample_ = MotionSample{};
  sample_.position = start;
}

std::size_t SmoothPlanner::HoldCycles(double seconds) const {
  return static_cast<std::size_t>(std::llround(seconds / settings_.cycleTime));
}

// The first cycle at or after `time` (s into a chain).
std::size_t SmoothPlanner::CyclesToReach(double time) const {
  const double dt = settings_.cycleTime;
  if (!(time > 0.0)) return 0;
  auto n = static_cast<std::size_t>(std::ceil(time / dt));
  while (n > 0 && static_cast<double>(n - 1) * dt >= time) --n;
  while (static_cast<double>(n) * dt < time) ++n;
  return n;
}

const SmoothPlanner::Section* SmoothPlanner::FindSection(std::uint64_t serial) const {
  if (serial < sectionBase_ || serial - sectionBase_ >= sections_.size()) return nullptr;
  return &sections_[serial - sectionBase_];
}

void SmoothPlanner::Push(Section&& section) {
  shedKnown_ = false;
  section.maxStart = std::numeric_limits<double>::quiet_NaN();  // never equal: the pass walks over it
  queuedLength_ += section.length;
  if (sections_.empty()) stopReach_ = 0.0;
  stopReach_ = std::max(stopReach_, ChangeDistance(0.0, section.cap, section.accel, section.jerk));
  sections_.push_back(std::move(section));
}

MoveVerdict SmoothPlanner::Add(const MoveRequest& request) {
  ++queueChanges_;
  if (!request.path.IsLine()) return AddCurve(request);
  const MoveVerdict verdict = CheckMove(request, lastTarget_);
  if (!verdict.accepted()) return verdict;
  if (verdict.check == MoveCheck::ZeroLength) {
    if (request.endCorner == CornerMode::ExactStop) stopNext_ = true;
    return verdict;
  }
  AxisPosition delta;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) delta[axis] = request.target[axis] - lastTarget_[axis];
  const Vector3 path = ToVector3(delta);
  const double pathLength = Length3(path);
  const double auxLength = AuxLength(delta);
  const double length = pathLength > 0.0 ? pathLength : auxLength;  // what s measures

  Move move;
  move.request = request;
  move.serial = nextMove_++;
  move.length = pathLength;
  move.auxLength = auxLength;
  move.direction = pathLength > 0.0 ? path * (1.0 / pathLength) : Vector3{};
  move.endDirection = move.direction;

  Section line;
  line.line.from = lastTarget_;
  line.line.to = request.target;
  line.line.length = length;
  line.length = length;
  line.programmed = length;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) line.rate[axis] = delta[axis] / length;
  line.direction = move.direction;  // zero for further axes alone: those compare by their rate
  // With further axes moving, the path's limits shrink so that theirs hold too.
  const double scale = pathLength > 0.0 && auxLength > pathLength ? pathLength / auxLength : 1.0;
  line.feedrate = request.feedrate;
  line.moveAccel = request.accel;
  line.moveJerk = request.jerk;
  line.cap = request.feedrate * scale;
  line.accel = request.accel * scale;
  line.jerk = request.jerk * scale;
  line.mergeLimit = kMergeStops * ChangeDistance(0.0, line.cap, line.accel, line.jerk);

  Section* last = sections_.empty() ? nullptr : &sections_.back();
  const bool open = last && !stopNext_ && !last->stopAfter && last->holdCycles == 0 && last->dwells == 0;
  bool joined = false, turned = false;
  if (open && !last->fixed && last->curve) {
    // After a curve: joined directly or by a quintic, else stopped at.
    std::vector<Section> outgoing;
    if (request.endCorner == CornerMode::ExactStop) line.stopAfter = true;
    outgoing.push_back(std::move(line));
    Queue(move, outgoing);
    return verdict;
  }
  if (open && !last->fixed) {
    const bool sameLimits =
        last->feedrate == request.feedrate && last->moveAccel == request.accel && last->moveJerk == request.jerk;
    const bool collinear = SameRate(last->rate, line.rate) &&
                           (pathLength == 0.0 || TurnBetween(last->direction, line.direction) <= kCollinear);
    if (sameLimits && collinear && last->IsLine() && last->programmed < last->mergeLimit) {
      // The line runs on: one section, so that its speed need not come down at every joint.
      const std::uint64_t serial = LastSerial();
      queuedLength_ += length;
      last->line.to = request.target;
      last->line.length += length;
      last->length += length;
      last->programmed += length;
      last->profiled = false;
      move.startSection = serial;
      move.startS = last->line.length - length;
      move.endSection = serial;
      move.endS = last->line.length;
      move.lineSection = serial;
      moves_.push_back(move);
      lastTarget_ = request.target;
      if (request.endCorner == CornerMode::ExactStop) last->stopAfter = true;
      stopNext_ = false;
      last->maxStart = std::numeric_limits<double>::quiet_NaN();
      Replan();
      return verdict;
    }
    // Where X, Y, Z move on both sides, a corner or a change of the further axes' rate is turned
    // by a pair that blends them; further axes moving alone only run on at the same rate.
    const bool bothPath = pathLength > 0.0 && last->direction != Vector3{};
    if (bothPath) {
      const double turn = TurnBetween(last->direction, line.direction);
      const bool furtherChange = !SameRate(last->rate, line.rate, kPathAxes);
      if ((turn > kCollinear || furtherChange) && turn <= kSharpestTurn)
        joined = turned = TryTurn(move, line.direction, pathLength, line);
      if (!joined && turn <= kCollinear && !furtherChange) {
        // Straight on with other limits: a junction at the lower cap.
        line.startCap = std::min(last->cap, line.cap);
        joined = true;
      }
    } else if (SameRate(last->rate, line.rate)) {
      line.startCap = std::min(last->cap, line.cap);
      joined = true;
    }
  }
  if (turned) {
    // TryTurn queued the pair and the line after it.
    lastTarget_ = request.target;
    stopNext_ = false;
    return verdict;
  }
  if (!joined && last) last->stopAfter = true;
  if (!joined) line.startCap = 0.0;
  const std::uint64_t serial = sectionBase_ + sections_.size();
  move.startSection = serial;
  move.startS = 0.0;
  move.endSection = serial;
  move.endS = line.length;
  move.lineSection = serial;
  if (request.endCorner == CornerMode::ExactStop) line.stopAfter = true;
  Push(std::move(line));
  moves_.push_back(move);
  lastTarget_ = request.target;
  stopNext_ = false;
  Replan();
  return verdict;
}

// Turns the corner between the last line and `line` by a clothoid pair. False, with nothing
// changed, when the pair would ask the running motion for more than it can give.
bool SmoothPlanner::TryTurn(const Move& move, const Vector3& direction, double length, Section& line) {
  Section& in = sections_.back();
  const std::uint64_t inSerial = LastSerial();
  // Straight on, the pair is a line of its length along which only the further axes' rate changes.
  const double angle = TurnBetween(in.direction, direction);
  const double turn = angle > kCollinear ? angle : 0.0;
  const smooth::ClothoidPair unit = smooth::UnitClothoidPair(turn);
  const AxisValues& rateIn = in.rate;
  const AxisValues& rateOut = line.rate;
  const double available = std::min(in.programmed, length) * 0.5;
  // The corner ends the move before it, whose own tolerance (a program's G64 P) holds for it, for
  // X, Y, Z and, in their own units, for the further axes at the corner.
  const double tolerance =
      moves_.empty() ? settings_.tolerance : moves_.back().request.tolerance.value_or(settings_.tolerance);
  const double miss = smooth::FurtherAxesMiss(unit, rateIn, rateOut);
  const double size =
      std::min({tolerance * kToleranceShare / unit.apexG, tolerance * kToleranceShare / miss, available / unit.reach});
  const double reach = size * unit.reach;
  if (!(size > 0.0) || !std::isfinite(size)) return false;

  const Vector3 t1 = in.direction, t2 = direction;
  Vector3 e2;
  if (turn > 0.0) {
    e2 = t2 - t1 * Dot(t1, t2);
    e2 = e2 * (1.0 / Length3(e2));
  }
  const AxisPosition corner = in.line.to;

  smooth::TurnPiece piece;
  piece.from = corner;
  piece.to = corner;
  for (std::size_t axis = 0; axis < kPathAxes; ++axis) {
    const double a[3] = {t1.x, t1.y, t1.z}, b[3] = {t2.x, t2.y, t2.z};
    piece.from[axis] = corner[axis] - a[axis] * reach;
    piece.to[axis] = corner[axis] + b[axis] * reach;
  }
  // The further axes leave and join their lines where X, Y, Z do.
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    piece.from[axis] = corner[axis] - rateIn[axis] * reach;
    piece.to[axis] = corner[axis] + rateOut[axis] * reach;
    piece.rateIn[axis] = rateIn[axis];
    piece.rateOut[axis] = rateOut[axis];
  }
  piece.e1 = t1;
  piece.e2 = e2;
  piece.unit = unit;
  piece.length = size;
  Section pair;
  pair.turn = true;
  pair.pieces.push_back({true, piece, {}, 0.0});
  pair.length = size;
  // Speed cap and the limits left for the speed change. X, Y, Z: |a|² = a_t² + (κv²)² and
  // |j| ≤ |s'''| + v³·sqrt(κ'² + κ⁴) + 3κv|a_t|. The further axes a(s), with |a'| ≤ R1, |a''| ≤ R2
  // and |a'''| ≤ R3 over the pair: |ȧ| ≤ R1·v, |ä| ≤ R2·v² + R1·|a_t| and
  // |a⃛| ≤ R3·v³ + 3·R2·v·|a_t| + R1·|s'''|.
  const double feed = std::min(in.feedrate, move.request.feedrate);
  const double accel = std::min(in.moveAccel, move.request.accel);
  const double jerk = std::min(in.moveJerk, move.request.jerk);
  const double kappa = unit.PeakCurvature(size);
  const double rate = unit.CurvatureRate(size);
  const double turnJerk = std::sqrt(rate * rate + kappa * kappa * kappa * kappa);
  const smooth::FurtherAxesBounds further = smooth::BoundsOfFurtherAxes(unit, rateIn, rateOut);
  const double r1 = further.rate, r2 = further.bend / size, r3 = further.third / (size * size);
  const double top = std::min({feed, feed / r1, std::sqrt(kTurnAccelShare * accel / kappa),
                               std::cbrt(kTurnJerkShare * jerk / turnJerk), std::sqrt(kTurnAccelShare * accel / r2),
                               std::cbrt(kTurnJerkShare * jerk / r3)});
  const double normal = top * top * kappa;
  const double left = jerk - top * top * top * turnJerk;
  const double furtherLeft = jerk - top * top * top * r3;
  // Lower limits hold the more: taken down to 20 bits, they still hold.
  const double cap = Coarse(top);
  pair.cap = cap;
  pair.jerk = Coarse(std::min(0.5 * left, 0.5 * furtherLeft / r1));
  pair.accel =
      Coarse(std::min({accel * std::sqrt(std::max(0.0, 1.0 - (normal / accel) * (normal / accel))),
                       left / (6.0 * kappa * top), (accel - top * top * r2) / r1, furtherLeft / (6.0 * r2 * top)}));
  if (!(pair.accel > 0.0) || !(pair.jerk > 0.0)) return false;
  pair.startCap = std::min(in.cap, cap);
  pair.mergeLimit = kMergeStops * ChangeDistance(0.0, cap, pair.accel, pair.jerk);
  pair.feedrate = feed;

  // Shorten the incoming line and try the plan.
  const AxisPosition oldTo = in.line.to;
  const double oldLength = in.length;
  const double oldQueued = queuedLength_;
  const double oldStart = in.maxStart;
  in.line.to = piece.from;
  in.line.length -= reach;
  in.length -= reach;
  if (in.length <= 1e-12 * in.programmed) {
    // Both corners took half: what is left is rounding, and the line is never sampled.
    queuedLength_ -= in.length;
    in.length = 0.0;
    in.line.length = 0.0;
  }
  in.profiled = false;
  in.maxStart = std::numeric_limits<double>::quiet_NaN();
  queuedLength_ -= reach;
  Section out = line;
  out.line.from = piece.to;
  out.line.length = length - reach;
  out.length = length - reach;
  out.startCap = std::min(cap, out.cap);
  out.stopAfter = move.request.endCorner == CornerMode::ExactStop;
  Push(std::move(pair));
  Push(std::move(out));
  std::size_t from = 0;
  if (!Backward(from)) {
    // The caller stops at the corner instead; nothing was written.
    sections_.pop_back();
    sections_.pop_back();
    queuedLength_ = oldQueued;
    in.line.to = oldTo;
    in.line.length = oldLength;
    in.length = oldLength;
    in.profiled = false;
    in.maxStart = oldStart;
    return false;
  }
  // Moves ending on the part of the line the pair took now end on the pair's first half.
  const std::uint64_t pairSerial = inSerial + 1;
  const double cutStart = in.length;
  const double half = 0.5 * size;
  for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
    if (it->endSection != inSerial || it->endS <= cutStart) break;
    it->endS = std::min(half, (it->endS - cutStart) / reach * half);
    it->endSection = pairSerial;
    it->turnOut = true;
    auto next = it.base();  // the move after it starts where it ends
    if (next != moves_.end()) {
      next->startSection = pairSerial;
      next->startS = it->endS;
    }
  }
  moves_.back().endS = half;  // the corner point's own move ends at the middle of the pair
  Move queued = move;
  queued.startSection = pairSerial;
  queued.startS = half;
  queued.endSection = pairSerial + 1;
  queued.endS = sections_.back().length;
  queued.lineSection = pairSerial + 1;
  moves_.push_back(queued);
  Forward(from);
  JoinPairs();
  return true;
}

MoveVerdict SmoothPlanner::AddCurve(const MoveRequest& request) {
  const MoveVerdict verdict = CheckMove(request, lastTarget_);
  if (!verdict.accepted() || verdict.check == MoveCheck::ZeroLength) {
    if (verdict.check == MoveCheck::ZeroLength && request.endCorner == CornerMode::ExactStop) stopNext_ = true;
    return verdict;
  }
  auto curve =
      std::make_shared<smooth::Curve>(request.path.shape == PathShape::Arc
                                          ? smooth::Curve::OfArc(request.path.arc, lastTarget_, request.target)
                                          : smooth::Curve::OfSpline(*request.path.spline, lastTarget_, request.target));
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
  AxisPosition delta;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) delta[axis] = request.target[axis] - lastTarget_[axis];
  move.auxLength = AuxLength(delta);
  move.direction = curve->FrameAt(0.0).tangent;
  move.endDirection = curve->FrameAt(curve->Length()).tangent;
  Queue(move, outgoing);
  return verdict;
}

void SmoothPlanner::Queue(Move move, std::vector<Section>& outgoing) {
  Section* last = sections_.empty() ? nullptr : &sections_.back();
  const bool open =
      last && !stopNext_ && !last->stopAfter && last->holdCycles == 0 && last->dwells == 0 && !last->fixed;
  const std::uint64_t before = LastSerial();
  const bool joined = open && JoinCurve(move, outgoing);
  if (!joined) {
    if (last) last->stopAfter = true;
    outgoing.front().startCap = 0.0;
    for (Section& s : outgoing) Push(std::move(s));
  }
  const std::size_t count = outgoing.size();
  const std::uint64_t first = LastSerial() + 1 - count;
  if (joined && first > before + 1) {
    // A quintic was put between: the move starts at its middle.
    move.startSection = first - 1;
    move.startS = 0.5 * SectionAt(first - 1).length;
  } else {
    move.startSection = first;
    move.startS = 0.0;
  }
  move.endSection = LastSerial();
  move.endS = sections_.back().length;
  move.lineSection = first;
  moves_.push_back(move);
  lastTarget_ = move.request.target;
  stopNext_ = false;
  Replan();
}

double SmoothPlanner::CurveTop(double curvature, double third, double feed, double accel, double jerk) {
  return std::min({feed, curvature > 0.0 ? std::sqrt(kCurveAccelShare * accel / curvature) : feed,
                   third > 0.0 ? std::cbrt(kCurveJerkShare * jerk / third) : feed});
}

void SmoothPlanner::CurveLimits(double curvature, double third, double feed, double accel, double jerk, double run,
                                Section& section) {
  // As for a corner's pair: |a|² = a_t² + (κv²)² and |j| ≤ |s'''| + v³·|P'''| + 3κv|a_t|, with P'''
  // the third derivative by arc length (its size is sqrt(κ'² + κ⁴) in a plane).
  const auto limitsAt = [&](double top, Section& s) {
    const double normal = top * top * curvature;
    const double left = jerk - top * top * top * third;
    s.cap = top;
    const double along = accel * std::sqrt(std::max(0.0, 1.0 - (normal / accel) * (normal / accel)));
    s.accel = curvature > 0.0 ? std::min(along, left / (6.0 * curvature * top)) : along;
    // What the coupling 3κv|a_t| leaves of the jerk, at least half of it.
    s.jerk = left - 3.0 * curvature * top * s.accel;
  };
  const double top = CurveTop(curvature, third, feed, accel, jerk);
  limitsAt(top, section);
  if (!(run > 0.0) || !(section.accel > 0.0) || !(section.jerk > 0.0)) return;
  // A cap at the curve's own limit leaves little for speed changes: of a few lower caps, the one
  // that runs `run` from rest to rest soonest.
  double best = smooth::MakeProfile(run, 0.0, 0.0, section.cap, section.accel, section.jerk).duration();
  for (double share : {0.9, 0.8, 0.7, 0.6, 0.5}) {
    Section trial;
    limitsAt(share * top, trial);
    if (!(trial.accel > 0.0) || !(trial.jerk > 0.0)) continue;
    const double time = smooth::MakeProfile(run, 0.0, 0.0, trial.cap, trial.accel, trial.jerk).duration();
    if (!(time < best)) continue;
    best = time;
    section.cap = trial.cap;
    section.accel = trial.accel;
    section.jerk = trial.jerk;
  }
}

void SmoothPlanner::CurveSections(const std::shared_ptr<const smooth::Curve>& curve, const MoveRequest& request,
                                  std::vector<Section>& out) const {
  // With further axes moving faster than X, Y, Z, the path's limits shrink so that theirs hold too.
  const double scale = curve->AuxRate() > 1.0 ? 1.0 / curve->AuxRate() : 1.0;
  const double feed = request.feedrate * scale, accel = request.accel * scale, jerk = request.jerk * scale;
  std::vector<double> cuts = {0.0};
  for (double end : curve->SpanEnds()) cuts.push_back(end);
  cuts.push_back(curve->Length());
  // Spans of nearly the same limits run as one section; a span of other limits starts the next.
  const auto start = [&](double s0) {
    Section s;
    s.curve = curve;
    s.curveStart = s0;
    s.feedrate = request.feedrate;
    s.moveAccel = request.accel;
    s.moveJerk = request.jerk;
    return s;
  };
  // An arc runs at its highest cap, so that it keeps the feed wherever the feed keeps the limits. A
  // fitted curve's cap is mostly its own limit, which leaves little for speed changes: a lower one
  // may run it sooner, weighed over its whole length as the speed runs on across its sections.
  const double run = request.path.shape == PathShape::Arc ? 0.0 : curve->Length();
  // The bounds of each section; the highest cap among the spans of the open one.
  std::vector<std::pair<double, double>> bounds;
  double bendMax = 0.0, thirdMax = 0.0, fastest = 0.0;
  Section section = start(0.0);
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    double bend, third;
    curve->Bounds(cuts[i - 1], cuts[i], bend, third);
    const double spanTop = CurveTop(bend, third, feed, accel, jerk);
    if (i > 1) {
      const double joinedTop = CurveTop(std::max(bend, bendMax), std::max(third, thirdMax), feed, accel, jerk);
      if (joinedTop * kJoinedLimits >= std::max(fastest, spanTop)) {
        fastest = std::max(fastest, spanTop);
        bendMax = std::max(bend, bendMax);
        thirdMax = std::max(third, thirdMax);
        continue;
      }
      // Close the section at the span's start.
      section.length = cuts[i - 1] - section.curveStart;
      out.push_back(section);
      bounds.emplace_back(bendMax, thirdMax);
      section = start(cuts[i - 1]);
    }
    fastest = spanTop;
    bendMax = bend;
    thirdMax = third;
  }
  section.length = curve->Length() - section.curveStart;
  out.push_back(section);
  bounds.emplace_back(bendMax, thirdMax);
  for (std::size_t i = 0; i < out.size(); ++i) {
    Section& s = out[i];
    CurveLimits(bounds[i].first, bounds[i].second, feed, accel, jerk, run, s);
    curve->PositionAt(s.curveStart, s.line.from);
    if (i + 1 < out.size())
      curve->PositionAt(s.curveStart + s.length, s.line.to);
    else
      s.line.to = curve->To();
    s.line.length = s.length;
    s.programmed = s.length;
    s.direction = curve->FrameAt(s.curveStart + s.length).tangent;
    if (i > 0) s.startCap = std::min(out[i - 1].cap, s.cap);
  }
}

namespace {

// A piece's end as a join sees it: where, which way, how it bends; and whether further axes move.
struct JoinEnd {
  smooth::CurveFrame frame;
  bool furtherAxes = false;
};

double SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a;
  const double squared = Dot(ab, ab);
  const double k = squared > 0.0 ? std::clamp(Dot(p - a, ab) / squared, 0.0, 1.0) : 0.0;
  return Length3(p - (a + ab * k));
}

}  // namespace

bool SmoothPlanner::JoinCurve(const Move& move, std::vector<Section>& outgoing) {
  Section& in = sections_.back();
  Section& out = outgoing.front();
  const auto frameOf = [](const Section& s, double at) {
    JoinEnd end;
    if (s.curve) {
      end.frame = s.curve->FrameAt(s.curveStart + at);
      end.furtherAxes = s.curve->AuxRate() > 0.0;
    } else {
      AxisPosition p;
      s.PositionAt(at, p);
      end.frame.position = ToVector3(p);
      end.frame.tangent = s.direction;
      end.furtherAxes = MovesFurtherAxes(s.rate) || s.direction == Vector3{};
    }
    return end;
  };
  const JoinEnd a = frameOf(in, in.length), b = frameOf(out, 0.0);
  if (a.furtherAxes || b.furtherAxes) return false;
  const double turn = TurnBetween(a.frame.tangent, b.frame.tangent);
  const double bendJump = Length3(a.frame.curvature - b.frame.curvature);
  const double bend = std::max(Length3(a.frame.curvature), Length3(b.frame.curvature));
  if (turn <= kCurveTangent && bendJump <= kCurveTangent * (bend + 1.0)) {
    // Heading and curvature run on: a junction at the lower cap.
    out.startCap = std::min(in.cap, out.cap);
    for (Section& s : outgoing) Push(std::move(s));
    return true;
  }
  if (turn > kSharpestCurveTurn) return false;

  // Cut both sides back by d and join the cuts by a quintic of matching tangent and curvature,
  // shorter until it keeps within the tolerance of the pieces it replaces and passes the point
  // where they meet within it.
  const double tolerance =
      moves_.empty() ? settings_.tolerance : moves_.back().request.tolerance.value_or(settings_.tolerance);
  const double target = kJoinToleranceShare * tolerance;
  double d = std::min(in.IsLine() ? std::min(0.5 * in.programmed, in.length) : 0.5 * in.length, 0.5 * out.length);
  std::shared_ptr<smooth::Curve> join;
  JoinEnd cutIn, cutOut;
  constexpr int kSamples = 64;  // of each side, and of the quintic
  const Vector3 corner = ToVector3(in.line.to);
  Vector3 inSide[kSamples + 1], outSide[kSamples + 1];
  for (int attempt = 0; attempt < 60 && d > 0.0; ++attempt) {
    cutIn = frameOf(in, in.length - d);
    cutOut = frameOf(out, d);
    AxisPosition p0 = in.line.to, p1 = in.line.to;
    for (std::size_t axis = 0; axis < kPathAxes; ++axis) {
      const double f[3] = {cutIn.frame.position.x, cutIn.frame.position.y, cutIn.frame.position.z};
      const double t[3] = {cutOut.frame.position.x, cutOut.frame.position.y, cutOut.frame.position.z};
      p0[axis] = f[axis];
      p1[axis] = t[axis];
    }
    const double span = Length3(cutOut.frame.position - cutIn.frame.position);
    auto candidate = std::make_shared<smooth::Curve>(smooth::Curve::Join(p0, cutIn.frame, p1, cutOut.frame, span));
    double worst = INFINITY;
    if (candidate->Runs()) {
      // The programmed pieces as fine polylines; their chords lie inside the curve by at most
      // κ·h²/8, which the deviation takes on.
      for (int k = 0; k <= kSamples; ++k) {
        AxisPosition p;
        in.PositionAt(in.length - d + d * k / kSamples, p);
        inSide[k] = ToVector3(p);
        out.PositionAt(d * k / kSamples, p);
        outSide[k] = ToVector3(p);
      }
      const double h = d / kSamples;
      double bendIn = 0.0, bendOut = 0.0, unused = 0.0;
      if (in.curve) in.curve->Bounds(in.curveStart + in.length - d, in.curveStart + in.length, bendIn, unused);
      if (out.curve) out.curve->Bounds(out.curveStart, out.curveStart + d, bendOut, unused);
      worst = 0.0;
      double nearest = INFINITY;  // to the point where the pieces meet, which it passes as a corner does
      for (int k = 0; k <= kSamples; ++k) {
        AxisPosition p;
        candidate->PositionAt(candidate->Length() * k / kSamples, p);
        const Vector3 q = ToVector3(p);
        nearest = std::min(nearest, Length3(q - corner));
        double best = INFINITY;
        for (int i = 1; i <= kSamples; ++i)
          best = std::min(
              {best, SegmentDistance(q, inSide[i - 1], inSide[i]), SegmentDistance(q, outSide[i - 1], outSide[i])});
        worst = std::max(worst, best);
      }
      worst = std::max(worst + std::max(bendIn, bendOut) * h * h / 8.0, nearest);
    }
    if (worst <= target) {
      join = candidate;
      break;
    }
    // The deviation grows about as d² where only the curvature jumps, as d where the heading does.
    const double ratio = std::isfinite(worst) ? target / worst : 0.0;
    const double shrink = turn < 1e-3 ? std::sqrt(ratio) : ratio;
    d *= std::clamp(0.95 * shrink, 0.05, 0.9);
  }
  if (!join) return false;

  Section piece;
  piece.curve = join;
  piece.joinReach = d;
  piece.joinDeviation = INFINITY;
  for (int k = 0; k <= kSamples; ++k) {
    AxisPosition p;
    join->PositionAt(join->Length() * k / kSamples, p);
    piece.joinDeviation = std::min(piece.joinDeviation, Length3(ToVector3(p) - corner));
  }
  piece.length = join->Length();
  piece.line.from = join->From();
  piece.line.to = join->To();
  piece.line.length = piece.length;
  piece.programmed = piece.length;
  piece.direction = cutOut.frame.tangent;
  piece.feedrate = std::min(in.feedrate, move.request.feedrate);
  piece.moveAccel = std::min(in.moveAccel, move.request.accel);
  piece.moveJerk = std::min(in.moveJerk, move.request.jerk);
  double bendMax, thirdMax;
  join->Bounds(0.0, piece.length, bendMax, thirdMax);
  // Short, and passed at about the speed of its neighbours: its cap is its limit.
  CurveLimits(bendMax, thirdMax, piece.feedrate, piece.moveAccel, piece.moveJerk, 0.0, piece);
  if (!(piece.cap > 0.0) || !(piece.accel > 0.0) || !(piece.jerk > 0.0)) return false;
  piece.startCap = std::min(in.cap, piece.cap);

  // Cut both sides and try the plan; the running section may not be able to slow down for it.
  const Section inBefore = in;
  const Section outBefore = out;
  const double queuedBefore = queuedLength_;
  const double stopBefore = stopReach_;
  const std::uint64_t inSerial = LastSerial();
  in.length -= d;
  in.line.to = join->From();
  if (in.IsLine()) in.line.length -= d;
  in.profiled = false;
  in.maxStart = std::numeric_limits<double>::quiet_NaN();
  queuedLength_ -= d;
  if (out.curve) out.curveStart += d;
  out.length -= d;
  out.line.from = join->To();
  if (!out.curve) out.line.length -= d;
  out.programmed = out.curve ? out.length : out.programmed;
  out.startCap = std::min(piece.cap, out.cap);
  const double half = 0.5 * piece.length;
  Push(std::move(piece));
  const std::size_t pushed = outgoing.size() + 1;
  for (Section& s : outgoing) Push(Section(s));
  std::size_t from = 0;
  if (!Backward(from)) {
    for (std::size_t k = 0; k < pushed; ++k) sections_.pop_back();
    sections_.back() = inBefore;
    out = outBefore;
    queuedLength_ = queuedBefore;
    stopReach_ = stopBefore;
    return false;
  }
  // Moves ending on the part of the last section the quintic took now end on its first half.
  const double cutStart = sections_[inSerial - sectionBase_].length;
  for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
    if (it->endSection != inSerial || it->endS <= cutStart) break;
    it->endS = std::min(half, (it->endS - cutStart) / d * half);
    it->endSection = inSerial + 1;
    it->joinOut = true;
    auto next = it.base();
    if (next != moves_.end()) {
      next->startSection = inSerial + 1;
      next->startS = it->endS;
    }
  }
  if (!moves_.empty() && moves_.back().endSection == inSerial + 1) moves_.back().endS = half;
  Forward(from);
  return true;
}

// The corners of a chain of equal short moves (an arc given as chords) take their lines whole, or
// all but a rounding's worth, and their limits are equal (Coarse) or nearly. The last pair then joins the
// section of the pairs before it, with the line left between them, so that speed changes are not
// cut into one piece per chord, each starting and ending without acceleration.
void SmoothPlanner::JoinPairs() {
  const std::size_t n = sections_.size();
  if (n < 4) return;
  Section& run = sections_[n - 4];
  const Section& in = sections_[n - 3];
  const Section& pair = sections_[n - 2];
  // Pairs whose limits are close run together at the lower limits of both.
  const auto near = [](double a, double b) {
    return a <= kJoinedLimits * b && b <= kJoinedLimits * a;
  };
  if (!run.turn || run.fixed || run.stopAfter || run.length >= run.mergeLimit || !in.IsLine() || in.fixed ||
      in.length > kJoinedLine * pair.length || in.stopAfter || !pair.turn || !near(pair.cap, run.cap) ||
      !near(pair.accel, run.accel) || !near(pair.jerk, run.jerk))
    return;
  const double cap = std::min(run.cap, pair.cap);
  const double accel = std::min(run.accel, pair.accel);
  const double jerk = std::min(run.jerk, pair.jerk);
  const double startCap = std::min(run.startCap, cap);
  // Joined, the section may allow a lower start than now: only where the sections before it can
  // still take it (their starts may be settled) do the pairs join.
  const double end = std::min(sections_.back().maxStart, cap);
  const double joined = run.length + in.length + pair.length;
  const double start = std::min(startCap, HighestReach(end, joined * kLengthShare, accel, jerk));
  if (!Settles(n - 4, start)) return;
  run.cap = cap;
  run.accel = accel;
  run.jerk = jerk;
  run.startCap = startCap;
  const std::uint64_t runSerial = sectionBase_ + n - 4;
  const std::uint64_t inSerial = runSerial + 1, pairSerial = runSerial + 2, outSerial = runSerial + 3;
  // The line between runs at the pairs' limits, which are lower than its own.
  const double offset = run.length;
  if (in.length > 0.0) run.pieces.push_back({false, {}, in.line, offset});
  run.pieces.push_back({true, pair.pieces.front().corner, {}, offset + in.length});
  const double pairOffset = offset + in.length;
  run.length += in.length + pair.length;
  run.profiled = false;
  run.maxStart = std::numeric_limits<double>::quiet_NaN();
  Section out = std::move(sections_.back());
  out.startCap = std::min(run.cap, out.cap);
  out.maxStart = std::numeric_limits<double>::quiet_NaN();
  sections_.pop_back();
  sections_.pop_back();
  sections_.pop_back();
  sections_.push_back(std::move(out));
  // The places of the last moves move with their sections.
  const auto remap = [&](std::uint64_t& serial, double& s) {
    if (serial == inSerial) {
      serial = runSerial;
      s += offset;
    } else if (serial == pairSerial) {
      serial = runSerial;
      s += pairOffset;
    } else if (serial == outSerial) {
      serial = runSerial + 1;
    }
  };
  for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
    if (it->endSection < inSerial && it->startSection < inSerial &&
        (it->lineSection == kNoSection || it->lineSection < inSerial))
      break;
    remap(it->startSection, it->startS);
    remap(it->endSection, it->endS);
    if (it->lineSection == inSerial) it->lineSection = kNoSection;
    if (it->lineSection == outSerial) it->lineSection = runSerial + 1;
  }
  Replan();
}

// Whether the sections before `index` can take `start` as its start speed: their start speeds are
// walked back as the backward pass walks them, without writing, until one comes out as it was.
bool SmoothPlanner::Settles(std::size_t index, double start) const {
  const std::size_t first = sections_.front().fixed ? 1 : 0;
  if (index < first) return false;
  if (start == sections_[index].maxStart) return true;
  double next = start;
  for (std::size_t i = index; i > first;) {
    --i;
    const Section& s = sections_[i];
    const double end = s.stopAfter ? 0.0 : next;
    const double reach = s.length > 0.0 ? HighestReach(end, s.length * kLengthShare, s.accel, s.jerk) : end;
    const double value = std::min(s.startCap, reach);
    if (value == s.maxStart) return true;
    next = value;
  }
  return first == 0 || next >= sections_[first].v0;
}

// The backward pass over the sections that may still change, from the end until a start speed
// comes out as it was. False, with nothing written, when the running section's end is more than
// the sections after it can take; else the tentative speeds are written and `from` is where the
// forward pass starts.
bool SmoothPlanner::Backward(std::size_t& from) {
  const std::size_t n = sections_.size();
  const std::size_t first = !sections_.empty() && sections_.front().fixed ? 1 : 0;
  scratch_.clear();
  double next = 0.0;
  std::size_t i = n;
  bool settled = false;
  while (i > first) {
    --i;
    const Section& s = sections_[i];
    const double end = s.stopAfter ? 0.0 : next;
    // A line that its corners took whole passes its speed on.
    const double reach = s.length > 0.0 ? HighestReach(end, s.length * kLengthShare, s.accel, s.jerk) : end;
    const double start = std::min(s.startCap, reach);
    if (start == s.maxStart) {
      settled = true;
      ++i;
      break;
    }
    scratch_.push_back(start);
    next = start;
  }
  if (!settled && first == 1 && n > 1 && next < sections_[1].v0) return false;
  // scratch_ holds sections n−1 down to i.
  for (std::size_t k = 0; k < scratch_.size(); ++k) sections_[n - 1 - k].maxStart = scratch_[k];
  from = settled ? i - 1 : first;
  if (settled && i == n) from = n - 1;
  from = std::max(from, first);
  return true;
}

void SmoothPlanner::Forward(std::size_t from) {
  const std::size_t n = sections_.size();
  for (std::size_t i = from; i < n; ++i) {
    Section& s = sections_[i];
    if (s.fixed) continue;
    const double start = i == 0 ? 0.0 : sections_[i - 1].v1;
    const double next = s.stopAfter || i + 1 == n ? 0.0 : sections_[i + 1].maxStart;
    const double reach = s.length > 0.0 ? HighestReach(start, s.length * kLengthShare, s.accel, s.jerk) : start;
    const double end = std::min(next, reach);
    if (s.v0 != start || s.v1 != end) s.profiled = false;
    s.v0 = start;
    s.v1 = end;
  }
}

void SmoothPlanner::Replan() {
  shedKnown_ = false;
  std::size_t from = 0;
  if (Backward(from)) {
    Forward(from);
    return;
  }
  // Only a pair can make the running section's end too fast; TryTurn handles that itself.
  Forward(sections_.front().fixed ? 1 : 0);
}

MoveVerdict SmoothPlanner::AddDwell(double seconds, std::size_t sourceLine) {
  ++queueChanges_;
  const MoveVerdict verdict = CheckDwell(seconds);
  if (!verdict.accepted() || seconds == 0.0) return verdict;
  const std::size_t cycles = HoldCycles(seconds);
  if (sections_.empty()) {
    holdLeft_ += cycles;
    holdLine_ = sourceLine;
    return verdict;
  }
  Section& last = sections_.back();
  last.stopAfter = true;  // already at rest: it ends the queue
  last.holdCycles += cycles;
  last.holdLine = sourceLine;
  ++last.dwells;
  ++sectionDwells_;
  stopNext_ = true;
  return verdict;
}

void SmoothPlanner::FixFront() {
  Section& front = sections_.front();
  if (front.fixed) return;
  front.fixed = true;
  front.Profile();
}

void SmoothPlanner::PopFront() {
  shedKnown_ = false;
  const Section& front = sections_.front();
  previous_ = front.Profile();
  previousSerial_ = sectionBase_;
  previousStart_ = frontStart_;
  frontStart_ += front.Profile().duration();
  queuedLength_ -= front.length;
  sections_.pop_front();
  ++sectionBase_;
}

// Moves that end before the place are done; the front move is marked when it ends there.
void SmoothPlanner::FinishMoves(std::uint64_t serial, double s) {
  while (!moves_.empty() && Before(moves_.front().endSection, moves_.front().endS, serial, s)) {
    moves_.pop_front();
    frontReached_ = false;
  }
  if (!moves_.empty()) {
    const Move& m = moves_.front();
    frontReached_ = !Before(serial, s, m.endSection, m.endS);
  }
}

namespace {

// The motion of the cycle that ends at `position`, after `before`, into `after` (which may be
// `before`): the difference quotients two axes at a time, as the blending planner records them.
void RecordMotion(const AxisPosition& position, double dt, const MotionSample& before, MotionSample& after) {
  CyclePosition q;
  for (std::size_t k = 0; k < kAxisPairs; ++k) q.pair[k] = LoadPair(position.value, k);
  q.lastAxis = position[kAxisCount - 1];
  RecordCycleMotion(q, dt, {before.position, before.velocity, before.pathSpeed},
                    {after.position, after.velocity, after.accel, after.pathSpeed, after.pathAccel});
}

// A count of cycles as a double: the same value as converting it unsigned, for any count below
// 2^63; one instruction on x86-64, where converting it unsigned takes several.
double CountValue(std::uint64_t count) { return static_cast<double>(static_cast<std::int64_t>(count)); }

// Whether the run's axes past X, Y and Z hold the place and the rest they had before it, bit for
// bit: then their velocities and accelerations are +0 throughout and add nothing to the path.
bool FurtherAxesStill(std::span<const MotionSample> run, const MotionSample& before) {
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    if (before.velocity[axis] != 0.0) return false;
  constexpr std::size_t kFurtherBytes = (kAxisCount - kPathAxes) * sizeof(double);
  const double* const held = &before.position.value[kPathAxes];
  for (const MotionSample& sample : run)
    if (std::memcmp(&sample.position.value[kPathAxes], held, kFurtherBytes) != 0) return false;
  return true;
}

// The motion of a run whose positions are in place, after `before`: two cycles at a time where
// only X, Y and Z move, a cycle a lane, otherwise a cycle at a time. The same values either way.
void RecordRunMotion(std::span<MotionSample> run, const MotionSample& before, double dt) {
  std::size_t k = 0;
  if (run.size() >= 2 && FurtherAxesStill(run, before)) {
    CycleTrail<kPathAxes> trail{{before.position[0], before.position[1], before.position[2]},
                                {before.velocity[0], before.velocity[1], before.velocity[2]},
                                before.pathSpeed};
    for (; k + 1 < run.size(); k += 2) {
      MotionSample& first = run[k];
      MotionSample& second = run[k + 1];
      DoublePair at[kPathAxes];
      for (std::size_t axis = 0; axis < kPathAxes; ++axis) at[axis] = DoublePair{first.position[axis], second.position[axis]};
      RecordCyclePair(at, dt, trail, RatesOf(first), RatesOf(second));
    }
  }
  for (; k < run.size(); ++k) RecordMotion(run[k].position, dt, k == 0 ? before : run[k - 1], run[k]);
}

}  // namespace

void SmoothPlanner::Record(const AxisPosition& position, bool dwell, std::uint64_t move, std::size_t line) {
  const double dt = settings_.cycleTime;
  MotionSample& s = sample_;
  RecordMotion(position, dt, s, s);
  s.time = static_cast<double>(chainCycle_ + cycles_) * dt;
  s.dwell = dwell;
  s.startsMove = !dwell && (!sampledAny_ || move != lastMove_);
  s.move = move;
  s.sourceLine = line;
  if (!dwell) {
    sampledAny_ = true;
    lastMove_ = move;
  }
}

std::span<const MotionSample> SmoothPlanner::StepSamples() {
  if (const std::size_t run = RunCycles(); run > 0) return {run_.data(), run};
  if (!Step()) return {};
  return {&sample_, 1};
}

// Cycles that stay on the front section and short of the front move's end (and of the point where
// it counts as reached) change nothing but the clock and the sample, so they run together: their
// positions first, then their motion, and the cycles' chains overlap. The samples are Step's, bit
// for bit.
std::size_t SmoothPlanner::RunCycles() {
  if (holdLeft_ > 0 || sections_.empty() || moves_.empty() || !sampledAny_) return 0;
  const Section& front = sections_.front();
  const Move& move = moves_.front();
  if (!front.fixed || move.serial != lastMove_) return 0;
  const double dt = settings_.cycleTime;
  const smooth::SectionProfile& profile = front.Profile();
  const smooth::ProfilePositions positions(profile);
  const double duration = profile.duration();
  const std::uint64_t serial = sectionBase_;
  std::size_t n = 0;
  for (; n < kRunCapacity; ++n) {
    const double t = CountValue(cycles_ + n + 1) * dt - passed_;
    if (!(t < duration)) break;
    const double s = positions.At(t);
    // FinishMoves would let the move go or find it reached: Step runs that cycle.
    if (Before(move.endSection, move.endS, serial, s) || frontReached_ == Before(serial, s, move.endSection, move.endS))
      break;
    front.PositionAt(s, run_[n].position);  // which writes every axis
  }
  if (n == 0) return 0;
  RecordRunMotion({run_.data(), n}, sample_, dt);
  for (std::size_t k = 0; k < n; ++k) {
    MotionSample& sample = run_[k];
    sample.time = CountValue(chainCycle_ + cycles_ + k + 1) * dt;
    sample.dwell = false;
    sample.startsMove = false;
    sample.move = move.serial;
    sample.sourceLine = move.request.sourceLine;
  }
  cycles_ += n;
  sample_ = run_[n - 1];
  ++queueChanges_;
  return n;
}

bool SmoothPlanner::Step() {
  ++queueChanges_;  // what the look-ahead wants moves with the path travelled
  const double dt = settings_.cycleTime;
  if (holdLeft_ > 0) {
    ++chainCycle_;
    if (--holdLeft_ == 0) endTime_ = static_cast<double>(chainCycle_) * dt;
    Record(sample_.position, true, lastMove_, holdLine_);
    return true;
  }
  if (sections_.empty()) return false;
  if (!sections_.front().fixed) {
    frontStart_ = static_cast<double>(chainCycle_) * dt;
    passed_ = 0.0;
  }
  FixFront();
  ++cycles_;
  double t = static_cast<double>(cycles_) * dt - passed_;
  for (;;) {
    const Section& front = sections_.front();
    const double duration = front.Profile().duration();
    if (t < duration) break;
    if (front.v1 == 0.0) {
      // The chain comes to rest: its last sample is the end point itself.
      const AxisPosition end = front.End();
      const std::uint64_t serial = sectionBase_;
      const double length = front.length;
      FinishMoves(serial, length);
      const Move& m = moves_.front();
      const std::uint64_t move = m.serial;
      const std::size_t line = m.request.sourceLine;
      holdLeft_ = front.holdCycles;
      holdLine_ = front.holdLine;
      sectionDwells_ -= front.dwells;
      endTime_ = holdLeft_ > 0 ? static_cast<double>(chainCycle_ + cycles_ + holdLeft_) * dt : frontStart_ + duration;
      PopFront();
      Record(end, false, move, line);
      chainCycle_ += cycles_;
      cycles_ = 0;
      passed_ = 0.0;
      return true;
    }
    passed_ += duration;
    t -= duration;
    PopFront();
    FixFront();
  }
  const Section& front = sections_.front();
  const double s = front.Profile().PositionAt(t);
  AxisPosition position;
  front.PositionAt(s, position);
  FinishMoves(sectionBase_, s);
  const Move& m = moves_.front();
  Record(position, false, m.serial, m.request.sourceLine);
  return true;
}

double SmoothPlanner::SectionStart(std::uint64_t serial) const {
  if (serial == previousSerial_) return previousStart_;
  double start = frontStart_;
  for (std::uint64_t k = sectionBase_; k < serial && k - sectionBase_ < sections_.size(); ++k)
    start += sections_[k - sectionBase_].Profile().duration();
  return start;
}

double SmoothPlanner::TimeOn(std::uint64_t serial, double s) const {
  if (serial == previousSerial_) return previousStart_ + previous_.TimeAt(s);
  const Section* section = FindSection(serial);
  if (!section) return std::numeric_limits<double>::quiet_NaN();
  return SectionStart(serial) + section->Profile().TimeAt(s);
}

double SmoothPlanner::SpeedOn(std::uint64_t serial, double s) const {
  if (serial == previousSerial_) return previous_.SpeedAt(previous_.TimeAt(s));
  const Section* section = FindSection(serial);
  if (!section) return 0.0;
  const smooth::SectionProfile& p = section->Profile();
  return p.SpeedAt(p.TimeAt(s));
}

MovePlan SmoothPlanner::Plan() const {
  MovePlan plan;
  if (moves_.empty()) return plan;
  const Move& m = moves_.front();
  plan.move = m.serial;
  plan.request = m.request;
  plan.length = m.length;
  plan.direction = m.direction;
  plan.endDirection = m.endDirection;
  plan.auxLength = m.auxLength;
  double start = TimeOn(m.startSection, m.startS);
  if (!std::isfinite(start)) start = sample_.time - settings_.cycleTime;
  const double end = TimeOn(m.endSection, m.endS);
  plan.startTime = start;
  plan.duration = end - start;
  plan.startSpeed = SpeedOn(m.startSection, m.startS);
  plan.endSpeed = SpeedOn(m.endSection, m.endS);
  const Section* line = FindSection(m.lineSection);
  plan.speedCap = line ? line->cap : m.request.feedrate;
  // The move's own line lies between the pair it starts in and the pair it ends in.
  double lineStart = m.startSection == m.lineSection ? start : TimeOn(m.lineSection, 0.0);
  double lineEnd = m.turnOut ? TimeOn(m.lineSection, line ? line->length : 0.0) : end;
  const Section* join = m.joinOut ? FindSection(m.endSection) : nullptr;
  if (join) lineEnd = TimeOn(m.endSection, 0.0);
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
    if (const Section* pair = FindSection(m.endSection); pair && pair->turn) {
      const smooth::TurnPiece& c = pair->pieces[pair->PieceAt(m.endS)].corner;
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

MotionPlanner::SkipResult SmoothPlanner::SkipMove(MoveTiming& timing) {
  ++queueChanges_;
  const double dt = settings_.cycleTime;
  if (holdLeft_ > 0) {
    chainCycle_ += holdLeft_;
    holdLeft_ = 0;
    endTime_ = static_cast<double>(chainCycle_) * dt;
  }
  if (moves_.empty() || sections_.empty()) return SkipResult::NothingEnded;
  if (!sections_.front().fixed) {
    frontStart_ = static_cast<double>(chainCycle_) * dt;
    passed_ = 0.0;
    inFront_ = 0.0;
  }
  FixFront();
  const Move m = moves_.front();
  const double start = frontStart_ + inFront_;
  while (sectionBase_ < m.endSection) {
    if (sections_.size() == 1) return SkipResult::Fault;
    passed_ += sections_.front().Profile().duration();
    PopFront();
    FixFront();
    inFront_ = 0.0;
  }
  const Section& front = sections_.front();
  const smooth::SectionProfile& profile = front.Profile();
  const double at = m.endS >= front.length ? profile.duration() : profile.TimeAt(m.endS);
  inFront_ = at;
  const double end = frontStart_ + at;
  timing = {m.serial, m.request.sourceLine, start, end - start, 0.0};
  if (!std::isfinite(timing.duration)) return SkipResult::Fault;
  moves_.pop_front();
  frontReached_ = false;
  if (at >= profile.duration() && front.v1 == 0.0) {
    // Rest: the next chain starts on the cycle grid, after the dwells.
    const std::size_t cycles = CyclesToReach(passed_ + profile.duration());
    chainCycle_ += cycles + front.holdCycles;
    sectionDwells_ -= front.dwells;
    if (front.dwells > 0) timing.dwell = static_cast<double>(chainCycle_) * dt - end;
    endTime_ = front.dwells > 0 ? static_cast<double>(chainCycle_) * dt : end;
    PopFront();
    passed_ = 0.0;
    inFront_ = 0.0;
  }
  return SkipResult::Ended;
}

double SmoothPlanner::PlannedTime() const {
  const double dt = settings_.cycleTime;
  if (sections_.empty()) {
    if (holdLeft_ > 0) return static_cast<double>(chainCycle_ + holdLeft_) * dt;
    return endTime_;
  }
  double base = static_cast<double>(chainCycle_ + holdLeft_) * dt;
  double chain = passed_;
  const bool running = sections_.front().fixed;
  if (!running) chain = 0.0;
  double end = base;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    chain += s.Profile().duration();
    end = base + chain;
    if (s.v1 == 0.0 && (i + 1 < sections_.size() || s.holdCycles > 0)) {
      base += static_cast<double>(CyclesToReach(chain) + s.holdCycles) * dt;
      chain = 0.0;
      if (i + 1 == sections_.size()) end = base;
    }
  }
  return end;
}

std::size_t SmoothPlanner::Queued() const {
  const std::size_t moves = moves_.size() - (frontReached_ && !moves_.empty() ? 1 : 0);
  return moves + sectionDwells_ + (holdLeft_ > 0 ? 1 : 0);
}

bool SmoothPlanner::WantsMore() const {
  // A section's end is settled when it starts: look ahead past the running one and every section
  // the next cycle may start, that is past the first one after it longer than a cycle's travel.
  double ahead = queuedLength_;
  std::size_t first = sections_.size();
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    ahead -= s.length;
    if (i > 0 && s.length > s.cap * settings_.cycleTime) {
      first = i + 1;
      break;
    }
  }
  if (!sections_.empty() && sections_.back().stopAfter) return false;
  if (sections_.empty()) return false;
  if (ahead < stopReach_) return true;
  // Short sections each start and end without acceleration, so that a stop through a run of them
  // takes longer than any one's own: the sections ahead must be able to shed the highest cap.
  if (!shedKnown_) {
    shedKnown_ = true;
    double top = 0.0;
    for (const Section& s : sections_) top = std::max(top, s.cap);
    double shed = 0.0;
    shedsEnough_ = false;
    for (std::size_t i = first; i < sections_.size() && !shedsEnough_; ++i) {
      const Section& s = sections_[i];
      shed += LeastShed(s.length, top, s.accel, s.jerk);
      shedsEnough_ = shed >= top || s.stopAfter;
    }
  }
  return !shedsEnough_;
}

}  // namespace korvath
