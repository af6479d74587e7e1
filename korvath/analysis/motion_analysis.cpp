/*
 * Condenses a stream of move records and motion samples into peaks, limit checks, tables of the
 * worst rows and running totals. A move record closes the move before it, which yields that move's
 * row and its corner, and then opens its own; the samples that follow are measured against the
 * open move's limits. Each checked quantity has its own stretch, which may run across moves and is
 * counted as a violation once a sample is back within the limit or the stream ends. Finish has to
 * come last, as it closes what is still open and sorts the tables.
 */
#include <korvath/analysis/motion_report.h>

#include <algorithm>
#include <cmath>

namespace korvath {
namespace {


// The range is half-open, so last itself is not read: the values 3, 4 and 0 over 0 to 3 give
// sqrt(9 + 16) = 5.
double NormOf(const AxisValues& values, std::size_t first, std::size_t last) {
  double sum = 0.0;
  for (std::size_t i = first; i < last; ++i) sum += values[i] * values[i];
  return std::sqrt(sum);
}

std::size_t IndexOf(Quantity q) { return static_cast<std::size_t>(q); }

SamplePlace PlaceOf(const MotionSample& sample) {
  return {sample.time, sample.move, sample.sourceLine, sample.position};
}

void Raise(Peak& peak, double value, const MotionSample& sample) {
  // The strict comparison leaves the place untouched when a later sample only equals the peak.
  if (value > peak.value) peak = {value, PlaceOf(sample)};
}

// Heap orders: the row on top is the least bad, so that a worse one replaces it when the table is full.
bool WorseViolation(const Violation& a, const Violation& b) {
  if (a.share() != b.share()) return a.share() > b.share();
  return a.start < b.start;
}

bool WorseCorner(const CornerRow& a, const CornerRow& b) {
  if (a.deviation != b.deviation) return a.deviation > b.deviation;
  if (a.speed != b.speed) return a.speed < b.speed;
  return a.time < b.time;
}

bool WorseMove(const MoveRow& a, const MoveRow& b) {
  if (a.duration != b.duration) return a.duration > b.duration;
  return a.start < b.start;
}

// With the "worse" order as its less-than, the standard heap holds the least bad row at the front.
// With two rows kept, of durations 5 and 3, a row of 4 beats the front 3, is pushed, and the pop
// then drops the 3. A row that merely ties with the front is turned away.
template <class Row, class Worse>
void KeepWorst(std::vector<Row>& rows, std::size_t kept, const Row& row, Worse worse) {
  if (kept == 0) return;
  if (rows.size() == kept && !worse(row, rows.front())) return;
  // For a moment the table holds kept + 1 rows, which is why the constructor reserves one more
  // than it keeps.
  rows.push_back(row);
  std::push_heap(rows.begin(), rows.end(), worse);
  if (rows.size() > kept) {
    std::pop_heap(rows.begin(), rows.end(), worse);
    rows.pop_back();
  }
}

Vector3 Unit(const Vector3& v) {
  const double length = Length(v);
  // A zero vector is handed back as it is, which avoids a division by zero; TurnBetween then
  // reports no turn for it.
  return length > 0.0 ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}

double TurnBetween(const Vector3& in, const Vector3& out) {
  if (Length(in) == 0.0 || Length(out) == 0.0) return 0.0;
  // For unit vectors the dot product is the cosine of the turn. Rounding can push it slightly past
  // 1, where acos would return NaN, hence the clamp.
  return std::acos(std::clamp(Dot(in, out), -1.0, 1.0));
}

}  // namespace

LimitKind LimitOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::PathSpeed:
    case Quantity::AuxSpeed:
      return LimitKind::Feedrate;
    case Quantity::PathAccel:
    case Quantity::AuxAccel:
      return LimitKind::Accel;
    case Quantity::PathJerk:
    case Quantity::AuxJerk:
      break;
  }
  return LimitKind::Jerk;
}

const char* QuantityName(Quantity quantity) {
  // The order must follow the enumerators of Quantity, because the value itself is the index.
  static constexpr const char* kNames[kQuantityCount] = {
      "path speed",          "path acceleration",          "path jerk",
      "further axes' speed", "further axes' acceleration", "further axes' jerk"};
  return kNames[IndexOf(quantity)];
}

const char* QuantityUnit(Quantity quantity) {
  switch (LimitOf(quantity)) {
    case LimitKind::Feedrate:
      return "units/s";
    case LimitKind::Accel:
      return "units/s^2";
    case LimitKind::Jerk:
      break;
  }
  return "units/s^3";
}

SampleJerk JerkOf(const MotionSample& previous, const MotionSample& sample, double cycleTime) {
  SampleJerk jerk;
  // An acceleration that goes from 100 to 110 within a cycle of 0.01 s gives a jerk of 1000. The
  // cycle time must not be zero.
  for (std::size_t i = 0; i < kAxisCount; ++i) jerk.axis[i] = (sample.accel[i] - previous.accel[i]) / cycleTime;
  jerk.path = (sample.pathAccel - previous.pathAccel) / cycleTime;
  return jerk;
}

MotionAnalysis::MotionAnalysis(const ReportSettings& settings) {
  report_.settings = settings;
  // A default LimitPeak is labelled PathSpeed, so each entry needs its own quantity before the
  // report prints it.
  for (std::size_t q = 0; q < kQuantityCount; ++q) report_.limits[q].quantity = static_cast<Quantity>(q);
  // The tables grow to their bound once, here, so that keeping a row never allocates.
  report_.violations.reserve(settings.rowsKept + 1);
  report_.corners.reserve(settings.rowsKept + 1);
  report_.moves.reserve(settings.rowsKept + 1);
}

// A limit from the settings wins over the one queued with the move. The fallback reads
// move_.record, so a record has to be in place before a sample is checked.
double MotionAnalysis::Limit(LimitKind kind) const {
  const ReportSettings& s = report_.settings;
  const MovePlan& m = move_.record;
  switch (kind) {
    case LimitKind::Feedrate:
      return s.feedrate ? *s.feedrate : m.request.feedrate;
    case LimitKind::Accel:
      return s.accel ? *s.accel : m.request.accel;
    case LimitKind::Jerk:
      break;
  }
  return s.jerk ? *s.jerk : m.request.jerk;
}

void MotionAnalysis::operator()(const MovePlan& move) {
  // The old move goes first: CloseMove needs its record and row, which OpenMove overwrites.
  if (move_.open) CloseMove(&move);
  // A jump in the serials means that moves were left out: if 3 is expected and 5 arrives, moves 3
  // and 4 are counted. The comparison also keeps the unsigned difference from wrapping.
  if (move.move > nextSerial_) report_.totals.movesWithoutSample += move.move - nextSerial_;
  nextSerial_ = move.move + 1;
  OpenMove(move);
}

void MotionAnalysis::OpenMove(const MovePlan& move) {
  move_.open = true;
  move_.record = move;
  // Dwell and peak speed are built up sample by sample, so they must start from zero for each
  // move.
  move_.row = {};
  move_.row.move = move.move;
  move_.row.sourceLine = move.request.sourceLine;
  move_.row.start = move.startTime;
  move_.row.length = move.length;
  move_.row.auxLength = move.auxLength;
  move_.row.feedrate = move.request.feedrate;
  move_.row.synchronised = move.synchronised;
  ++report_.totals.moves;
}

// A move is closed by the record of the move after it, or by Finish (no next move: the last one
// has no corner at its end). It ends where the next one starts, unless a dwell holds its target or
// moves too short to produce a sample lie between: then where its plan ends.
void MotionAnalysis::CloseMove(const MovePlan* next) {
  const MovePlan& m = move_.record;
  const bool adjacent = next && next->move == m.move + 1;
  MoveRow& row = move_.row;
  // Nothing is queued behind a move that a dwell follows, so its planned end is final; the dwell
  // lasts from there to the next start, which lies on the cycle grid.
  row.end = adjacent && row.dwell == 0.0 ? next->startTime : m.startTime + m.duration;
  // The samples counted the dwell in whole cycles; here it becomes the exact gap. With a planned
  // end at 1.5 s, 0.30 s counted and the next start at 1.82 s, the row gets 0.32 s and the total,
  // which already holds the 0.30, gets the missing 0.02.
  if (adjacent && row.dwell > 0.0) {
    report_.totals.dwellTime += next->startTime - row.end - row.dwell;
    row.dwell = next->startTime - row.end;
  }
  row.duration = row.end - row.start;
  KeepWorst(report_.moves, report_.settings.rowsKept, row, WorseMove);
  // Overwritten at each close, so the last move closed decides the total.
  report_.totals.totalTime = row.end + row.dwell;
  move_.open = false;
  // AddCorner reads the end time set above. After a gap in the serials it gets no next move,
  // because the direction of a later move says nothing about the turn at this corner.
  if (next) AddCorner(adjacent ? next : nullptr);
}

void MotionAnalysis::AddCorner(const MovePlan* next) {
  const MovePlan& m = move_.record;
  CornerRow corner;
  corner.move = m.move;
  corner.sourceLine = m.request.sourceLine;
  corner.time = move_.row.end;
  corner.point = ToVector3(m.request.target);
  // A move whose path runs on into the next one has a corner row too, at its end speed.
  const MoveCorner at = m.corner.value_or(MoveCorner{.kind = CornerKind::Stop, .speed = m.endSpeed});
  corner.blended = at.rounded();
  corner.speed = corner.blended ? at.speed : m.endSpeed;
  // Without a blend the limit equals the speed, so only a blended corner can count as lowered.
  corner.speedLimit = corner.blended ? at.speedLimit : corner.speed;
  corner.lowered = corner.speed < corner.speedLimit;
  corner.exactStop = !corner.blended && m.endSpeed == 0.0;
  if (corner.blended)
    corner.turn = TurnBetween(Unit(at.approach), Unit(at.departure));
  else if (next)
    corner.turn = TurnBetween(m.endDirection, next->direction);
  corner.blendLength = corner.blended ? at.reach : 0.0;
  corner.deviation = corner.blended ? at.deviation : 0.0;

  ReportTotals& totals = report_.totals;
  ++totals.corners;
  totals.blendedCorners += corner.blended ? 1 : 0;
  totals.loweredCorners += corner.lowered ? 1 : 0;
  totals.exactStops += corner.exactStop ? 1 : 0;
  KeepWorst(report_.corners, report_.settings.rowsKept, corner, WorseCorner);
}

MovePart MotionAnalysis::PartOf(const MotionSample& sample) const {
  const MovePlan& m = move_.record;
  if (m.length == 0.0) return MovePart::AuxOnly;
  const double clock = sample.time - m.startTime;
  // With an entry time of 0.1 s and a line time of 0.4 s, a sample 0.05 s or 0.6 s into the move
  // lies on a blend, while one at exactly 0.1 s or 0.3 s belongs to the line.
  if (clock < m.entryTime || clock > m.entryTime + m.lineTime) return MovePart::CornerBlend;
  return MovePart::Line;
}

void MotionAnalysis::operator()(const MotionSample& sample) {
  // The limits, the row and PartOf all depend on the open record, so it must match the sample
  // before anything is measured.
  if (!move_.open || sample.move != move_.record.move) StartUnrecordedMove(sample);
  const double dt = report_.settings.cycleTime;
  const SampleJerk jerk = JerkOf(previous_, sample, dt);
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    AxisPeaks& axis = report_.axes[i];
    Raise(axis.velocity, std::abs(sample.velocity[i]), sample);
    Raise(axis.accel, std::abs(sample.accel[i]), sample);
    Raise(axis.jerk, std::abs(jerk.axis[i]), sample);
  }
  const double pathSpeed = NormOf(sample.velocity, 0, kPathAxes);
  const double auxSpeed = NormOf(sample.velocity, kPathAxes, kAxisCount);
  const double values[kQuantityCount] = {pathSpeed,
                                         NormOf(sample.accel, 0, kPathAxes),
                                         NormOf(jerk.axis, 0, kPathAxes),
                                         auxSpeed,
                                         NormOf(sample.accel, kPathAxes, kAxisCount),
                                         NormOf(jerk.axis, kPathAxes, kAxisCount)};
  for (std::size_t q = 0; q < kQuantityCount; ++q) Check(static_cast<Quantity>(q), values[q], sample);

  MoveRow& row = move_.row;
  if (sample.dwell) {
    row.dwell += dt;
    report_.totals.dwellTime += dt;
  }
  // A move without path length would show a peak of zero, so its further axes supply the speed
  // instead.
  row.peakSpeed = std::max(row.peakSpeed, move_.record.length == 0.0 ? auxSpeed : pathSpeed);
  ReportTotals& totals = report_.totals;
  // Both speeds must be low: at a feedrate of 50, a sample counts as slow when the faster of the
  // two is below 5.
  if (std::max(pathSpeed, auxSpeed) < kSlowSpeedShare * Limit(LimitKind::Feedrate)) totals.slowTime += dt;
  ++totals.samples;
  totals.steppedTime = sample.time;
  // Stored last, since JerkOf above still needs the sample before. It carries over from move to
  // move, so a jump in acceleration at a boundary shows up as jerk.
  previous_ = sample;
}

// Samples whose move record never came (the sink was handed samples only) still count, under a
// record that knows the move's serial and start, and the limits the settings give.
void MotionAnalysis::StartUnrecordedMove(const MotionSample& sample) {
  MovePlan guess;
  guess.move = sample.move;
  guess.request.sourceLine = sample.sourceLine;
  guess.startTime = sample.time - report_.settings.cycleTime;
  guess.length = 1.0;  // counted as a path move
  // Practically endless, so that PartOf never finds a sample past the end of the line.
  guess.lineTime = 1e300;
  (*this)(guess);
}

void MotionAnalysis::Check(Quantity q, double value, const MotionSample& sample) {
  LimitPeak& peak = report_.limits[IndexOf(q)];
  const double limit = Limit(LimitOf(q));
  // The largest value and the largest share are tracked apart. After 90 against a limit of 100, a
  // value of 50 against 50 leaves the peak at 90 but becomes the worst, with a share of 1.
  if (value > peak.peak.value) {
    peak.peak = {value, PlaceOf(sample)};
    peak.limitAtPeak = limit;
  }
  // Written as a negation so that a NaN limit leaves here too; without a positive limit there is
  // no share to compare.
  if (!(limit > 0.0)) return;
  const double share = value / limit;
  if (share > peak.share() || peak.limitAtWorst == 0.0) {
    if (value > 0.0) {
      peak.worst = {value, PlaceOf(sample)};
      peak.limitAtWorst = limit;
    }
  }

  OpenStretch& stretch = stretches_[IndexOf(q)];
  // With a limit of 100, a value of 100.05 is still tolerated and ends an open stretch, while
  // 100.2 opens or extends one.
  if (!(share > 1.0 + kLimitTolerance)) {
    if (stretch.open) CloseStretch(q);
    return;
  }
  Violation& v = stretch.violation;
  if (!stretch.open) {
    stretch.open = true;
    // The reset puts the limit back to zero, so share() returns 0 and the first sample of the
    // stretch is taken as its worst below.
    v = {};
    v.quantity = q;
    v.start = sample.time;
  }
  v.end = sample.time;
  ++v.samples;
  // Limit, part and cause are replaced together with the worst value, so they describe that one
  // sample even when the stretch spans several moves.
  if (share > v.share()) {
    v.worst = {value, PlaceOf(sample)};
    v.limit = limit;
    v.part = PartOf(sample);
    v.cause = q == Quantity::PathSpeed && move_.record.synchronised ? ExcessCause::Synchronisation
                                                                      : ExcessCause::Exceeded;
  }
}

void MotionAnalysis::CloseStretch(Quantity q) {
  OpenStretch& stretch = stretches_[IndexOf(q)];
  stretch.open = false;
  // The totals count every closed stretch, including those KeepWorst turns away or later drops.
  ++report_.totals.violations;
  ++report_.totals.violationsOf[IndexOf(q)];
  KeepWorst(report_.violations, report_.settings.rowsKept, stretch.violation, WorseViolation);
}

MotionReport MotionAnalysis::Finish() {
  if (move_.open) CloseMove(nullptr);
  // A stretch that lasts until the final sample has had no later sample to close it.
  for (std::size_t q = 0; q < kQuantityCount; ++q)
    if (stretches_[q].open) CloseStretch(static_cast<Quantity>(q));
  // The heap only guarantees its front row, so a full sort is needed to put the worst rows first.
  std::sort(report_.violations.begin(), report_.violations.end(), WorseViolation);
  std::sort(report_.corners.begin(), report_.corners.end(), WorseCorner);
  std::sort(report_.moves.begin(), report_.moves.end(), WorseMove);
  return std::move(report_);
}

}  // namespace korvath
