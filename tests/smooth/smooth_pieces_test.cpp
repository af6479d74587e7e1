// The pieces and the speed changes the smooth planner is built from: the clothoid pair meets its
// lines where its reach says, turns by its angle and stays within its apex distance; the speed
// changes invert and end where they say.

#include <korvath/smooth/path/pieces.h>
#include <korvath/smooth/schedule/speed_change.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvath::smooth {
namespace {

constexpr double kPi = 3.14159265358979323846;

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
