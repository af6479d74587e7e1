#include <korvath/smooth/internal/path/pieces.h>

#include <algorithm>
#include <cmath>

#include <korvath/motion/internal/cycle_motion.h>

namespace korvath::smooth {
namespace {

// The quintic Hermite basis with no second derivative at either end, as a polynomial in u over
// [0, 1] and its derivatives: H1 weighs the start's slope, H4 the end's, H5 the end's value.
struct Basis {
  double h1, h4, h5;
};

Basis BasisAt(double u, int derivative) {
  const double u2 = u * u, u3 = u2 * u;
  switch (derivative) {
    case 0:
      return {u - 6.0 * u3 + 8.0 * u3 * u - 3.0 * u3 * u2, -4.0 * u3 + 7.0 * u3 * u - 3.0 * u3 * u2,
              10.0 * u3 - 15.0 * u3 * u + 6.0 * u3 * u2};
    case 1:
      return {1.0 - 18.0 * u2 + 32.0 * u3 - 15.0 * u3 * u, -12.0 * u2 + 28.0 * u3 - 15.0 * u3 * u,
              30.0 * u2 - 60.0 * u3 + 30.0 * u3 * u};
    case 2:
      return {-36.0 * u + 96.0 * u2 - 60.0 * u3, -24.0 * u + 84.0 * u2 - 60.0 * u3, 60.0 * u - 180.0 * u2 + 120.0 * u3};
    case 3:
      return {-36.0 + 192.0 * u - 180.0 * u2, -24.0 + 168.0 * u - 180.0 * u2, 60.0 - 360.0 * u + 360.0 * u2};
    default:
      return {192.0 - 360.0 * u, 168.0 - 360.0 * u, -360.0 + 720.0 * u};
  }
}

// |q⁽ᵏ⁾(u)| of the further axes over a pair of unit length, q(u) = a(u) − a(0): the end lies at
// (rateIn + rateOut)·reach from the start, as the lines either side put it.
double FurtherNorm(const ClothoidPair& unit, const AxisValues& rateIn, const AxisValues& rateOut, double u,
                   int derivative) {
  const Basis b = BasisAt(u, derivative);
  double sum = 0.0;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    const double value =
        (rateIn[axis] + rateOut[axis]) * unit.reach * b.h5 + rateIn[axis] * b.h1 + rateOut[axis] * b.h4;
    sum += value * value;
  }
  return std::sqrt(sum);
}

}  // namespace

void ClothoidIntegrals(double c, double rho, double& f, double& g) {
  // Power series in x = cρ²/2 ≤ 1.31: the terms fall below 1e-17 of the sum by the twelfth.
  const double x = 0.5 * c * rho * rho;
  double fSum = 0.0, gSum = 0.0;
  double power = 1.0;  // x^k / k!
  double sign = 1.0;
  for (int k = 0; k < 28; k += 2) {
    fSum += sign * power / (2.0 * k + 1.0);
    power *= x / (k + 1.0);
    gSum += sign * power / (2.0 * k + 3.0);
    power *= x / (k + 2.0);
    sign = -sign;
  }
  f = rho * fSum;
  g = rho * gSum;
}

ClothoidPair UnitClothoidPair(double turn) {
  ClothoidPair pair;
  pair.turn = turn;
  ClothoidIntegrals(4.0 * turn, 0.5, pair.apexF, pair.apexG);
  pair.reach = pair.apexF + pair.apexG * std::tan(0.5 * turn);
  pair.cosine = std::cos(turn);
  pair.sine = std::sin(turn);
  return pair;
}

void PositionOn(const LinePiece& line, double s, AxisPosition& position) {
  if (!(line.length > 0.0)) {
    position = line.to;
    return;
  }
  // Two axes at a time, each lane the arithmetic of its axis: `at` for a pair and for the last.
  const auto place = [&line, &position](auto at) __attribute__((always_inline)) {
    for (std::size_t pair = 0; pair < kAxisPairs; ++pair)
      StorePair(position.value, pair, at(LoadPair(line.from.value, pair), LoadPair(line.to.value, pair)));
    constexpr std::size_t last = kAxisCount - 1;
    position[last] = at(line.from[last], line.to[last]);
  };
  // From the nearer end, so that both ends come out exactly.
  if (s <= 0.5 * line.length) {
    const double k = s / line.length;
    place([k](auto from, auto to) { return from + (to - from) * k; });
  } else {
    const double k = (line.length - s) / line.length;
    place([k](auto from, auto to) { return to - (to - from) * k; });
  }
}

void PositionOn(const TurnPiece& turn, double s, AxisPosition& position) {
  const double scale = turn.length;
  const double c = 4.0 * turn.unit.turn;  // of the unit pair
  position = turn.from;
  double u = 0.0, v = 0.0;  // in the corner's plane, along e1 and e2
  const AxisPosition* origin = &turn.from;
  if (s <= 0.5 * scale) {
    double f, g;
    ClothoidIntegrals(c, s / scale, f, g);
    u = f * scale;
    v = g * scale;
  } else {
    // The second half mirrored from the end: P = P_end − R(φ)·(F(ρ), −G(ρ)).
    double f, g;
    ClothoidIntegrals(c, (scale - s) / scale, f, g);
    const double cosine = turn.unit.cosine, sine = turn.unit.sine;
    u = -(f * cosine + g * sine) * scale;
    v = -(f * sine - g * cosine) * scale;
    origin = &turn.to;
    position = turn.to;
  }
  const double offset[3] = {turn.e1.x * u + turn.e2.x * v, turn.e1.y * u + turn.e2.y * v,
                            turn.e1.z * u + turn.e2.z * v};
  for (std::size_t axis = 0; axis < kPathAxes; ++axis) position[axis] = (*origin)[axis] + offset[axis];
  // The further axes from the nearer end too: a(u) with its slopes S·rate, mirrored as
  // a(1 − w) = to + (from − to)·H5(w) − S·rateOut·H1(w) − S·rateIn·H4(w) for the second half.
  const bool first = s <= 0.5 * scale;
  const Basis b = BasisAt(first ? s / scale : (scale - s) / scale, 0);
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    const double from = turn.from[axis], to = turn.to[axis];
    const double in = turn.rateIn[axis] * scale, out = turn.rateOut[axis] * scale;
    position[axis] =
        first ? from + (to - from) * b.h5 + in * b.h1 + out * b.h4 : to + (from - to) * b.h5 - out * b.h1 - in * b.h4;
  }
}

FurtherAxesBounds BoundsOfFurtherAxes(const ClothoidPair& unit, const AxisValues& rateIn, const AxisValues& rateOut) {
  // Samples, with what the next derivative's bound allows between them: the fourth derivative is
  // linear in u, so its largest size lies at an end.
  constexpr int kSamples = 64;
  constexpr double kHalfStep = 0.5 / kSamples;
  // Further axes that stand on both sides stand all along: every norm below would be +0.
  bool still = std::isfinite(unit.reach);
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) still = still && rateIn[axis] == 0.0 && rateOut[axis] == 0.0;
  if (still) return {};
  double peak[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k <= kSamples; ++k) {
    const double u = static_cast<double>(k) / kSamples;
    for (int d = 1; d <= 3; ++d) peak[d] = std::max(peak[d], FurtherNorm(unit, rateIn, rateOut, u, d));
  }
  const double fourth =
      std::max(FurtherNorm(unit, rateIn, rateOut, 0.0, 4), FurtherNorm(unit, rateIn, rateOut, 1.0, 4));
  FurtherAxesBounds bounds;
  bounds.third = peak[3] + fourth * kHalfStep;
  bounds.bend = peak[2] + bounds.third * kHalfStep;
  bounds.rate = peak[1] + bounds.bend * kHalfStep;
  return bounds;
}

double FurtherAxesMiss(const ClothoidPair& unit, const AxisValues& rateIn, const AxisValues& rateOut) {
  // a(½) − corner = (rateOut − rateIn)·(reach/2 − 5/32), as H1(½) = −H4(½) = 5/32 and H5(½) = ½.
  double sum = 0.0;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    const double d = rateOut[axis] - rateIn[axis];
    sum += d * d;
  }
  return std::sqrt(sum) * std::abs(0.5 * unit.reach - 5.0 / 32.0);
}

}  // namespace korvath::smooth
