// The pieces and the speed changes the smooth planner is built from: the clothoid pair meets its
// lines where its reach says, turns by its angle and stays within its apex distance, and carries
// the further axes from rate to rate within its bounds; the speed changes invert and end where
// they say.

#include <korvath/smooth/path/pieces.h>
#include <korvath/smooth/schedule/speed_change.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvath::smooth {
namespace {


// Distance in X, Y from a point to the segment from a to b.
double ToSegment(const AxisPosition& p, std::array<double, 2> a, std::array<double, 2> b) {
  const double abx = b[0] - a[0], aby = b[1] - a[1];
  const double k = std::clamp(((p[0] - a[0]) * abx + (p[1] - a[1]) * aby) / (abx * abx + aby * aby), 0.0, 1.0);
  return std::hypot(p[0] - a[0] - k * abx, p[1] - a[1] - k * aby);
}

TEST(ClothoidPair, MeetsBothLinesAndStaysWithinItsApexDistance) {
  for (double degrees : {1e-6, 0.5, 10.0, 45.0, 90.0, 135.0, 150.0}) {
    const double turn = degrees * kPi / 180.0;
    const ClothoidPair unit = UnitClothoidPair(turn);
    const double size = 3.0;  // every length scales with it
    const double reach = unit.reach * size;
    TurnPiece piece;
    piece.from = AxisPosition{{-reach, 0, 0}};
    piece.to = AxisPosition{{reach * std::cos(turn), reach * std::sin(turn), 0}};
    piece.e1 = {1, 0, 0};
    piece.e2 = {0, 1, 0};
    piece.unit = unit;
    piece.length = size;
    // Walk the pair: both halves meet at the apex, the distance to the corner's lines never
    // exceeds the apex's, and the steps are as long as the arc between them.
    const int steps = 2000;
    AxisPosition previous;
    PositionOn(piece, 0.0, previous);
    EXPECT_EQ(previous, piece.from) << degrees;
    double worst = 0.0;
    for (int k = 1; k <= steps; ++k) {
      AxisPosition p;
      PositionOn(piece, size * k / steps, p);
      const double chord = std::hypot(p[0] - previous[0], p[1] - previous[1]);
      // A chord of a curve whose heading turns by less than 2φ/steps² over the step.
      EXPECT_NEAR(chord, size / steps, size / steps * 1e-4) << degrees << " step " << k;
      worst = std::max(worst, std::min(ToSegment(p, {-2 * reach, 0}, {0, 0}),
                                       ToSegment(p, {0, 0}, {2 * reach * std::cos(turn), 2 * reach * std::sin(turn)})));
      previous = p;
    }
    EXPECT_EQ(previous, piece.to) << degrees;
    // The power series is good to 1e-15 of the size.
    EXPECT_LE(worst, unit.apexG * size * (1 + 1e-9) + 1e-15) << degrees;
    // The apex heading is half the turn: the halves are mirror images about the bisector.
    AxisPosition before, after;
    PositionOn(piece, 0.5 * size - 1e-6, before);
    PositionOn(piece, 0.5 * size + 1e-6, after);
    EXPECT_NEAR(std::atan2(after[1] - before[1], after[0] - before[0]), 0.5 * turn, 1e-7) << degrees;
  }
}

// The further axes through a pair: from and to exactly, leaving and joining their lines with the
// lines' rates and no second derivative, passing the corner's value by what FurtherAxesMiss says,
// with derivatives within the bounds, and bounds that are not loose.
TEST(TurnPiece, FurtherAxesBlendTheirRatesWithinTheirBounds) {
  struct Case {
    const char* name;
    double degrees;
    double inA, inC, outA, outC;  // change per unit of s
  };
  const Case cases[] = {
      {"straight on, A slows", 0, 0.3, 0, 0.1, 0},
      {"straight on, A reverses as C starts", 0, 0.5, 0, -0.5, 2},
      {"corner of 60 degrees, A speeds up", 60, 0.2, 0, 0.6, 0},
      {"corner of 120 degrees, C faster than the path", 120, 0, 7, 0.1, 7.2},
  };
  constexpr std::size_t kA = 3, kC = 5;
  for (const Case& c : cases) {
    const double turn = c.degrees * kPi / 180.0;
    const ClothoidPair unit = UnitClothoidPair(turn);
    const double size = 2.0;
    const double reach = unit.reach * size;
    const AxisPosition corner{{0, 0, 0, 10, 0, -20}};
    TurnPiece piece;
    piece.unit = unit;
    piece.length = size;
    piece.e1 = {1, 0, 0};
    piece.e2 = turn > 0.0 ? Vector3{0, 1, 0} : Vector3{};
    piece.rateIn[kA] = c.inA;
    piece.rateIn[kC] = c.inC;
    piece.rateOut[kA] = c.outA;
    piece.rateOut[kC] = c.outC;
    piece.from = corner;
    piece.to = corner;
    piece.from[0] = -reach;
    piece.to[0] = reach * std::cos(turn);
    piece.to[1] = reach * std::sin(turn);
    for (std::size_t axis : {kA, kC}) {
      piece.from[axis] = corner[axis] - piece.rateIn[axis] * reach;
      piece.to[axis] = corner[axis] + piece.rateOut[axis] * reach;
    }
    const auto at = [&](double s, std::size_t axis) {
      AxisPosition p;
      PositionOn(piece, s, p);
      return p[axis];
    };
    AxisPosition end;
    PositionOn(piece, 0.0, end);
    EXPECT_EQ(end, piece.from) << c.name;
    PositionOn(piece, size, end);
    EXPECT_EQ(end, piece.to) << c.name;
    // With no second derivative at the ends, a step h off an end misses the line's rate by
    // a'''·h²/6, below 1e-7 here.
    const double h = 1e-4;
    for (std::size_t axis : {kA, kC}) {
      EXPECT_NEAR((at(h, axis) - at(0.0, axis)) / h, piece.rateIn[axis], 1e-6) << c.name;
      EXPECT_NEAR((at(size, axis) - at(size - h, axis)) / h, piece.rateOut[axis], 1e-6) << c.name;
    }
    AxisPosition middle;
    PositionOn(piece, 0.5 * size, middle);
    const double miss = FurtherAxesMiss(unit, piece.rateIn, piece.rateOut) * size;
    EXPECT_NEAR(std::hypot(middle[kA] - corner[kA], middle[kC] - corner[kC]), miss, 1e-12) << c.name;
    // Central differences of the vector of A and C: a step of 1e-3 of S keeps their error near 1e-6
    // of the values; the bounds must hold them, and their margin between samples leaves them within
    // 10 % of the peaks.
    const FurtherAxesBounds bounds = BoundsOfFurtherAxes(unit, piece.rateIn, piece.rateOut);
    const double d = 1e-3 * size;
    double peak[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k <= 1000; ++k) {
      const double s = 2 * d + (size - 4 * d) * k / 1000;
      double sum[3] = {0.0, 0.0, 0.0};
      for (std::size_t axis : {kA, kC}) {
        const double m2 = at(s - 2 * d, axis), m1 = at(s - d, axis), z = at(s, axis), p1 = at(s + d, axis),
                     p2 = at(s + 2 * d, axis);
        const double derivative[3] = {(p1 - m1) / (2 * d), (p1 - 2 * z + m1) / (d * d),
                                      (p2 - 2 * p1 + 2 * m1 - m2) / (2 * d * d * d)};
        for (int q = 0; q < 3; ++q) sum[q] += derivative[q] * derivative[q];
      }
      for (int q = 0; q < 3; ++q) peak[q] = std::max(peak[q], std::sqrt(sum[q]));
    }
    const double bound[3] = {bounds.rate, bounds.bend / size, bounds.third / (size * size)};
    for (int q = 0; q < 3; ++q) {
      EXPECT_LE(peak[q], bound[q] * (1 + 1e-4)) << c.name << ", derivative " << q + 1;
      EXPECT_GE(peak[q], 0.9 * bound[q]) << c.name << ", derivative " << q + 1;
    }
  }
}

TEST(ClothoidIntegrals, MatchNumericalQuadrature) {
  // Simpson's rule over 20000 panels is good to 1e-14 here.
  for (double c : {0.1, 2.0, 10.47}) {
    const double rho = 0.5;
    const int n = 20000;
    double f = 0.0, g = 0.0;
    for (int k = 0; k <= n; ++k) {
      const double x = rho * k / n;
      const double w = (k == 0 || k == n) ? 1 : (k % 2 ? 4 : 2);
      f += w * std::cos(0.5 * c * x * x);
      g += w * std::sin(0.5 * c * x * x);
    }
    f *= rho / n / 3;
    g *= rho / n / 3;
    double fs, gs;
    ClothoidIntegrals(c, rho, fs, gs);
    EXPECT_NEAR(fs, f, 1e-13) << c;
    EXPECT_NEAR(gs, g, 1e-13) << c;
  }
}

TEST(SpeedChange, HighestReachInvertsTheDistanceOverDecades) {
  for (double accel : {1.0, 400.0, 1e5})
    for (double jerk : {10.0, 1000.0, 1e7})
      for (double base : {0.0, 0.3, 200.0})
        for (double length : {1e-6, 0.1, 1000.0}) {
          const double w = HighestReach(base, length, accel, jerk);
          EXPECT_GE(w, base);
          // The change fits the length to the billionth the planner keeps back, and one a
          // billionth faster would not: the root is tight, even where the change is below the
          // rounding of the speeds.
          EXPECT_LE(ChangeDistance(base, w, accel, jerk), length * (1 + 1e-9))
              << "A " << accel << " J " << jerk << " base " << base << " length " << length;
          EXPECT_GT(ChangeDistance(base, w * (1 + 1e-9) + 1e-12, accel, jerk), length)
              << "A " << accel << " J " << jerk << " base " << base << " length " << length;
        }
}

TEST(SpeedChange, ProfileEndsAtItsLengthAndSpeeds) {
  struct Case {
    const char* name;
    double length, v0, v1, cap, accel, jerk;
  };
  const Case cases[] = {
      {"rest to rest, reaches the cap", 100, 0, 0, 200, 400, 1000},
      {"rest to rest, short", 0.01, 0, 0, 200, 400, 1000},
      {"slows into the end", 5.1, 100, 10, 200, 1000, 1e6},
      {"speeds up, no room to cruise", 2, 10, 40, 200, 1000, 1e6},
      {"cruises at its start speed", 10, 50, 50, 50, 1000, 1e6},
  };
  for (const Case& c : cases) {
    const SectionProfile p = MakeProfile(c.length, c.v0, c.v1, c.cap, c.accel, c.jerk);
    EXPECT_EQ(p.PositionAt(p.duration()), c.length) << c.name;
    EXPECT_EQ(p.PositionAt(0.0), 0.0) << c.name;
    EXPECT_NEAR(p.SpeedAt(0.0), c.v0, 1e-9 * c.cap) << c.name;
    EXPECT_NEAR(p.SpeedAt(p.duration()), c.v1, 1e-9 * c.cap) << c.name;
    EXPECT_LE(p.cruise, c.cap) << c.name;
    // Position rises monotonically, and its difference quotients stay within the limits.
    const double dt = p.duration() / 997;
    double s0 = 0.0, v0 = c.v0, a0 = 0.0;
    for (int k = 1; k <= 997; ++k) {
      const double s = p.PositionAt(k * dt);
      const double v = (s - s0) / dt;
      EXPECT_GE(s, s0) << c.name;
      EXPECT_LE(v, c.cap * (1 + 1e-9)) << c.name;
      if (k > 1) {
        const double a = (v - v0) / dt;
        EXPECT_LE(std::abs(a), c.accel * 1.001) << c.name << " at " << k;  // 0.1 %: the quotient's rounding
        a0 = a;
      }
      s0 = s;
      v0 = v;
    }
    (void)a0;
  }
}

}  // namespace
}  // namespace korvath::smooth
