// The G-code reader on small programs, one rule each: modal motion, distance and units modes,
// lathe diameters, feeds, arcs in every plane and full circles by their centre alone, parameters,
// exact stop and G64's path tolerance, dwell and the program's end, M codes it does not know; and
// every refusal with its line and column.

#include <korvath/program/gcode/gcode_reader.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/distance.h"

namespace korvath {
namespace {

using korvath::testing::Distance;

constexpr double kPi = std::numbers::pi;
// Positions are computed from the written decimals with a few operations: a few ulps of 100.
constexpr double kExact = 1e-12;

AxisPosition At(double x, double y = 0, double z = 0, double a = 0, double b = 0, double c = 0) {
  return {{x, y, z, a, b, c, 0, 0, 0}};
}

GcodeProgram Read(const std::string& text, GcodeOptions options = {}) {
  std::istringstream in(text);
  return ReadGcodeProgram(in, "part.ngc", options);
}

void ExpectNear(const AxisPosition& actual, const AxisPosition& expected, double tolerance, const std::string& what) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    EXPECT_NEAR(actual[axis], expected[axis], tolerance) << what << ", axis " << axis + 1;
}

// One motion the program must produce, in order.
struct Expected {
  MotionKind kind;
  AxisPosition end;
  double feedrate = -1.0;  // mm/s; -1: not checked
  bool exactStop = false;
};

struct ProgramCase {
  const char* name;
  std::string text;
  std::vector<Expected> motions;
  GcodeOptions options = {};
};

TEST(GcodeReader, EachRuleOnASmallProgram) {
  GcodeOptions rapid;
  rapid.rapid = 123.0;
  const ProgramCase cases[] = {
      {"modal motion: an axis word alone continues the last motion",
       "G1 X10 F600\nY5\nG0 Z3\nX0\n",
       {{MotionKind::Feed, At(10), 10.0},
        {MotionKind::Feed, At(10, 5), 10.0},
        {MotionKind::Rapid, At(10, 5, 3)},
        {MotionKind::Rapid, At(0, 5, 3)}}},
      {"absolute, incremental and back",
       "G1 X10 F60\nG91 X5 Y-2\nX-1\nG90 X1\n",
       {{MotionKind::Feed, At(10)},
        {MotionKind::Feed, At(15, -2)},
        {MotionKind::Feed, At(14, -2)},
        {MotionKind::Feed, At(1, -2)}}},
      {"inch lengths and feeds, degrees stay degrees",
       "G20 G1 X1 Y0.5 F10\nA90 F600\nG21 X1\n",
       {{MotionKind::Feed, At(25.4, 12.7), 10 * 25.4 / 60},
        {MotionKind::Feed, At(25.4, 12.7, 0, 90), 10.0},
        {MotionKind::Feed, At(1, 12.7, 0, 90), 10.0}}},
      {"incremental inches",
       "G20 G91 G1 X1 F60\nX1 C5\n",
       {{MotionKind::Feed, At(25.4)}, {MotionKind::Feed, At(50.8, 0, 0, 0, 0, 5)}}},
      {"lathe diameter mode halves X, absolute and incremental",
       "G18 G7 G1 X20 Z-5 F60\nG91 X4\nG8 X4\n",
       {{MotionKind::Feed, At(10, 0, -5)}, {MotionKind::Feed, At(12, 0, -5)}, {MotionKind::Feed, At(16, 0, -5)}}},
      {"all nine axes in their order",
       "G1 X1 Y2 Z3 A4 B5 C6 U7 V8 W9 F60\n",
       {{MotionKind::Feed, AxisPosition{{1, 2, 3, 4, 5, 6, 7, 8, 9}}}}},
      {"G0 at the rapid speed", "G0 X5\n", {{MotionKind::Rapid, At(5), 123.0}}, rapid},
      {"inverse time: 30 mm in half a minute",
       "G93 G1 X30 F2\nG1 X30 A60 F1\nG94 G1 X0 F120\n",
       {{MotionKind::Feed, At(30), 1.0},
        {MotionKind::Feed, At(30, 0, 0, 60), 1.0},
        {MotionKind::Feed, At(0, 0, 0, 60), 2.0}}},
      {"exact stop and blending",
       "G61 G1 X10 F60\nX20\nG64 X30\nG61.1 X40\n",
       {{MotionKind::Feed, At(10), 1.0, true},
        {MotionKind::Feed, At(20), 1.0, true},
        {MotionKind::Feed, At(30), 1.0, false},
        {MotionKind::Feed, At(40), 1.0, true}}},
      {"dwell before the line's motion, stop after it",
       "G1 X10 F60\nG4 P1.5 X20\nX30 M0\nM1\nM60\n",
       {{MotionKind::Feed, At(10)},
        {MotionKind::Dwell, At(10)},
        {MotionKind::Feed, At(20)},
        {MotionKind::Feed, At(30)},
        {MotionKind::Stop, At(30), -1, true},
        {MotionKind::Stop, At(30), -1, true},
        {MotionKind::Stop, At(30), -1, true}}},
      {"M2 ends the program: nothing after it is read",
       "G1 X10 F60\nM2\nG1 X20\n(G81 would be refused)\n",
       {{MotionKind::Feed, At(10)}}},
      {"M30 on the line of a motion moves first", "G1 X10 F60 M30\nX20\n", {{MotionKind::Feed, At(10)}}},
      {"percent lines open and close the program", "%\nG1 X10 F60\n%\nG1 X20\n", {{MotionKind::Feed, At(10)}}},
      {"block delete skips the line", "/G1 X10 F60\n  / X30\nG1 X5 F60\n", {{MotionKind::Feed, At(5)}}},
      {"comments, line numbers, case and spaces",
       "N10 g1 (move) x 1 6.5 f 6 0 ; the rest is a comment\r\n(only a comment)\n\nN20 G1X17Y2\n",
       {{MotionKind::Feed, At(16.5), 1.0}, {MotionKind::Feed, At(17, 2)}}},
      {"several G words on one line", "G90 G21 G17 G94 G1 X3 F60\n", {{MotionKind::Feed, At(3)}}},
      {"G1 alone sets the mode; no motion", "G1 F60\nG0\nX4\n", {{MotionKind::Rapid, At(4)}}},
      {"G80 cancels the motion mode; G0 sets it again",
       "G0 X1\nG80\nG0 X2\n",
       {{MotionKind::Rapid, At(1)}, {MotionKind::Rapid, At(2)}}},
      {"spindle, coolant, tool and offsets-off words move nothing",
       "G40 G49 G54 G80 G97 G98\nT1 M6\nS12000 M3 M8\nG43 H1 G0 Z15\nM5 M9\n",
       {{MotionKind::Rapid, At(0, 0, 15)}}},
      {"parameters: numbered and named, set and read in order",
       "#1 = 2.5\n#<depth> = [#1 * 2]\nG1 X#1 Z-#<depth> F60\n",
       {{MotionKind::Feed, At(2.5, 0, -5)}}},
      {"settings take effect after their line",
       "#1=1\n#1=2 G1 X#1 F60\nG1 Y#1\n",
       {{MotionKind::Feed, At(1)}, {MotionKind::Feed, At(1, 2)}}},
      {"expressions",
       "G1 X[1+2*3] Y[SIN[30]*2] Z[2**3] A[ATAN[1]/[1]] F[60*2]\n",
       {{MotionKind::Feed, At(7, 1, 8, 45), 2.0}}},
  };
  for (const ProgramCase& c : cases) {
    const GcodeProgram program = Read(c.text, c.options);
    ASSERT_TRUE(program.ok()) << c.name << ": " << program.error;
    ASSERT_EQ(program.path.size(), c.motions.size()) << c.name;
    AxisPosition from;
    for (std::size_t i = 0; i < c.motions.size(); ++i) {
      const ProgramMotion& motion = program.path[i];
      const Expected& expected = c.motions[i];
      const std::string what = std::string(c.name) + ", motion " + std::to_string(i + 1);
      EXPECT_EQ(motion.kind, expected.kind) << what;
      ExpectNear(motion.start, from, kExact, what + " start");
      ExpectNear(motion.end, expected.end, kExact, what + " end");
      if (expected.feedrate >= 0) {
        EXPECT_NEAR(motion.feedrate, expected.feedrate, kExact) << what;
      }
      EXPECT_EQ(motion.exactStop, expected.exactStop) << what;
      from = motion.end;
    }
  }
}

TEST(GcodeReader, DwellHoldsForPSeconds) {
  const GcodeProgram program = Read("G4 P0.25\nG1 X1 F60\nG4P2\n");
  ASSERT_TRUE(program.ok()) << program.error;
  ASSERT_EQ(program.moves.size(), 3u);
  EXPECT_EQ(program.moves[0].dwell, 0.25);
  EXPECT_EQ(program.moves[0].target, At(0));
  EXPECT_EQ(program.moves[2].dwell, 2.0);
  EXPECT_EQ(program.moves[2].target, At(1));
  EXPECT_EQ(program.moves[2].sourceLine, 3u);
  EXPECT_EQ(program.stats.dwells, 2u);
}

TEST(GcodeReader, MainPlaneIsTheOneMostMotionsWereMadeIn) {
  const struct {
    const char* name;
    const char* text;
    std::array<std::size_t, 3> planeMotions;
    GcodePlane main;
  } cases[] = {
      {"no plane word", "G0 X1\nG1 Y1 F60\n", {2, 0, 0}, GcodePlane::XY},
      {"a lathe", "G18 G7\nG0 X20 Z2\nG1 Z-10 F60\nG2 X30 Z-15 R5\n", {0, 3, 0}, GcodePlane::ZX},
      {"a side face", "G19 G0 Y5\nG1 Z-1 F60\nG17 G0 X0\n", {1, 0, 2}, GcodePlane::YZ},
      {"a tie", "G18 G1 X1 F60\nG17 G1 Y1\n", {1, 1, 0}, GcodePlane::XY},
      {"no motion", "G18\nG4 P1\n", {0, 0, 0}, GcodePlane::XY},
  };
  for (const auto& c : cases) {
    const GcodeProgram program = Read(c.text);
    ASSERT_TRUE(program.ok()) << c.name << ": " << program.error;
    EXPECT_EQ(program.stats.planeMotions, c.planeMotions) << c.name;
    EXPECT_EQ(MainPlane(program.stats), c.main) << c.name;
  }
}

TEST(GcodeReader, SummaryCountsAndListsWhatItIgnored) {
  const GcodeProgram program = Read(
      "%\n(header)\nG21 G40 G17\nT2 M6\nS800 M3\nG0 X10\nG1 X20 F100\nG2 X30 I5\nG64 P0.02 Q0.01\n"
      "G20 G64 P0.001\nM8\nS900\nM100 P3\nM30\n");
  ASSERT_TRUE(program.ok()) << program.error;
  const GcodeStats& stats = program.stats;
  EXPECT_EQ(stats.lines, 14u);
  EXPECT_TRUE(stats.ended);
  EXPECT_EQ(stats.rapids, 1u);
  EXPECT_EQ(stats.feeds, 1u);
  EXPECT_EQ(stats.arcs, 1u);
  EXPECT_EQ(stats.chords, program.path[2].arc.chords);
  EXPECT_EQ(program.moves.size(), 2 + stats.chords);
  ASSERT_EQ(stats.ignored.size(), 7u);
  const std::vector<std::string> words = {"G40", "M6", "T", "M3", "S", "M8", "M100"};
  const std::size_t counts[] = {1, 1, 1, 1, 2, 1, 1};
  const std::size_t lines[] = {3, 4, 4, 5, 5, 11, 13};
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(stats.ignored[i].word, words[i]);
    EXPECT_EQ(stats.ignored[i].count, counts[i]) << words[i];
    EXPECT_EQ(stats.ignored[i].firstLine, lines[i]) << words[i];
  }
  ASSERT_EQ(stats.tolerances.size(), 2u);
  EXPECT_EQ(stats.tolerances[0].line, 9u);
  EXPECT_DOUBLE_EQ(stats.tolerances[0].p, 0.02);
  EXPECT_DOUBLE_EQ(stats.tolerances[0].q, 0.01);
  EXPECT_FALSE(stats.tolerances[1].hasQ);
  EXPECT_DOUBLE_EQ(stats.tolerances[1].p, 0.0254);  // in mm
  EXPECT_EQ(stats.firstPLine, 9u);
}

TEST(GcodeReader, UnknownMCodesAreListedAsIgnoredUnlessStrict) {
  // M100 takes the P and Q that nothing else on its line takes; the dwell keeps its own P.
  const std::string text = "G1 X1 F60\nM100 P1 Q2\nM8\nG1 X2 M123\nM100\nG4 P0.5 M150 Q1\n";
  const GcodeProgram program = Read(text);
  ASSERT_TRUE(program.ok()) << program.error;
  ASSERT_EQ(program.path.size(), 3u);
  EXPECT_EQ(program.path[0].end, At(1));
  EXPECT_EQ(program.path[1].end, At(2));
  EXPECT_EQ(program.path[1].line, 4u);
  EXPECT_EQ(program.path[2].kind, MotionKind::Dwell);
  EXPECT_EQ(program.path[2].dwell, 0.5);
  const std::vector<std::string> words = {"M100", "M8", "M123", "M150"};
  const std::size_t counts[] = {2, 1, 1, 1};
  const std::size_t lines[] = {2, 3, 4, 6};
  ASSERT_EQ(program.stats.ignored.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(program.stats.ignored[i].word, words[i]);
    EXPECT_EQ(program.stats.ignored[i].count, counts[i]) << words[i];
    EXPECT_EQ(program.stats.ignored[i].firstLine, lines[i]) << words[i];
  }

  GcodeOptions strict;
  strict.strict = true;
  EXPECT_EQ(Read(text, strict).error, "part.ngc:2:1: M100 is not supported");
  EXPECT_EQ(Read("G1 X1 F60 M123\n", strict).error, "part.ngc:1:11: M123 is not supported");
  // The codes known to move nothing stay ignored when strict.
  const GcodeProgram known = Read("S100 M3\nG0 X1\nM8 M9\n", strict);
  ASSERT_TRUE(known.ok()) << known.error;
  EXPECT_EQ(known.stats.ignored.size(), 4u);

  // Only P and Q go with an unknown code; the words that move stay checked.
  EXPECT_EQ(Read("M100 R1\n").error, "part.ngc:1:6: R belongs to an arc: it needs G2 or G3");
  EXPECT_EQ(Read("M100 X1\n").error, "part.ngc:1:6: X has no move to make: no G0, G1, G2 or G3 is in effect");
}

// G64 P sets the path tolerance every motion carries, in mm; G64 alone or with Q alone clears it,
// and G61 leaves it beside its stop.
TEST(GcodeReader, G64PathToleranceIsCarriedByEachMotion) {
  const GcodeProgram program = Read(
      "G1 X1 F60\n"
      "G64 P0.02 X2\n"
      "X3\n"
      "G61 X4\n"
      "G2 I-1\n"
      "G64 G1 X5\n"
      "G20 G64 P0.001 X0.25\n"
      "G21 G64 Q0.01 X7\n"
      "G64 P0 X8\n"
      "G4 P1\n");
  ASSERT_TRUE(program.ok()) << program.error;
  const std::optional<double> none;
  const std::optional<double> expected[] = {none, 0.02, 0.02, 0.02, 0.02, none, 0.0254, none, 0.0, 0.0};
  ASSERT_EQ(program.path.size(), std::size(expected));
  for (std::size_t i = 0; i < program.path.size(); ++i) {
    const ProgramMotion& motion = program.path[i];
    ASSERT_EQ(motion.pathTolerance.has_value(), expected[i].has_value()) << "line " << motion.line;
    if (expected[i]) {
      EXPECT_DOUBLE_EQ(*motion.pathTolerance, *expected[i]) << "line " << motion.line;
    }
  }
  EXPECT_TRUE(program.path[3].exactStop);
  EXPECT_EQ(program.path[4].kind, MotionKind::Arc);
  EXPECT_EQ(program.stats.firstPLine, 2u);
  EXPECT_EQ(Read("G0 X1\n").stats.firstPLine, 0u);
}

// Arcs: the direction in each plane as RS274/NGC defines it (counterclockwise for G3, seen from
// the positive end of the axis normal to the plane), checked by the sweep and by a point on the way.
struct ArcCase {
  const char* name;
  std::string text;     // the arc is the program's last motion
  double sweep;         // rad
  AxisPosition middle;  // the point halfway along
};

TEST(GcodeReader, ArcDirectionInEachPlane) {
  const double r = 10 * std::sqrt(0.5);  // a quarter from the start at 45°
  // R 10 between (0, 0) and (10, 0): the centre lies this far off the X axis.
  const double kRise = 10 * std::cos(kPi / 6);
  const ArcCase cases[] = {
      // G17, seen from +Z: counterclockwise turns X towards Y.
      {"G17 G3", "G0 X10\nG17 G3 X0 Y10 I-10 F60\n", kPi / 2, At(r, r)},
      {"G17 G2", "G0 X10\nG17 G2 X0 Y10 I-10 F60\n", -3 * kPi / 2, At(-r, -r)},
      // G18, seen from +Y: counterclockwise turns Z towards X, so X towards -Z.
      {"G18 G2", "G0 X10\nG18 G2 X0 Z10 I-10 F60\n", -kPi / 2, At(r, 0, r)},
      {"G18 G3", "G0 X10\nG18 G3 X0 Z10 I-10 F60\n", 3 * kPi / 2, At(-r, 0, -r)},
      {"G18 G3 from X to -Z", "G0 X10\nG18 G3 X0 Z-10 I-10 F60\n", kPi / 2, At(r, 0, -r)},
      // G19, seen from +X: counterclockwise turns Y towards Z.
      {"G19 G3", "G0 Y10\nG19 G3 Y0 Z10 J-10 F60\n", kPi / 2, At(0, r, r)},
      {"G19 G2", "G0 Y10\nG19 G2 Y0 Z10 J-10 F60\n", -3 * kPi / 2, At(0, -r, -r)},
      // R: positive for the arc of at most half a turn, negative for the larger one.
      {"G2 R+", "G2 X10 R10 F60\n", -kPi / 3, At(5, 10 - kRise)},
      {"G2 R-", "G2 X10 R-10 F60\n", -5 * kPi / 3, At(5, 10 + kRise)},
      {"G3 R+", "G3 X10 R10 F60\n", kPi / 3, At(5, kRise - 10)},
      {"G3 R-", "G3 X10 R-10 F60\n", 5 * kPi / 3, At(5, -kRise - 10)},
      {"full circle", "G0 X10\nG2 X10 Y0 I-5 F60\n", -2 * kPi, At(0)},
      {"three turns", "G0 X10\nG3 X10 I-5 P3 F60\n", 6 * kPi, At(0)},
      {"absolute centre (G90.1)", "G0 X10\nG90.1 G3 X0 Y10 I0 J0 F60\n", kPi / 2, At(r, r)},
      {"inch arc", "G20 G0 X1\nG3 X0 Y1 I-1 F60\n", kPi / 2, At(25.4 * std::sqrt(0.5), 25.4 * std::sqrt(0.5))},
  };
  // Halfway is computed through cos and sin of a few operations: a few ulps of 25.
  constexpr double kOnArc = 1e-9;
  for (const ArcCase& c : cases) {
    const GcodeProgram program = Read(c.text);
    ASSERT_TRUE(program.ok()) << c.name << ": " << program.error;
    const ProgramMotion& arc = program.path.back();
    ASSERT_EQ(arc.kind, MotionKind::Arc) << c.name;
    EXPECT_NEAR(arc.arc.sweep, c.sweep, 1e-12) << c.name;
    ExpectNear(PointOnArc(arc, 0.5), c.middle, kOnArc, c.name);
    EXPECT_EQ(PointOnArc(arc, 1.0), arc.end) << c.name;
  }
}

// A full circle written by its centre alone (no end point): one turn, or P turns, from the current
// point back to it exactly, in the plane's direction; the same motion as the circle written with
// its end at its start.
struct FullCircleCase {
  const char* name;
  std::string text;      // the circle is the program's last motion
  std::string withEnd;   // the same circle with its end written; empty: not compared
  AxisPosition centre;   // the other axes stay at the start's values
  double radius;         // mm
  double sweep;          // rad
  AxisPosition quarter;  // a quarter turn along
  double tolerance = 0.001;
};

TEST(GcodeReader, FullCircleByItsCentreAlone) {
  const double r = 5 * std::sqrt(2.0);
  const FullCircleCase cases[] = {
      // G17, seen from +Z: G3 turns X towards Y.
      {"G17 G3", "G0 X10\nG17 G3 I-10 F60\n", "G0 X10\nG17 G3 X10 Y0 I-10 F60\n", At(0), 10, 2 * kPi, At(0, 10)},
      {"G17 G2 by I and J", "G0 X10\nG17 G2 I5 J5 F60\n", "G0 X10\nG17 G2 X10 Y0 I5 J5 F60\n", At(15, 5), r, -2 * kPi,
       At(10, 10)},
      // G18, seen from +Y: G3 turns Z towards X.
      {"G18 G3", "G0 Z10\nG18 G3 K-10 F60\n", "G0 Z10\nG18 G3 X0 Z10 K-10 F60\n", At(0), 10, 2 * kPi, At(10)},
      {"G18 G2", "G0 X10\nG18 G2 I-10 F60\n", "", At(0), 10, -2 * kPi, At(0, 0, 10)},
      // G19, seen from +X: G3 turns Y towards Z.
      {"G19 G3", "G0 Y10\nG19 G3 J-10 F60\n", "G0 Y10\nG19 G3 Y10 Z0 J-10 F60\n", At(0), 10, 2 * kPi, At(0, 0, 10)},
      {"G19 G2", "G0 Z10\nG19 G2 K-10 F60\n", "", At(0), 10, -2 * kPi, At(0, 10)},
      // P adds whole turns.
      {"G17 G2 P3", "G0 X10\nG2 I-10 P3 F60\n", "G0 X10\nG2 X10 I-10 P3 F60\n", At(0), 10, -6 * kPi, At(0, -10)},
      {"G18 G3 P2", "G0 Z10\nG18 G3 K-10 P2 F60\n", "", At(0), 10, 4 * kPi, At(10)},
      {"G19 G2 P2", "G0 Z10\nG19 G2 K-10 P2 F60\n", "", At(0), 10, -4 * kPi, At(0, 10)},
      // Without an axis word the end cannot move, whatever the modes; the other axes stay.
      {"incremental", "G0 X10 Z3\nG91 G3 I-10 F60\n", "", At(0, 0, 3), 10, 2 * kPi, At(0, 10, 3)},
      {"absolute centre (G90.1)", "G0 X10\nG90.1 G3 I0 J0 F60\n", "", At(0), 10, 2 * kPi, At(0, 10)},
      {"inches", "G20 G0 X1\nG3 I-1 F[60/25.4]\n", "", At(0), 25.4, 2 * kPi, At(0, 25.4)},
      {"other axes stay", "G0 X10 Z2 A30 W4\nG3 I-10 F60\n", "", AxisPosition{{0, 0, 2, 30, 0, 0, 0, 0, 4}}, 10,
       2 * kPi, AxisPosition{{0, 10, 2, 30, 0, 0, 0, 0, 4}}},
      {"coarse tolerance", "G0 X10\nG3 I-10 F60\n", "", At(0), 10, 2 * kPi, At(0, 10), 0.5},
  };
  // Points on the circle come from cos and sin of a few operations: a few ulps of 25.
  constexpr double kOnCircle = 1e-9;
  for (const FullCircleCase& c : cases) {
    GcodeOptions options;
    options.arcTolerance = c.tolerance;
    const GcodeProgram program = Read(c.text, options);
    ASSERT_TRUE(program.ok()) << c.name << ": " << program.error;
    const ProgramMotion& circle = program.path.back();
    ASSERT_EQ(circle.kind, MotionKind::Arc) << c.name;
    EXPECT_EQ(circle.end, circle.start) << c.name;
    EXPECT_EQ(circle.arc.sweep, c.sweep) << c.name;  // whole turns, exactly
    const PlaneAxes axes = AxesOf(circle.arc.plane);
    EXPECT_NEAR(circle.arc.centreFirst, c.centre[axes.first], kExact) << c.name;
    EXPECT_NEAR(circle.arc.centreSecond, c.centre[axes.second], kExact) << c.name;
    EXPECT_NEAR(circle.arc.startRadius, c.radius, kExact) << c.name;
    EXPECT_EQ(circle.arc.endRadius, circle.arc.startRadius) << c.name;
    EXPECT_NEAR(circle.feedrate, 1.0, kExact) << c.name;  // 60 mm a minute
    const double turns = std::abs(c.sweep) / (2 * kPi);
    ExpectNear(PointOnArc(circle, 1 / (4 * turns)), c.quarter, kOnCircle, c.name);

    // Its chords: every end on the circle, every middle within the arc tolerance of it, the other
    // axes where they stood, and the last end on the start to the bit.
    ASSERT_EQ(program.moves.size(), program.path.size() - 1 + circle.arc.chords) << c.name;
    AxisPosition from = circle.start;
    double worst = 0.0;
    for (std::size_t i = program.moves.size() - circle.arc.chords; i < program.moves.size(); ++i) {
      const AxisPosition& to = program.moves[i].target;
      const double first = to[axes.first] - c.centre[axes.first], second = to[axes.second] - c.centre[axes.second];
      EXPECT_NEAR(std::hypot(first, second), c.radius, kOnCircle) << c.name << ", chord end " << i;
      for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
        if (axis != axes.first && axis != axes.second) {
          EXPECT_EQ(to[axis], circle.start[axis]) << c.name;
        }
      }
      const double middle = std::hypot((from[axes.first] + to[axes.first]) / 2 - c.centre[axes.first],
                                       (from[axes.second] + to[axes.second]) / 2 - c.centre[axes.second]);
      worst = std::max(worst, c.radius - middle);
      from = to;
    }
    EXPECT_LE(worst, c.tolerance * (1 + 1e-9)) << c.name;
    EXPECT_EQ(program.moves.back().target, circle.start) << c.name;

    if (c.withEnd.empty()) continue;
    const GcodeProgram written = Read(c.withEnd, options);
    ASSERT_TRUE(written.ok()) << c.name << ": " << written.error;
    const ProgramArc& same = written.path.back().arc;
    EXPECT_EQ(same.sweep, circle.arc.sweep) << c.name;
    EXPECT_EQ(same.startAngle, circle.arc.startAngle) << c.name;
    EXPECT_EQ(same.centreFirst, circle.arc.centreFirst) << c.name;
    EXPECT_EQ(same.centreSecond, circle.arc.centreSecond) << c.name;
    EXPECT_EQ(same.chords, circle.arc.chords) << c.name;
  }
}

TEST(GcodeReader, HelixMovesTheOtherAxesEvenly) {
  const GcodeProgram program = Read("G0 X10\nG17 G3 X0 Y10 Z5 A30 I-10 F60\n");
  ASSERT_TRUE(program.ok()) << program.error;
  const ProgramMotion& arc = program.path.back();
  for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const AxisPosition p = PointOnArc(arc, f);
    EXPECT_NEAR(p[2], 5 * f, kExact) << f;
    EXPECT_NEAR(p[3], 30 * f, kExact) << f;
    EXPECT_NEAR(std::hypot(p[0], p[1]), 10.0, 1e-9) << f;
  }
  // The moves end on the programmed end exactly, so the next line starts where it says.
  EXPECT_EQ(program.moves.back().target, At(0, 10, 5, 30));
}

TEST(GcodeReader, InverseTimeArcTakesItsTimeAlongItsChords) {
  // A half circle of radius 10 in 0.5 minutes: about 31.4 mm in 30 s.
  const GcodeProgram program = Read("G0 X10\nG93 G3 X-10 I-10 F2\n");
  ASSERT_TRUE(program.ok()) << program.error;
  const ProgramMotion& arc = program.path.back();
  double length = 0.0;
  AxisPosition from = arc.start;
  for (std::size_t i = 1; i < program.moves.size(); ++i) {
    length += Distance(from, program.moves[i].target);
    from = program.moves[i].target;
  }
  EXPECT_NEAR(length / arc.feedrate, 30.0, 1e-9);
  // Chords fall short of the arc by about a third of their relative sagitta, 1e-4 here.
  EXPECT_NEAR(length, 10 * kPi, 10 * kPi * 1e-4 / 3 * 1.1);
}

TEST(GcodeReader, ArcEndsOnItsCircleWithinTheTolerance) {
  struct EndCase {
    const char* name;
    std::string text;
    bool accepted;
  };
  const EndCase cases[] = {
      {"exactly on", "G0 X10\nG3 X0 Y10 I-10 F60\n", true},
      {"0.0009 off", "G0 X10\nG3 X0 Y10.0009 I-10 F60\n", true},
      {"0.0011 off", "G0 X10\nG3 X0 Y10.0011 I-10 F60\n", false},
      {"large arc, relative 0.9e-4 off", "G0 X100\nG3 X0 Y100.009 I-100 F60\n", true},
      {"large arc, relative 1.1e-4 off", "G0 X100\nG3 X0 Y100.011 I-100 F60\n", false},
      {"inch: 0.0009 in off", "G20 G0 X1\nG3 X0 Y1.0009 I-1 F60\n", true},
  };
  for (const EndCase& c : cases) {
    const GcodeProgram program = Read(c.text);
    EXPECT_EQ(program.ok(), c.accepted) << c.name << ": " << program.error;
    if (c.accepted) {
      EXPECT_EQ(program.moves.back().target, program.path.back().end) << c.name;
    } else {
      EXPECT_EQ(program.error.rfind("part.ngc:2:1: the arc's end is not on its circle", 0), 0u) << program.error;
    }
  }
}

// Every chord's middle lies within the tolerance of the true arc, and one chord fewer would not.
TEST(GcodeReader, ChordsStayWithinTheArcTolerance) {
  struct ChordCase {
    double radius, tolerance, turns;
  };
  const ChordCase cases[] = {{0.5, 0.001, 1}, {10, 0.001, 1}, {1000, 0.001, 1},
                             {10, 0.01, 2},   {2, 5, 1},      {3, 0.0001, 1}};
  for (const ChordCase& c : cases) {
    GcodeOptions options;
    options.arcTolerance = c.tolerance;
    std::ostringstream text;
    text << "G0 X" << c.radius << "\nG2 X" << c.radius << " I" << -c.radius << " P" << c.turns << " F60\n";
    const GcodeProgram program = Read(text.str(), options);
    ASSERT_TRUE(program.ok()) << text.str() << program.error;
    const ProgramMotion& arc = program.path.back();
    ASSERT_EQ(program.moves.size(), 1 + arc.arc.chords);
    double worst = 0.0;
    AxisPosition from = arc.start;
    for (std::size_t i = 1; i < program.moves.size(); ++i) {
      const AxisPosition& to = program.moves[i].target;
      // Every chord's end on the circle, to rounding.
      EXPECT_NEAR(std::hypot(to[0], to[1]), c.radius, 1e-12 * c.radius + 1e-15);
      const double middle = std::hypot((from[0] + to[0]) / 2, (from[1] + to[1]) / 2);
      worst = std::max(worst, c.radius - middle);
      from = to;
    }
    EXPECT_LE(worst, c.tolerance * (1 + 1e-9)) << c.radius << " " << c.tolerance;
    // Not needlessly many: with one chord less, or a quarter turn per chord, the sagitta is too large.
    const double chords = static_cast<double>(arc.arc.chords);
    const double fewer = c.radius * (1 - std::cos(std::abs(arc.arc.sweep) / (chords - 1) / 2));
    if (std::abs(arc.arc.sweep) / (chords - 1) <= kPi / 2) {
      EXPECT_GT(fewer, c.tolerance) << c.radius;
    }
    EXPECT_EQ(program.moves.back().target, arc.end);
  }
}

TEST(GcodeReader, ArcNeedingAbsurdlyManyChordsIsRefused) {
  // A million turns of a 1 m circle at 0.001 mm: two billion chords.
  const GcodeProgram program = Read("G0 X1000\nG2 X1000 I-1000 P1000000 F60\n");
  EXPECT_EQ(program.error.rfind("part.ngc:2:1: the arc needs ", 0), 0u) << program.error;
  EXPECT_NE(program.error.find("allow a larger arc tolerance"), std::string::npos) << program.error;
}

TEST(GcodeReader, ArcChordsBlendButTheArcsEndKeepsItsStop) {
  const GcodeProgram program = Read("G61 G0 X10\nG3 X-10 I-10 F60\n");
  ASSERT_TRUE(program.ok()) << program.error;
  ASSERT_GT(program.moves.size(), 3u);
  for (std::size_t i = 1; i + 1 < program.moves.size(); ++i) EXPECT_EQ(program.moves[i].endCorner, CornerMode::Blend) << i;
  EXPECT_EQ(program.moves.back().endCorner, CornerMode::ExactStop);
  EXPECT_EQ(program.moves.back().sourceLine, 2u);
}

// Kept whole, every arc is one move whose shape gives the program's arc: the same plane, centre
// and sweep, the same point for the same share of the angle; read both ways, the other motions
// are the same moves, and the stop at an arc's end stays.
TEST(GcodeReader, KeptArcsAreOneMoveEachWithTheirShape) {
  const std::string text =
      "G61 G0 X10\nG3 X-10 I-10 F60\nG64 G1 Y5\nG18 G2 X-5 Z5 I5 K0\nG19 G3 Y-5 Z5 J-5 K0 P2\nG17 G2 X0 Y0 Z8 R10\n";
  GcodeOptions keep;
  keep.keepArcs = true;
  const GcodeProgram chords = Read(text), kept = Read(text, keep);
  ASSERT_TRUE(kept.ok()) << kept.error;
  ASSERT_EQ(kept.moves.size(), kept.path.size());
  EXPECT_GT(chords.moves.size(), kept.moves.size());
  std::size_t chord = 0;
  for (std::size_t i = 0; i < kept.path.size(); ++i) {
    const ProgramMotion& motion = kept.path[i];
    const ProgramMove& move = kept.moves[i];
    EXPECT_EQ(move.target, motion.end) << i;
    EXPECT_EQ(move.sourceLine, motion.line) << i;
    EXPECT_EQ(move.endCorner, motion.exactStop ? CornerMode::ExactStop : CornerMode::Blend) << i;
    if (motion.kind != MotionKind::Arc) {
      EXPECT_TRUE(move.path.IsLine()) << i;
      EXPECT_EQ(chords.moves[chord].target, move.target) << i;
      ++chord;
      continue;
    }
    chord += motion.arc.chords;
    ASSERT_EQ(move.path.shape, PathShape::Arc) << i;
    const ArcPath& arc = move.path.arc;
    const PlaneAxes axes = AxesOf(motion.arc.plane);
    EXPECT_EQ(arc.first, axes.first) << i;
    EXPECT_EQ(arc.second, axes.second) << i;
    EXPECT_EQ(arc.normal, axes.normal) << i;
    EXPECT_EQ(arc.centreFirst, motion.arc.centreFirst) << i;
    EXPECT_EQ(arc.centreSecond, motion.arc.centreSecond) << i;
    EXPECT_EQ(arc.sweep, motion.arc.sweep) << i;
  }
  EXPECT_EQ(chord, chords.moves.size());

  // Streamed, the reader hands out the same moves.
  std::istringstream in(text);
  GcodeReader reader(in, "part.ngc", keep);
  ProgramMove move;
  std::size_t count = 0;
  while (reader.Next(move)) {
    ASSERT_LT(count, kept.moves.size());
    EXPECT_EQ(move.target, kept.moves[count].target) << count;
    EXPECT_EQ(move.path.shape, kept.moves[count].path.shape) << count;
    ++count;
  }
  EXPECT_EQ(count, kept.moves.size());
  EXPECT_EQ(reader.Stats().arcs, 4u);
}

struct RefusalCase {
  std::string text;
  std::string message;  // whole, with the place
};

TEST(GcodeReader, RefusedWordsNameTheLineAndColumn) {
  const RefusalCase cases[] = {
      {"G0 X0\n\nG81 X1 Y1 Z-1 R2\n", "part.ngc:3:1: G81 canned cycles are not supported"},
      {"G0 X0 G83 Z-5\n", "part.ngc:1:7: G83 canned cycles are not supported"},
      {"O100 sub\n", "part.ngc:1:1: O-words (subroutines and program flow) are not supported"},
      {"G1 X1 @5 F1\n", "part.ngc:1:7: polar coordinates (@ and ^) are not supported"},
      {"G41\n", "part.ngc:1:1: G41 cutter compensation is not supported"},
      {"G1 X1 D2\n", "part.ngc:1:7: D words (cutter compensation) are not supported"},
      {"G42.1 X1\n", "part.ngc:1:1: G42.1 cutter compensation is not supported"},
      {"G92 X0\n", "part.ngc:1:1: G92 work offsets are not supported"},
      {"G55\n", "part.ngc:1:1: G55 work offsets are not supported"},
      {"G10 L2 P1 X0\n", "part.ngc:1:5: L words (offset tables and cycle repeats) are not supported"},
      {"G53 G0 Z0\n", "part.ngc:1:1: G53 machine coordinates are not supported"},
      {"G28 Z0\n", "part.ngc:1:1: G28 home positions are not supported"},
      {"G5.2 X1 Y2\n", "part.ngc:1:1: G5.2 splines and NURBS are not supported"},
      {"G38.2 Z-5 F10\n", "part.ngc:1:1: G38.2 probing is not supported"},
      {"G95 F0.2\n", "part.ngc:1:1: G95 feed per revolution is not supported"},
      {"G12 I5\n", "part.ngc:1:1: G12 is not supported"},
      {"M98 P10\n", "part.ngc:1:1: M98 subroutines and program flow are not supported"},
      {"M99\n", "part.ngc:1:1: M99 subroutines and program flow are not supported"},
      {"M72\n", "part.ngc:1:1: M72 saving and restoring the modal state is not supported"},
      {"X10\n", "part.ngc:1:1: X has no move to make: no G0, G1, G2 or G3 is in effect"},
      {"G0 X1\nG80 Y2\n", "part.ngc:2:5: Y has no move to make: G80 cancels the motion mode"},
      {"G1 X10\n", "part.ngc:1:1: G1 needs a feedrate: no F has been given"},
      {"G1 X10 F0\n", "part.ngc:1:8: G1 needs a feedrate: F is 0"},
      {"G93 G1 X10 F1\nX20\n", "part.ngc:2:1: G1 under G93 inverse time needs F on its own line"},
      {"G0 G1 X1\n", "part.ngc:1:4: G0 and G1 are in one modal group: a line may hold only one of them"},
      {"G20 G21\n", "part.ngc:1:5: G20 and G21 are in one modal group: a line may hold only one of them"},
      {"M0 M30\n", "part.ngc:1:4: M0 and M30 both stop the program: a line may hold only one of them"},
      {"G1 X1 X2 F1\n", "part.ngc:1:7: X is written twice on this line"},
      {"G1 X[1+ F1\n", "part.ngc:1:9: a value is expected here, not 'F'"},
      {"G1 X1 F60 (comment\n", "part.ngc:1:11: the comment opened here is not closed with ')'"},
      {"G1 X1 F60\nI5\n", "part.ngc:2:1: I belongs to an arc: it needs G2 or G3"},
      {"G2 X1 Y1 I1 F60\nJ5\n",
       "part.ngc:2:1: J without an end point makes a full circle only with G2 or G3 on its line"},
      {"G2 R5 F60\n", "part.ngc:1:4: R needs an end point on its line: a full circle takes I J K"},
      {"G2 I5 R5 F60\n", "part.ngc:1:7: G2 takes its centre by R or by I J K, not both"},
      {"G17 G2 K5 F60\n", "part.ngc:1:8: K is not used by an arc in the XY plane (G17)"},
      {"G3 I5\n", "part.ngc:1:1: G3 needs a feedrate: no F has been given"},
      {"G3 I0 J0 F60\n", "part.ngc:1:1: the arc's centre is its start point"},
      {"G2 I5 P0 F60\n", "part.ngc:1:7: P of an arc counts its turns: a whole number from 1"},
      {"G4 P1 G2 I5 F60\n", "part.ngc:1:4: P would serve more than one of G4, an arc and G64 on this line"},
      {"G17 G2 X1 Y1 I1 K1 F60\n", "part.ngc:1:17: K is not used by an arc in the XY plane (G17)"},
      {"G18 G2 X1 Z1 J1 F60\n", "part.ngc:1:14: J is not used by an arc in the ZX plane (G18)"},
      {"G2 X1 Y1 F60\n", "part.ngc:1:1: G2 needs its centre: I and J, or R, in the XY plane (G17)"},
      {"G2 X1 Y1 I1 R1 F60\n", "part.ngc:1:13: G2 takes its centre by R or by I J K, not both"},
      {"G2 X0 Y0 R5 F60\n",
       "part.ngc:1:1: an arc by R needs an end that differs from its start in the plane; a full circle takes I J K"},
      {"G2 X10 R2 F60\n", "part.ngc:1:1: R 2 is too small for the arc: its end is 10 away from its start"},
      {"G3 X1 I0 J0 F60\n", "part.ngc:1:1: the arc's centre is its start point"},
      {"G0 X1\nG3 X-1 I[1.5*10**308] J[1.5*10**308] F60\n", "part.ngc:2:1: the arc is too large to compute"},
      {"G2 X1 R[10**308] F60\n", "part.ngc:1:1: the arc is too large to compute"},
      {"G0 X[10**150]\nX[-10**200]\n", "part.ngc:2:1: the move is too long to compute"},
      {"G2 X0 I5 P1.5 F60\n", "part.ngc:1:10: P of an arc counts its turns: a whole number from 1"},
      {"G4\n", "part.ngc:1:1: G4 needs P, the dwell in seconds"},
      {"G4 P-1\n", "part.ngc:1:4: G4's P, the dwell in seconds, must be 0 or more"},
      {"G1 X1 F1 P2\n", "part.ngc:1:10: P has no use on this line"},
      {"G4 G64 P0.1\n", "part.ngc:1:8: P would serve more than one of G4, an arc and G64 on this line"},
      {"G1 X1 F1 Q2\n", "part.ngc:1:10: Q has no use on this line: only G64 takes it"},
      {"G64 P-0.1\n", "part.ngc:1:5: G64's P, the path tolerance, must be 0 or more"},
      {"G20 G64 P[10**308]\n", "part.ngc:1:9: G64's P is too large"},
      {"F-5\n", "part.ngc:1:1: F must be 0 or more"},
      {"#<x> = 1\nG1 X#<y> F1\n", "part.ngc:2:5: parameter #<y> is read before it is set"},
      {"#1\n", "part.ngc:1:1: a parameter stands alone here: set it with '=' or use it as a word's value"},
      {"G1 X1 F1 / Y2\n", "part.ngc:1:10: block delete '/' must begin the line"},
      {"G1 X1 F1 $\n", "part.ngc:1:10: '$' does not begin a word"},
      {"G1.5 X1\n", "part.ngc:1:1: G1.5 is not supported"},
      {"G1.25 X1\n", "part.ngc:1:1: G1.25 is not a G code"},
      {"H1\n", "part.ngc:1:1: H has no use on this line: only G43 takes it"},
      {"G0 X1e3\n", "part.ngc:1:6: E words are not supported"},
  };
  // Strict reading refuses more, never less.
  GcodeOptions strict;
  strict.strict = true;
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(Read(c.text).error, c.message) << c.text;
    EXPECT_EQ(Read(c.text, strict).error, c.message) << c.text << " (strict)";
  }
}

TEST(GcodeReader, RefusalStopsTheMovesAtTheLineBefore) {
  std::istringstream in("G1 X1 F60\nG1 X2\nG81 Z-1\nG1 X3\n");
  GcodeReader reader(in, "part.ngc");
  ProgramMove move;
  std::vector<std::size_t> lines;
  while (reader.Next(move)) lines.push_back(move.sourceLine);
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(reader.Error(), "part.ngc:3:1: G81 canned cycles are not supported");
}

TEST(GcodeReader, RefusedLineHandsOutNoneOfItsMotions) {
  // The dwell comes before the move in the line's order, and the move is refused: no dwell either.
  std::istringstream in("G21\nG4 P1 G1 X1\n");
  GcodeReader reader(in, "part.ngc");
  ProgramMove move;
  EXPECT_FALSE(reader.Next(move));
  EXPECT_EQ(reader.Error(), "part.ngc:2:7: G1 needs a feedrate: no F has been given");
  EXPECT_FALSE(reader.Next(move));
}

TEST(GcodeReader, FileErrorsAndProgressAndCancelling) {
  EXPECT_EQ(ReadGcodeFile("/nonexistent/part.ngc").error, "G-code file /nonexistent/part.ngc does not exist.");

  std::string text;
  for (int i = 0; i < 10000; ++i) text += "G1 X" + std::to_string(i % 7) + " F600\n";
  std::vector<std::size_t> reports;
  std::istringstream in(text);
  const GcodeProgram whole = ReadGcodeProgram(in, "long.ngc", {}, [&](const GcodeProgress& p) {
    reports.push_back(p.lines);
    EXPECT_EQ(p.bytes, 11u * p.lines);  // "G1 Xd F600\n"
    return true;
  });
  ASSERT_TRUE(whole.ok()) << whole.error;
  EXPECT_EQ(reports, (std::vector<std::size_t>{4096, 8192}));
  EXPECT_EQ(whole.stats.lines, 10000u);

  std::istringstream again(text);
  const GcodeProgram cancelled = ReadGcodeProgram(again, "long.ngc", {}, [](const GcodeProgress&) { return false; });
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.error, "Reading long.ngc was cancelled at line 4096.");
  EXPECT_EQ(cancelled.path.size(), 4095u);
}

}  // namespace
}  // namespace korvath
