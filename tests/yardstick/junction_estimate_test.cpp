#include "tools/yardstick/junction_estimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <korvath/program/gcode/gcode_arc.h>
#include <korvath/program/gcode/gcode_reader.h>

namespace korvath {
namespace {

constexpr double kSqrtHalf = std::numbers::sqrt2 / 2.0;

AxisValues Direction(double x, double y, double z = 0.0) {
  const double length = std::hypot(x, y, z);
  return {x / length, y / length, z / length, 0, 0, 0, 0, 0, 0};
}

// Steps a speed forward in small time steps, as fast as the limits and the braking to `v1` before
// the end allow: an integration that knows nothing of the closed form.
double SteppedTime(double length, double v0, double v1, double vmax, double accel) {
  constexpr double kStep = 1e-6;
  double travelled = 0.0, v = v0, t = 0.0;
  // Millions of steps a case, in test code built without optimisation (and instrumented in the
  // sanitizer suite): plain comparisons, where std::min and std::max would each be a call.
  while (travelled < length) {
    // The speed that still brakes to v1 by the end, from where this step ends.
    const double left = length - travelled - v * kStep;
    const double braking = std::sqrt(v1 * v1 + 2.0 * accel * (left > 0.0 ? left : 0.0));
    const double accelerated = v + accel * kStep;
    double next = vmax < accelerated ? vmax : accelerated;
    if (braking < next) next = braking;
    travelled += (v + next) / 2.0 * kStep;
    v = next;
    t += kStep;
  }
  return t;
}

YardstickTimes EstimateGcode(const std::string& text, const YardstickSettings& settings) {
  std::istringstream in(text);
  GcodeOptions options;
  options.rapid = settings.feedrate;
  GcodeReader reader(in, "test.ngc", options);
  JunctionEstimate estimate(settings);
  ProgramMotion motion;
  while (reader.ReadMotion(motion)) estimate.Add(motion);
  EXPECT_EQ(reader.Error(), "");
  return estimate.Finish();
}

struct TrapezoidCase {
  const char* name;
  double length, v0, v1, vmax, accel, expected;
};

TEST(TrapezoidTime, HandComputedProfiles) {
  const TrapezoidCase cases[] = {
      // 12.5 mm to reach 100 mm/s at 400 mm/s², 75 mm at 100 mm/s, 12.5 mm to stop.
      {"cruise", 100, 0, 0, 100, 400, 0.25 + 0.75 + 0.25},
      // 50 mm to reach 200 mm/s and 50 to stop: the feedrate is touched, never held.
      {"triangle at the feedrate", 100, 0, 0, 200, 400, 1.0},
      // Peak sqrt(400·10) = 63.2 mm/s, below the feedrate.
      {"triangle below the feedrate", 10, 0, 0, 200, 400, 2.0 * std::sqrt(4000.0) / 400.0},
      {"at the feedrate throughout", 10, 50, 50, 50, 400, 0.2},
      // Braking from 100 to 0 over exactly its 12.5 mm.
      {"braking only", 12.5, 100, 0, 100, 400, 0.25},
  };
  for (const TrapezoidCase& c : cases)
    EXPECT_NEAR(TrapezoidTime(c.length, c.v0, c.v1, c.vmax, c.accel), c.expected, 1e-12) << c.name;
}

TEST(TrapezoidTime, AgreesWithAStepwiseIntegration) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    const double accel = 100.0 + 900.0 * unit(random);
    const double vmax = 10.0 + 190.0 * unit(random);
    const double length = 0.1 + 50.0 * unit(random);
    double v0 = vmax * unit(random), v1 = vmax * unit(random);
    // Keep the ends reachable from each other, as the passes do.
    v1 = std::min(v1, std::sqrt(v0 * v0 + 2.0 * accel * length));
    v0 = std::min(v0, std::sqrt(v1 * v1 + 2.0 * accel * length));
    const double t = TrapezoidTime(length, v0, v1, vmax, accel);
    // Within two of the integration's 1 µs steps.
    EXPECT_NEAR(t, SteppedTime(length, v0, v1, vmax, accel), 2e-6) << "case " << i;
    EXPECT_GE(t, length / vmax - 1e-12) << "case " << i;
  }
}

struct JunctionCase {
  const char* name;
  AxisValues in, out;
  double expected;
};

TEST(JunctionSpeed, FollowsTheDeviationRule) {
  constexpr double kAccel = 400.0, kDeviation = 0.01;
  const auto rule = [](double sinHalf) { return std::sqrt(kAccel * kDeviation * sinHalf / (1.0 - sinHalf)); };
  const JunctionCase cases[] = {
      {"reversal", Direction(1, 0), Direction(-1, 0), 0.0},
      {"right angle", Direction(1, 0), Direction(0, 1), rule(kSqrtHalf)},
      // Turning by 60° leaves 120° between the reversed incoming and the outgoing direction.
      {"turn by 60 degrees", Direction(1, 0), Direction(0.5, std::sqrt(3.0) / 2.0), rule(std::sin(std::numbers::pi / 3.0))},
      {"turn by 135 degrees", Direction(1, 0), Direction(-1, 1), rule(std::sin(std::numbers::pi / 8.0))},
      {"right angle out of the plane", Direction(0, 0, 1), Direction(1, 0, 0), rule(kSqrtHalf)},
  };
  for (const JunctionCase& c : cases)
    EXPECT_NEAR(JunctionSpeed(c.in, c.out, kAccel, kDeviation), c.expected, 1e-9 * (1.0 + c.expected)) << c.name;
  // Straight on, up to the rounding of the directions: faster than any feedrate.
  EXPECT_GT(JunctionSpeed(Direction(1, 1), Direction(1, 1), kAccel, kDeviation), 1e6);
  EXPECT_TRUE(std::isinf(JunctionSpeed(Direction(1, 0), Direction(1, 0), kAccel, kDeviation)));
}

TEST(JunctionEstimate, OneLineIsOneTrapezoid) {
  const YardstickSettings settings{400.0, 100.0, 0.01};
  const YardstickTimes times = EstimateGcode("G21 G90 G1 X60 Y80 F6000\n", settings);  // 100 mm at 100 mm/s
  EXPECT_NEAR(times.time, 1.25, 1e-12);
  EXPECT_NEAR(times.idealTime, 1.0, 1e-12);
  EXPECT_EQ(times.segments, 1u);
  EXPECT_EQ(times.rests, 2u);
}

TEST(JunctionEstimate, SquareCornersRunAtTheRuleSpeed) {
  const YardstickSettings settings{400.0, 200.0, 0.01};
  JunctionEstimate estimate(settings);
  for (const auto& [x, y] : {std::pair{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}, {0.0, 0.0}})
    estimate.AddTarget({{x, y, 0, 0, 0, 0, 0, 0, 0}});
  const YardstickTimes times = estimate.Finish();

  // Every corner turns by 90°: u² = A·δ·sin 45° / (1 − sin 45°) = 9.657 mm²/s². A side from u to u
  // ramps (200² − u²) / 800 mm each way and cruises the rest; the first and last start and end at rest.
  const double u = std::sqrt(400.0 * 0.01 * kSqrtHalf / (1.0 - kSqrtHalf));
  const auto side = [](double v0, double v1) {
    const double ramps = (2.0 * 200.0 * 200.0 - v0 * v0 - v1 * v1) / 800.0;
    return (400.0 - v0 - v1) / 400.0 + (100.0 - ramps) / 200.0;
  };
  EXPECT_NEAR(times.time, side(0, u) + 2.0 * side(u, u) + side(u, 0), 1e-12);
  EXPECT_EQ(times.segments, 4u);
}

TEST(JunctionEstimate, JunctionsKeepBothFeedrates) {
  // Straight on: the rule allows any speed, so the junction runs at the slower move's feedrate.
  const YardstickSettings settings{400.0, 200.0, 0.01};
  const YardstickTimes times = EstimateGcode("G1 X100 F6000\nX200 F3000\n", settings);
  // 100 mm/s after a 12.5 mm ramp, braking to 50 mm/s over 9.375 mm; then 50 mm/s and a 3.125 mm stop.
  EXPECT_NEAR(times.time, (0.25 + 78.125 / 100.0 + 0.125) + (96.875 / 50.0 + 0.125), 1e-12);
}

TEST(JunctionEstimate, ArcRunsAsChordsOfTheDeviation) {
  constexpr double kAccel = 400.0, kRadius = 10.0, kDeviation = 0.01;
  const YardstickSettings settings{kAccel, 200.0, kDeviation};
  // A full circle about (10, 0) from the origin, far faster than the circle allows.
  const YardstickTimes times = EstimateGcode("G17 G2 X0 Y0 I10 J0 F12000\n", settings);
  const double chords = std::ceil(2.0 * std::numbers::pi / (2.0 * std::acos(1.0 - kDeviation / kRadius)));
  EXPECT_EQ(chords, 71.0);  // 70.2 chords of sagitta δ, rounded up
  EXPECT_EQ(times.segments, 71u);

  // The junction between two chords, at the speed the rule gives to a circle: sqrt(A·R). The chords'
  // sagitta is δ·(70.2/71)² after the rounding up, and cos of half their angle enters: 2.5 % covers both.
  const double step = 2.0 * std::numbers::pi / chords;
  const AxisValues in = Direction(-std::sin(0.5 * step), std::cos(0.5 * step));
  const AxisValues out = Direction(-std::sin(1.5 * step), std::cos(1.5 * step));
  const double junction = JunctionSpeed(in, out, kAccel, kDeviation);
  EXPECT_NEAR(junction, std::sqrt(kAccel * kRadius), 0.025 * std::sqrt(kAccel * kRadius));

  // Between junctions a chord of 0.88 mm speeds up a little and slows down again: the time lies
  // between running the circle at the junction speed and at the speed a chord can reach.
  const double chordLength = 2.0 * kRadius * std::sin(step / 2.0);
  const double fastest = std::sqrt(junction * junction + kAccel * chordLength);
  const double circumference = chords * chordLength;
  const double rampIn = junction / kAccel;  // from rest and back to rest: at most a ramp each way
  EXPECT_GT(times.time, circumference / fastest);
  EXPECT_LT(times.time, circumference / junction + 2.0 * rampIn);
}

TEST(JunctionEstimate, StopsDwellsAndExactStopsComeToRest) {
  const YardstickSettings settings{400.0, 100.0, 0.01};
  const double line = 0.25 + 0.75 + 0.25;  // 100 mm at 100 mm/s from rest to rest
  struct RestCase {
    const char* name;
    const char* program;
    double expected;
    std::size_t rests;
  };
  const RestCase cases[] = {
      // Straight on without a stop: one 200 mm trapezoid.
      {"blended", "G1 X100 F6000\nX200\n", 0.25 + 1.75 + 0.25, 2},
      {"exact stop", "G61 G1 X100 F6000\nX200\n", 2.0 * line, 3},
      {"dwell", "G1 X100 F6000\nG4 P1.5\nG1 X200\n", 2.0 * line + 1.5, 3},
      {"program stop", "G1 X100 F6000\nM0\nG1 X200\n", 2.0 * line, 3},
      {"optional stop", "G1 X100 F6000\nM1\nG1 X200\n", 2.0 * line, 3},
      // Further axes alone: 100° of A at F6000, the length being the further axes'.
      {"further axes", "G1 A100 F6000\n", line, 2},
      // A rapid runs at the feedrate limit.
      {"rapid", "G0 X100\n", line, 2},
  };
  for (const RestCase& c : cases) {
    const YardstickTimes times = EstimateGcode(c.program, settings);
    EXPECT_NEAR(times.time, c.expected, 1e-12) << c.name;
    EXPECT_EQ(times.rests, c.rests) << c.name;
  }
}

TEST(JunctionEstimate, NothingMovedTakesTheDwellsAlone) {
  const YardstickTimes times = EstimateGcode("G4 P2\n", YardstickSettings{});
  EXPECT_EQ(times.time, 2.0);
  EXPECT_EQ(times.idealTime, 2.0);
  EXPECT_EQ(times.segments, 0u);
  EXPECT_EQ(times.rests, 0u);
}

// X and Y at 1000 mm/s², Z slow: 50 mm/s and 100 mm/s²; A a rotary at 90 °/s and 720 °/s².
MachineLimits SlowZMachine() {
  MachineLimits machine;
  machine.axis[0] = {true, false, 250, 1000, 1e6, -500, 500};
  machine.axis[1] = machine.axis[0];
  machine.axis[2] = {true, false, 50, 100, 1e5, -50, 50};
  machine.axis[3] = {true, true, 90, 720, 1e4};
  return machine;
}

YardstickSettings WithMachine(YardstickSettings settings, const MachineLimits& machine) {
  settings.machine = machine;
  return settings;
}

// Corners, an arc, a helix, further axes, a dwell and an exact stop.
constexpr char kMixedProgram[] =
    "G21 G90 G17\nG0 X10 Y5\nG1 Z-2 F300\nG1 X40 Y25 F3000\nG2 X60 Y5 I10 J-10\nG3 X40 Y5 Z-4 I-10 J0\n"
    "G1 A30 F1200\nG4 P0.5\nG61 G1 X0 Y0 A0\nG64 G0 Z5\n";

TEST(JunctionEstimate, AMachineThatBindsNothingChangesNoBit) {
  MachineLimits roomy;
  for (AxisLimits& axis : roomy.axis) axis = {true, false, 1e300, 1e300, 1e300};
  for (const YardstickSettings& settings : {YardstickSettings{400, 200, 0.01}, YardstickSettings{3000, 100, 0.05}}) {
    const YardstickTimes plain = EstimateGcode(kMixedProgram, settings);
    const YardstickTimes roomyTimes = EstimateGcode(kMixedProgram, WithMachine(settings, roomy));
    EXPECT_EQ(roomyTimes.time, plain.time);
    EXPECT_EQ(roomyTimes.idealTime, plain.idealTime);
    EXPECT_EQ(roomyTimes.segments, plain.segments);
  }
}

TEST(JunctionEstimate, TheSlowestAxisLowersEachMove) {
  const YardstickSettings settings = WithMachine({400.0, 200.0, 0.01}, SlowZMachine());
  struct LineCase {
    const char* name;
    const char* program;
    double length, feedrate, accel;  // the move's, after the rule
  };
  const double diagonal = std::sqrt(0.5);
  const LineCase cases[] = {
      // X alone: its limits are above the path's, which stand.
      {"X", "G1 X100 F6000\n", 100, 100, 400},
      // Z alone at F6000: Z's own 50 mm/s and 100 mm/s².
      {"Z", "G1 Z-40 F6000\n", 40, 50, 100},
      // 45° in X and Z: Z moves 1/√2 of the path.
      {"X and Z", "G1 X40 Z-40 F6000\n", 40 / diagonal, 50 / diagonal, 100 / diagonal},
      // A alone, in degrees: A's 90 °/s under the program's 100 °/s.
      {"A", "G1 A180 F6000\n", 180, 90, 400},
  };
  for (const LineCase& c : cases) {
    const YardstickTimes times = EstimateGcode(c.program, settings);
    EXPECT_NEAR(times.time, TrapezoidTime(c.length, 0, 0, c.feedrate, c.accel), 1e-12) << c.name;
    EXPECT_NEAR(times.idealTime, c.length / c.feedrate, 1e-12) << c.name;
  }
}

TEST(CornerAccel, TheAxesBoundTheCornersOwnDirection) {
  const YardstickSettings plain{400.0, 200.0, 0.01};
  const YardstickSettings slowZ = WithMachine({400.0, 200.0, 0.01}, SlowZMachine());
  const struct {
    const char* name;
    const YardstickSettings& settings;
    AxisValues in, out;
    double expected;
  } cases[] = {
      {"no machine", plain, Direction(1, 0), Direction(0, 0, 1), 400},
      // X to Y: both axes allow 1000·√2 along (−1, 1)/√2; the path's 400 binds.
      {"X to Y", slowZ, Direction(1, 0), Direction(0, 1), 400},
      // X to Z: Z takes 1/√2 of the corner's acceleration and allows 100.
      {"X to Z", slowZ, Direction(1, 0), Direction(0, 0, 1), 100 * std::sqrt(2.0)},
      // A reversal in Z accelerates along Z alone.
      {"Z reversed", slowZ, Direction(0, 0, 1), Direction(0, 0, -1), 100},
      {"straight on", slowZ, Direction(0, 0, 1), Direction(0, 0, 1), 400},
  };
  for (const auto& c : cases) EXPECT_NEAR(CornerAccel(c.settings, c.in, c.out), c.expected, 1e-12) << c.name;
}

TEST(JunctionEstimate, FindsTheFirstPointOutsideTheTravel) {
  const YardstickSettings settings = WithMachine({400.0, 200.0, 0.01}, SlowZMachine());
  const struct {
    const char* name;
    const char* program;
    TravelCheck check;
    std::size_t axis, line;
  } cases[] = {
      {"within", kMixedProgram, TravelCheck::Within, 0, 0},
      {"Z too deep", "G1 Z-10 F600\nG1 Z-60\nG1 Z-70\n", TravelCheck::BelowMin, 2, 2},
      // Both ends within X's 500 mm, the arc's middle at 510.
      {"an arc bulging out", "G0 X490 Y-20\nG3 X490 Y20 I0 J20 F600\n", TravelCheck::AboveMax, 0, 2},
      {"an absent axis", "G1 X10 F600\nG1 B5\n", TravelCheck::AbsentAxis, 4, 2},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.program);
    GcodeReader reader(in, "test.ngc", GcodeOptions{});
    JunctionEstimate estimate(settings);
    ProgramMotion motion;
    while (reader.ReadMotion(motion)) estimate.Add(motion);
    EXPECT_EQ(reader.Error(), "") << c.name;
    EXPECT_EQ(estimate.Travel().check, c.check) << c.name;
    if (c.check == TravelCheck::Within) continue;
    EXPECT_EQ(estimate.Travel().axis, c.axis) << c.name;
    EXPECT_EQ(estimate.TravelPlace(), c.line) << c.name;
  }
}

}  // namespace
}  // namespace korvath
