#pragma once

// The pieces a smoothed path is made of, parametrised by arc length: straight lines (the further
// axes follow linearly) and the symmetric clothoid pairs that turn from one line onto the next.

#include <korvath/motion/axes.h>

namespace korvath::smooth {

// A corner turned by a symmetric pair of clothoids: curvature rises linearly from 0 to its peak at
// the middle and falls back to 0, so that curvature, and with it the acceleration, stays
// continuous where the pair meets its lines. Computed for a pair of unit length; every length
// scales with it.
struct ClothoidPair {
  double turn = 0.0;   // rad, the heading change φ
  double apexF = 0.0;  // where the first half ends, along the incoming line
  double apexG = 0.0;  // and away from it: the pair's distance from the corner's lines
  double reach = 0.0;  // D: where the pair leaves the incoming line, before the corner point
  double cosine = 1.0;  // cos φ and sin φ, which every position on the second half needs
  double sine = 0.0;

  // Curvature at the middle and its rate of change for a pair of length `length`.
  double PeakCurvature(double length) const { return 2.0 * turn / length; }
  double CurvatureRate(double length) const { return 4.0 * turn / (length * length); }
};

ClothoidPair UnitClothoidPair(double turn);  // turn in (0, 150°]

// F(ρ) = ∫₀^ρ cos(cσ²/2) dσ and G(ρ) = ∫₀^ρ sin(cσ²/2) dσ for cρ²/2 ≤ 1.31.
void ClothoidIntegrals(double c, double rho, double& f, double& g);

// A line from `from` to `to` of X, Y, Z length `length` (of the further axes' when X, Y, Z stand).
struct LinePiece {
  AxisPosition from, to;
  double length = 0.0;
};

// A clothoid pair from `from` (heading `e1`) turning towards `e2` onto the line that leaves at
// `to`; with no turn (e2 zero) a straight line of length S. The further axes change their rate
// per unit of s from `rateIn` to `rateOut` along a quintic in s with no second derivative at the
// ends, so that their position, velocity and acceleration run on from the lines either side.
struct TurnPiece {
  AxisPosition from, to;
  Vector3 e1, e2;
  ClothoidPair unit;
  double length = 0.0;             // S
  AxisValues rateIn{}, rateOut{};  // of the further axes; those of X, Y, Z are unused
};

// Bounds over a pair of unit length of the further axes' vector of derivatives by s: |a'|, |a''|
// and |a'''|; for a pair of length S the second scales by 1/S and the third by 1/S².
struct FurtherAxesBounds {
  double rate = 0.0, bend = 0.0, third = 0.0;
};
FurtherAxesBounds BoundsOfFurtherAxes(const ClothoidPair& unit, const AxisValues& rateIn, const AxisValues& rateOut);
// How far the further axes pass from their value at the corner, at the middle of a pair of unit
// length (their vector's distance; it scales with S).
double FurtherAxesMiss(const ClothoidPair& unit, const AxisValues& rateIn, const AxisValues& rateOut);

// Positions `s` along the piece (0 ≤ s ≤ length); the ends are the pieces' end points exactly.
void PositionOn(const LinePiece& line, double s, AxisPosition& position);
void PositionOn(const TurnPiece& turn, double s, AxisPosition& position);

}  // namespace korvath::smooth
