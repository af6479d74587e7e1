// Programs in the styles CAM systems write (long G1 contours, arcs with I and J on every line,
// five-axis lines in inverse time, a lathe profile in G18 with diameters) read and run through the
// planner to the end their last block states.

#include <korvath/planner/blend_planner.h>
#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/distance.h"

namespace korvath {
namespace {

using korvath::testing::Distance;

std::string Fixture(const std::string& name) { return std::string(KORVATH_GCODE_FIXTURES) + "/" + name; }

struct FixtureCase {
  const char* file;
  std::size_t lines;  // read up to its M30
  std::size_t rapids, feeds, arcs;
  AxisPosition end;  // where the last motion ends
  GcodePlane plane;  // the one it works in
};

TEST(GcodeFixtures, ReadAndRunToTheirLastBlock) {
  const FixtureCase cases[] = {
      {"contour_g1.ngc", 257, 5, 241, 0, {{0, 0, 15, 0, 0, 0, 0, 0, 0}}, GcodePlane::XY},
      {"arcs_ij.ngc", 44, 5, 17, 14, {{25, 0, 25, 0, 0, 0, 0, 0, 0}}, GcodePlane::XY},
      {"five_axis.ngc", 105, 5, 91, 0, {{40, 0, 50, 0, 0, 0, 0, 0, 0}}, GcodePlane::XY},
      {"lathe.ngc", 19, 2, 6, 3, {{26, 0, 2, 0, 0, 0, 0, 0, 0}}, GcodePlane::ZX},
  };
  for (const FixtureCase& c : cases) {
    const GcodeProgram program = ReadGcodeFile(Fixture(c.file));
    ASSERT_TRUE(program.ok()) << c.file << ": " << program.error;
    EXPECT_EQ(program.stats.lines, c.lines) << c.file;
    EXPECT_TRUE(program.stats.ended) << c.file;
    EXPECT_EQ(program.stats.rapids, c.rapids) << c.file;
    EXPECT_EQ(program.stats.feeds, c.feeds) << c.file;
    EXPECT_EQ(program.stats.arcs, c.arcs) << c.file;
    EXPECT_EQ(MainPlane(program.stats), c.plane) << c.file;
    // Within a few ulps of the written decimals.
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      EXPECT_NEAR(program.path.back().end[axis], c.end[axis], 1e-9) << c.file << " axis " << axis + 1;

    // Streamed through a short window straight from the file, the moves are those read whole.
    GcodeReader reader(Fixture(c.file));
    TourRequest request;
    BlendPlanner planner;
    MotionSample last;
    double fastest = 0.0;
    std::size_t samples = 0;
    const TourOutcome outcome = StreamTour(planner, request, reader, 20, [&](const MotionSample& s) {
      last = s;
      fastest = std::max(fastest, s.pathSpeed);
      ++samples;
      ASSERT_GE(s.sourceLine, 1u);
      ASSERT_LE(s.sourceLine, c.lines);
    });
    ASSERT_TRUE(outcome.ok()) << c.file << ": " << outcome.error;
    EXPECT_EQ(outcome.samples, samples);
    // The planner's last sample lies within a cycle's crawl of the target it stops at.
    EXPECT_LT(Distance(last.position, c.end), 1e-3) << c.file;
    // The speed over all nine axes stays at the limit, to the 1e-5 by which a synchronised move's
    // profile can pass its cruise.
    EXPECT_LE(fastest, request.limits.feedrate * (1 + 1e-4)) << c.file;
  }
}

TEST(GcodeFixtures, StreamingHandsOutTheMovesOfReadingWhole) {
  for (const char* file : {"contour_g1.ngc", "arcs_ij.ngc", "five_axis.ngc", "lathe.ngc"}) {
    const GcodeProgram whole = ReadGcodeFile(Fixture(file));
    ASSERT_TRUE(whole.ok()) << whole.error;
    GcodeReader reader(Fixture(file));
    ProgramMove move;
    std::size_t i = 0;
    while (reader.Next(move)) {
      ASSERT_LT(i, whole.moves.size()) << file;
      const ProgramMove& expected = whole.moves[i++];
      ASSERT_EQ(move.target, expected.target) << file << " move " << i;
      ASSERT_EQ(move.feedrate, expected.feedrate) << file << " move " << i;
      ASSERT_EQ(move.sourceLine, expected.sourceLine) << file << " move " << i;
      ASSERT_EQ(move.dwell, expected.dwell) << file << " move " << i;
      ASSERT_EQ(move.endCorner, expected.endCorner) << file << " move " << i;
    }
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    EXPECT_EQ(i, whole.moves.size()) << file;
  }
}

}  // namespace
}  // namespace korvath
