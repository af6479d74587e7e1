#include <korvath/planner/geometry/geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvath {
namespace {

struct AngleCase {
  const char* name;
  Vector3 vertex, p1, p2;
  double expected;
};

TEST(AngleAt, CornerCases) {
  const AngleCase cases[] = {
      {"p1 at vertex", {1, 2, 3}, {1, 2, 3}, {5, 0, 0}, 0.0},
      {"p2 at vertex", {1, 2, 3}, {5, 0, 0}, {1, 2, 3}, 0.0},
      {"straight on", {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, kPi},
      {"right angle", {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, kPi / 2},
      {"reversal", {0, 0, 0}, {2, 0, 0}, {5, 0, 0}, 0.0},
      {"square corner at (100, 0)", {100, 0, 0}, {0, 0, 0}, {100, 100, 0}, kPi / 2},
  };
  for (const auto& c : cases) {
    const double angle = AngleAt(c.vertex, c.p1, c.p2);
    EXPECT_DOUBLE_EQ(angle, c.expected) << c.name;
    EXPECT_GE(angle, 0.0) << c.name;
    EXPECT_LE(angle, kPi) << c.name;
    EXPECT_FALSE(std::isnan(angle)) << c.name;
  }
}

TEST(AngleAt, ClampsAtTheEndsExactly) {
  // Collinear points along (1, 3, 7): for about a third of these scales the rounded cosine leaves
  // [-1, 1], which must land on the end values, not on acos(NaN).
  for (int k = 1; k < 200; ++k) {
    const double s = 0.1 * k;
    const Vector3 vertex{s, 3 * s, 7 * s};
    const double a = AngleAt(vertex, vertex * 0.5, vertex * 2.0);
    EXPECT_FALSE(std::isnan(a)) << "k=" << k;
    EXPECT_NEAR(a, kPi, 1e-7) << "k=" << k;  // a cosine one ulp inside -1 gives acos ≈ π − 1.5e-8
    const double b = AngleAt(vertex, vertex * 3.0, vertex * 2.0);
    EXPECT_NEAR(b, 0.0, 1e-7) << "k=" << k;
  }
}

TEST(Length, ZeroRuleAndPlainLength) {
  EXPECT_EQ(Length({0, 0, 0}), 0.0);
  EXPECT_EQ(Length({3, 0, 4}), 5.0);
  EXPECT_EQ(Length({-3, 0, -4}), 5.0);
  // Squares that underflow to an exact 0 give 0, not a division hazard further on.
  EXPECT_EQ(Length({1e-200, 0, 0}), 0.0);
}

TEST(Normalize, ZeroStaysAndLengthsBecomeOne) {
  Vector3 zero{};
  Normalize(zero);
  EXPECT_EQ(zero, (Vector3{0, 0, 0}));

  Vector3 v{3, 0, 4};
  Normalize(v);
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.y, 0.0);
  EXPECT_DOUBLE_EQ(v.z, 0.8);

  Vector3 tiny{1e-200, 0, 0};  // its squares underflow: the length rule calls it zero
  Normalize(tiny);
  EXPECT_EQ(tiny, (Vector3{1e-200, 0, 0}));
}

TEST(AxisDistance, CountsAllNineAxes) {
  AxisPosition a;
  AxisPosition b;
  EXPECT_EQ(AxisDistance(a, b), 0.0);
  b[8] = 2.0;
  EXPECT_EQ(AxisDistance(a, b), 2.0);
  b = {{3, 0, 0, 4, 0, 0, 0, 0, 0}};
  EXPECT_EQ(AxisDistance(a, b), 5.0);
  EXPECT_EQ(AxisDistance(b, a), 5.0);
}

TEST(Conversions, KeepXYZAndZeroTheRest) {
  const AxisPosition p = ToAxisPosition({1, 2, 3});
  EXPECT_EQ(p, (AxisPosition{{1, 2, 3, 0, 0, 0, 0, 0, 0}}));
  const AxisPosition q{{4, 5, 6, 7, 8, 9, 10, 11, 12}};
  EXPECT_EQ(ToVector3(q), (Vector3{4, 5, 6}));

  AxisPosition self = q;
  const AxisPosition& alias = self;
  self = alias;
  EXPECT_EQ(self, q);
}

}  // namespace
}  // namespace korvath
