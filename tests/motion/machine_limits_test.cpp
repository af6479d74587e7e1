#include <korvath/motion/machine_limits.h>

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace korvath {
namespace {

AxisLimits Linear(double velocity, double accel, double jerk, double low = -100, double high = 100) {
  return {true, false, velocity, accel, jerk, low, high};
}

// X and Y fast, Z a quarter of them, A a rotary without ends.
MachineLimits SlowZMill() {
  MachineLimits machine;
  machine.axis[0] = Linear(250, 1000, 1e6);
  machine.axis[1] = Linear(250, 1000, 1e6);
  machine.axis[2] = Linear(100, 250, 2.5e5, -50, 20);
  machine.axis[3] = {true, true, 90, 720, 15000};
  return machine;
}

AxisValues Rates(double x, double y, double z, double a = 0.0, double b = 0.0) { return {x, y, z, a, b, 0, 0, 0, 0}; }

TEST(MachineAxis, NamesFollowThePartProgramsLetters) {
  const char* names[] = {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"};
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    EXPECT_STREQ(MachineAxisName(axis), names[axis]);
    EXPECT_EQ(MachineAxisIndex(names[axis]), axis);
  }
  EXPECT_EQ(MachineAxisName(kAxisCount), nullptr);
  for (const char* other : {"x", "Q", "", "XY", "A "}) EXPECT_EQ(MachineAxisIndex(other), kAxisCount) << other;
}

struct CapCase {
  const char* name;
  AxisValues rates;
  AxisLimitKind kind;
  double expected;
  std::size_t axis;
};

TEST(SlowestAxisCap, BoundsTheMoveByTheAxisThatReachesItsLimitFirst) {
  const double diagonal = std::sqrt(0.5);
  const CapCase cases[] = {
      {"X alone", Rates(1, 0, 0), AxisLimitKind::Velocity, 250, 0},
      {"backwards counts as forwards", Rates(0, -1, 0), AxisLimitKind::Accel, 1000, 1},
      // 45° in X and Y: each axis runs at 1/√2 of the path.
      {"X Y diagonal", Rates(diagonal, diagonal, 0), AxisLimitKind::Velocity, 250 / diagonal, 0},
      // 45° in X and Z: Z binds, at its own limit over its share.
      {"X Z diagonal, Z binds", Rates(diagonal, 0, diagonal), AxisLimitKind::Accel, 250 / diagonal, 2},
      {"a steep plunge", Rates(0.1, 0, -std::sqrt(0.99)), AxisLimitKind::Jerk, 2.5e5 / std::sqrt(0.99), 2},
      // A rotary move alone: the path is in degrees.
      {"A alone", Rates(0, 0, 0, 1), AxisLimitKind::Velocity, 90, 3},
      // 10 mm of X with 90° of A: the path is the 10 mm, A turns 9° a mm.
      {"A turns with X", Rates(1, 0, 0, 9), AxisLimitKind::Accel, 80, 3},
      // B is absent: it bounds nothing.
      {"an absent axis", Rates(0, 0, 0, 0, 1), AxisLimitKind::Velocity, kNoLimit, kAxisCount},
      {"no motion", Rates(0, 0, 0), AxisLimitKind::Jerk, kNoLimit, kAxisCount},
  };
  const MachineLimits machine = SlowZMill();
  for (const CapCase& c : cases) {
    const AxisCap cap = SlowestAxisCap(machine, c.rates, c.kind);
    // One rounding of the quotient, and perhaps the step below it.
    if (std::isinf(c.expected))
      EXPECT_EQ(cap.value, c.expected) << c.name;
    else
      EXPECT_NEAR(cap.value, c.expected, 4e-16 * c.expected) << c.name;
    EXPECT_EQ(cap.axis, c.axis) << c.name;
  }
}

// Random machines, random directions over all nine axes (some axes still, some absent): at the cap
// no present axis exceeds its own limit, not even by a rounding, and the binding axis meets its
// limit within two roundings (the quotient's and the product's).
TEST(SlowestAxisCap, KeepsEveryAxisWithinItsLimitAndMeetsTheBindingOne) {
  std::mt19937 random(32);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto logUniform = [&](double low, double high) { return low * std::pow(high / low, unit(random)); };
  const AxisLimitKind kinds[] = {AxisLimitKind::Velocity, AxisLimitKind::Accel, AxisLimitKind::Jerk};
  for (int i = 0; i < 2000; ++i) {
    MachineLimits machine;
    AxisValues rates{};
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      machine.axis[axis] = {unit(random) < 0.8, axis >= 3, logUniform(1, 1e3), logUniform(10, 1e4), logUniform(1e3, 1e7)};
      rates[axis] = unit(random) < 0.3 ? 0.0 : logUniform(1e-6, 10) * (unit(random) < 0.5 ? -1 : 1);
    }
    for (const AxisLimitKind kind : kinds) {
      const AxisCap cap = SlowestAxisCap(machine, rates, kind);
      bool anyMoves = false;
      for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
        if (!machine.axis[axis].present || rates[axis] == 0.0) continue;
        anyMoves = true;
        EXPECT_LE(cap.value * std::fabs(rates[axis]), LimitOf(machine.axis[axis], kind)) << "case " << i << " axis " << axis;
      }
      if (!anyMoves) {
        EXPECT_EQ(cap.axis, kAxisCount) << "case " << i;
        continue;
      }
      ASSERT_LT(cap.axis, kAxisCount) << "case " << i;
      const double limit = LimitOf(machine.axis[cap.axis], kind);
      EXPECT_GE(cap.value * std::fabs(rates[cap.axis]), limit * (1.0 - 0x1p-51)) << "case " << i;
    }
  }
}

TEST(CapByAxes, LowersOnlyWhatAnAxisBounds) {
  const MachineLimits machine = SlowZMill();
  const double diagonal = std::sqrt(0.5);
  // A 45° plunge in X and Z: Z allows 141 mm/s, 354 mm/s² and 3.5e5 mm/s³ of path.
  const MotionLimits capped = CapByAxes({120, 1000, 1e4}, machine, Rates(diagonal, 0, -diagonal));
  EXPECT_EQ(capped.feedrate, 120);  // below Z's cap already
  EXPECT_NEAR(capped.accel, 250 / diagonal, 1e-12);
  EXPECT_EQ(capped.jerk, 1e4);
  // Nothing moves on a present axis: the path keeps its own.
  const MotionLimits kept = CapByAxes({200, 1000, 1e4}, machine, Rates(0, 0, 0, 0, 5));
  EXPECT_EQ(kept.feedrate, 200);
  EXPECT_EQ(kept.accel, 1000);
  EXPECT_EQ(kept.jerk, 1e4);
}

struct TravelCase {
  const char* name;
  AxisPosition position;
  TravelCheck check;
  std::size_t axis;
  const char* text;
};

TEST(CheckTravel, NamesTheAxisAndTheEndItPasses) {
  const TravelCase cases[] = {
      {"the origin", {}, TravelCheck::Within, 0, ""},
      {"both ends of Z", {{100, -100, -50, 0}}, TravelCheck::Within, 0, ""},
      {"Z below", {{0, 0, -50.5}}, TravelCheck::BelowMin, 2, "Z -50.5 is below its travel's lower end -50"},
      {"X above", {{100.25, 0, 0}}, TravelCheck::AboveMax, 0, "X 100.25 is above its travel's upper end 100"},
      {"the first axis at fault", {{0, 101, 21}}, TravelCheck::AboveMax, 1, "Y 101 is above its travel's upper end 100"},
      {"A turns without ends", {{0, 0, 0, -1e6}}, TravelCheck::Within, 0, ""},
      {"B is absent", {{0, 0, 0, 0, 15}}, TravelCheck::AbsentAxis, 4, "B 15: the machine has no B axis"},
      {"W is absent", {{0, 0, 0, 0, 0, 0, 0, 0, -2}}, TravelCheck::AbsentAxis, 8, "W -2: the machine has no W axis"},
  };
  const MachineLimits machine = SlowZMill();
  for (const TravelCase& c : cases) {
    const TravelVerdict verdict = CheckTravel(machine, c.position);
    EXPECT_EQ(verdict.check, c.check) << c.name;
    EXPECT_EQ(verdict.ok(), c.check == TravelCheck::Within) << c.name;
    if (!verdict.ok()) {
      EXPECT_EQ(verdict.axis, c.axis) << c.name;
    }
    EXPECT_EQ(DescribeTravel(verdict), c.text) << c.name;
  }
}

}  // namespace
}  // namespace korvath
