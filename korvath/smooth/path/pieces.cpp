#include <korvath/smooth/path/pieces.h>

#include <cmath>

namespace korvath::smooth {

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
  return pair;
}

void PositionOn(const LinePiece& line, double s, AxisPosition& position) {
  if (!(line.length > 0.0)) {
    position = line.to;
    return;
  }
  // From the nearer end, so that both ends come out exactly.
  if (s <= 0.5 * line.length) {
    const double k = s / line.length;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      position[axis] = line.from[axis] + (line.to[axis] - line.from[axis]) * k;
  } else {
    const double k = (line.length - s) / line.length;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      position[axis] = line.to[axis] - (line.to[axis] - line.from[axis]) * k;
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
    const double cosine = std::cos(turn.unit.turn), sine = std::sin(turn.unit.turn);
    u = -(f * cosine + g * sine) * scale;
    v = -(f * sine - g * cosine) * scale;
    origin = &turn.to;
    position = turn.to;
  }
  const double offset[3] = {turn.e1.x * u + turn.e2.x * v, turn.e1.y * u + turn.e2.y * v,
                            turn.e1.z * u + turn.e2.z * v};
  for (std::size_t axis = 0; axis < kPathAxes; ++axis) position[axis] = (*origin)[axis] + offset[axis];
}

}  // namespace korvath::smooth
