#include <korvath/smooth/internal/limits/limits.h>

#include <algorithm>
#include <cmath>

#include <korvath/smooth/internal/schedule/speed_change.h>

namespace korvath::smooth {
namespace {

// A line takes collinear moves, and a section of pairs further pairs, up to this many stopping
// distances.
constexpr double kMergeStops = 8.0;
// Shares of the limits a corner's turn may take at its highest speed: the rest is left to the
// speed changes through it.
constexpr double kTurnAccelShare = 0.92;
constexpr double kTurnJerkShare = 0.9;
// Curves take a larger share of the limits at their cap than a corner does: an arc is run at its
// feed whenever the feed keeps its limits.
constexpr double kCurveAccelShare = 0.98;
constexpr double kCurveJerkShare = 0.95;

// A pair's limits are taken down to 20 bits, so that the pairs of equal corners (an arc given as
// chords) have equal limits whatever the rounding of their angles, and can run as one section.
// The quarter step down first keeps round values (a tenth of a jerk limit) off the steps' edges.
double Coarse(double value) {
  int exponent = 0;
  const double mantissa = std::frexp(value * (1.0 - 0x1p-22), &exponent);
  return std::ldexp(std::floor(std::ldexp(mantissa, 20)), exponent - 20);
}

// A curve's cap `top` and what it leaves for speed changes. As for a corner's pair:
// |a|² = a_t² + (κv²)² and |j| ≤ |s'''| + v³·|P'''| + 3κv|a_t|, with P''' the third derivative by
// arc length (its size is sqrt(κ'² + κ⁴) in a plane).
Limits CurveLimitsAt(double top, double curvature, double third, const MoveLimits& moves) {
  const double accel = moves.accel, jerk = moves.jerk;
  const double normal = top * top * curvature;
  const double left = jerk - top * top * top * third;
  Limits s;
  s.cap = top;
  const double along = accel * std::sqrt(std::max(0.0, 1.0 - (normal / accel) * (normal / accel)));
  s.accel = curvature > 0.0 ? std::min(along, left / (6.0 * curvature * top)) : along;
  // What the coupling 3κv|a_t| leaves of the jerk, at least half of it.
  s.jerk = left - 3.0 * curvature * top * s.accel;
  return s;
}

}  // namespace

MoveLimits LowerOf(const MoveLimits& a, const MoveLimits& b) {
  return {std::min(a.feedrate, b.feedrate), std::min(a.accel, b.accel), std::min(a.jerk, b.jerk)};
}

Limits LineLimits(const MoveLimits& move, double pathLength, double auxLength) {
  const double scale = pathLength > 0.0 && auxLength > pathLength ? pathLength / auxLength : 1.0;
  return {move.feedrate * scale, move.accel * scale, move.jerk * scale};
}

double MergeLimit(const Limits& limits) {
  return kMergeStops * ChangeDistance(0.0, limits.cap, limits.accel, limits.jerk);
}

Limits TurnLimits(const TurnPiece& pair, const MoveLimits& moves) {
  // X, Y, Z: |a|² = a_t² + (κv²)² and |j| ≤ |s'''| + v³·sqrt(κ'² + κ⁴) + 3κv|a_t|. The further axes
  // a(s), with |a'| ≤ R1, |a''| ≤ R2 and |a'''| ≤ R3 over the pair: |ȧ| ≤ R1·v,
  // |ä| ≤ R2·v² + R1·|a_t| and |a⃛| ≤ R3·v³ + 3·R2·v·|a_t| + R1·|s'''|.
  const double feed = moves.feedrate, accel = moves.accel, jerk = moves.jerk;
  const double size = pair.length;
  const double kappa = pair.unit.PeakCurvature(size);
  const double rate = pair.unit.CurvatureRate(size);
  const double turnJerk = std::sqrt(rate * rate + kappa * kappa * kappa * kappa);
  const FurtherAxesBounds further = BoundsOfFurtherAxes(pair.unit, pair.rateIn, pair.rateOut);
  const double r1 = further.rate, r2 = further.bend / size, r3 = further.third / (size * size);
  const double top = std::min({feed, feed / r1, std::sqrt(kTurnAccelShare * accel / kappa),
                               std::cbrt(kTurnJerkShare * jerk / turnJerk), std::sqrt(kTurnAccelShare * accel / r2),
                               std::cbrt(kTurnJerkShare * jerk / r3)});
  const double normal = top * top * kappa;
  const double left = jerk - top * top * top * turnJerk;
  const double furtherLeft = jerk - top * top * top * r3;
  // Lower limits hold the more: taken down to 20 bits, they still hold.
  Limits limits;
  limits.cap = Coarse(top);
  limits.jerk = Coarse(std::min(0.5 * left, 0.5 * furtherLeft / r1));
  limits.accel =
      Coarse(std::min({accel * std::sqrt(std::max(0.0, 1.0 - (normal / accel) * (normal / accel))),
                       left / (6.0 * kappa * top), (accel - top * top * r2) / r1, furtherLeft / (6.0 * r2 * top)}));
  return limits;
}

double CurveTop(double curvature, double third, const MoveLimits& moves) {
  const double feed = moves.feedrate;
  return std::min({feed, curvature > 0.0 ? std::sqrt(kCurveAccelShare * moves.accel / curvature) : feed,
                   third > 0.0 ? std::cbrt(kCurveJerkShare * moves.jerk / third) : feed});
}

Limits CurveLimits(double curvature, double third, const MoveLimits& moves, double run) {
  const double top = CurveTop(curvature, third, moves);
  Limits best = CurveLimitsAt(top, curvature, third, moves);
  if (!(run > 0.0) || !(best.accel > 0.0) || !(best.jerk > 0.0)) return best;
  // A cap at the curve's own limit leaves little for speed changes: of a few lower caps, the one
  // that runs `run` from rest to rest soonest.
  double bestTime = MakeProfile(run, 0.0, 0.0, best.cap, best.accel, best.jerk).duration();
  for (double share : {0.9, 0.8, 0.7, 0.6, 0.5}) {
    const Limits trial = CurveLimitsAt(share * top, curvature, third, moves);
    if (!(trial.accel > 0.0) || !(trial.jerk > 0.0)) continue;
    const double time = MakeProfile(run, 0.0, 0.0, trial.cap, trial.accel, trial.jerk).duration();
    if (!(time < bestTime)) continue;
    bestTime = time;
    best = trial;
  }
  return best;
}

bool NearLimits(const Limits& a, const Limits& b) {
  const auto near = [](double x, double y) { return x <= kJoinedLimits * y && y <= kJoinedLimits * x; };
  return near(a.cap, b.cap) && near(a.accel, b.accel) && near(a.jerk, b.jerk);
}

Limits LowerOf(const Limits& a, const Limits& b) {
  return {std::min(a.cap, b.cap), std::min(a.accel, b.accel), std::min(a.jerk, b.jerk)};
}

}  // namespace korvath::smooth
