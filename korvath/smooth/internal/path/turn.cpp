#include <algorithm>
#include <cmath>

#include <korvath/smooth/internal/path/path.h>

namespace korvath::smooth {
namespace {

// Corners keep this share of the tolerance, for the rounding of the pieces.
constexpr double kToleranceShare = 0.999;

// The pair of length `size` at the corner where `in` ends, from heading `t1` towards `t2`; the
// further axes leave and join their lines where X, Y, Z do.
TurnPiece PairAt(const Section& in, const Section& line, const ClothoidPair& unit, double size) {
  const double reach = size * unit.reach;
  const Vector3 t1 = in.direction, t2 = line.direction;
  Vector3 e2;
  if (unit.turn > 0.0) {
    e2 = t2 - t1 * Dot(t1, t2);
    e2 = e2 * (1.0 / Length(e2));
  }
  const AxisPosition corner = in.line.to;
  TurnPiece piece;
  piece.from = corner;
  piece.to = corner;
  for (std::size_t axis = 0; axis < kPathAxes; ++axis) {
    const double a[3] = {t1.x, t1.y, t1.z}, b[3] = {t2.x, t2.y, t2.z};
    piece.from[axis] = corner[axis] - a[axis] * reach;
    piece.to[axis] = corner[axis] + b[axis] * reach;
  }
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    piece.from[axis] = corner[axis] - in.rate[axis] * reach;
    piece.to[axis] = corner[axis] + line.rate[axis] * reach;
    piece.rateIn[axis] = in.rate[axis];
    piece.rateOut[axis] = line.rate[axis];
  }
  piece.e1 = t1;
  piece.e2 = e2;
  piece.unit = unit;
  piece.length = size;
  return piece;
}

// The section of the pair, at the lower limits of the moves either side. False where it cannot run.
bool PairSection(const TurnPiece& piece, const Section& in, const MoveRequest& request, Section& pair) {
  const MoveLimits moves = LowerOf(MoveLimitsOf(in), MoveLimitsOf(request));
  const Limits limits = TurnLimits(piece, moves);
  pair.turn = true;
  pair.pieces.push_back({true, piece, {}, 0.0});
  pair.length = piece.length;
  pair.cap = limits.cap;
  pair.jerk = limits.jerk;
  pair.accel = limits.accel;
  if (!(pair.accel > 0.0) || !(pair.jerk > 0.0)) return false;
  JoinAt(pair, in);
  pair.mergeLimit = MergeLimit(limits);
  pair.feedrate = moves.feedrate;
  return true;
}

}  // namespace

bool PlanTurn(const Section& in, const Section& line, const MoveRequest& request, double tolerance, TurnCut& cut) {
  // Straight on, the pair is a line of its length along which only the further axes' rate changes.
  const double angle = TurnBetween(in.direction, line.direction);
  const ClothoidPair unit = UnitClothoidPair(angle > kCollinear ? angle : 0.0);
  const double available = std::min(in.programmed, line.length) * 0.5;
  // The corner ends the move before it, whose own tolerance (a program's G64 P) holds for it, for
  // X, Y, Z and, in their own units, for the further axes at the corner.
  const double miss = FurtherAxesMiss(unit, in.rate, line.rate);
  const double size =
      std::min({tolerance * kToleranceShare / unit.apexG, tolerance * kToleranceShare / miss, available / unit.reach});
  const double reach = size * unit.reach;
  if (!(size > 0.0) || !std::isfinite(size)) return false;
  const TurnPiece piece = PairAt(in, line, unit, size);
  Section& pair = cut.after[0];
  if (!PairSection(piece, in, request, pair)) return false;

  // The incoming line ends where the pair leaves it.
  cut.in = {piece.from, in.length - reach, in.line.length - reach};
  cut.takes = 0;
  if (cut.in.length <= 1e-12 * in.programmed) {
    // Both corners took half: what is left is rounding, and the line is never sampled.
    cut.taken[cut.takes++] = cut.in.length;
    cut.in.length = 0.0;
    cut.in.lineLength = 0.0;
  }
  cut.taken[cut.takes++] = reach;
  Section& out = cut.after[1];
  out = line;
  out.line.from = piece.to;
  out.line.length = line.length - reach;
  out.length = line.length - reach;
  JoinAt(out, pair);
  cut.reach = reach;
  cut.half = 0.5 * size;
  return true;
}

}  // namespace korvath::smooth
