#include <korvath/program/path_deviation.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <korvath/program/gcode/gcode_reader.h>

namespace korvath {
namespace {

constexpr double kPi = std::numbers::pi;
// Coordinates up to 100 mm round at 1e-14 mm; the arcs' angles lose a few digits more.
constexpr double kOnPath = 1e-9;

std::vector<ProgramMotion> ReadMotions(const std::string& text) {
  std::istringstream in(text);
  GcodeReader reader(in, "test.ngc");
  std::vector<ProgramMotion> motions;
  ProgramMotion motion;
  while (reader.ReadMotion(motion)) motions.push_back(motion);
  EXPECT_EQ(reader.Error(), "");
  return motions;
}

// Feeds the motions as the deviation asks for them, then measures each point in turn.
std::vector<double> Distances(const std::vector<ProgramMotion>& motions, const std::vector<Vector3>& points) {
  PathDeviation deviation;
  std::size_t next = 0;
  std::vector<double> distances;
  for (const Vector3& point : points) {
    while (deviation.WantsMotions() && next < motions.size()) deviation.Add(motions[next++]);
    distances.push_back(deviation.Distance(point));
  }
  return distances;
}

// A point of the helix about the Z axis through (cx, cy): radius r, starting at angle a0 and
// height z0, rising `pitch` per turn counterclockwise.
struct Helix {
  double cx, cy, r, a0, z0, pitch;
  Vector3 At(double angle) const {
    return {cx + r * std::cos(a0 + angle), cy + r * std::sin(a0 + angle), z0 + pitch * angle / (2.0 * kPi)};
  }
  Vector3 Radial(double angle) const { return {std::cos(a0 + angle), std::sin(a0 + angle), 0.0}; }
  // Across the helix, normal to the radius and to the tangent.
  Vector3 Across(double angle) const {
    const double rise = pitch / (2.0 * kPi);
    const Vector3 tangent = {-r * std::sin(a0 + angle), r * std::cos(a0 + angle), rise};
    const Vector3 radial = Radial(angle);
    const Vector3 n = {radial.y * tangent.z - radial.z * tangent.y, radial.z * tangent.x - radial.x * tangent.z,
                       radial.x * tangent.y - radial.y * tangent.x};
    return n * (1.0 / std::sqrt(Dot(n, n)));
  }
};

// Lines, a quarter arc in each plane direction and back: every kind of motion once.
constexpr char kMixedProgram[] =
    "G21 G90 G17\n"
    "G0 X0 Y0 Z0\n"
    "G1 X20 Y0 F1200\n"            // along X
    "G3 X30 Y10 I0 J10\n"          // quarter circle about (20, 10), radius 10, counterclockwise
    "G4 P0.5\n"                    // a dwell holds (30, 10)
    "G2 X40 Y20 I10 J0\n"          // quarter circle about (40, 10), clockwise
    "M0\n"
    "G18 G3 X50 Z-10 I0 K-10\n";  // quarter circle in ZX about X 40, Z -10, from Z towards X

TEST(PathDeviation, PointsOnThePathAreOnIt) {
  const std::vector<ProgramMotion> motions = ReadMotions(kMixedProgram);
  std::vector<Vector3> points;
  for (double x = 0.0; x <= 20.0; x += 0.7) points.push_back({x, 0, 0});
  for (double a = 0.0; a <= kPi / 2; a += 0.05) points.push_back({20 + 10 * std::sin(a), 10 - 10 * std::cos(a), 0});
  points.push_back({30, 10, 0});
  for (double a = 0.0; a <= kPi / 2; a += 0.05) points.push_back({40 - 10 * std::cos(a), 10 + 10 * std::sin(a), 0});
  // The arc in ZX from (40, 20, 0) to (50, 20, -10), its angle b turning from Z towards X.
  for (double a = 0.0; a <= kPi / 2; a += 0.05) points.push_back({40 + 10 * std::sin(a), 20, -10 + 10 * std::cos(a)});
  const std::vector<double> distances = Distances(motions, points);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_LT(distances[i], kOnPath) << "point " << i;
}

TEST(PathDeviation, OffsetsAreMeasuredAsThemselves) {
  const std::vector<ProgramMotion> motions = ReadMotions(kMixedProgram);
  struct OffsetCase {
    const char* name;
    Vector3 point;
    double expected;
  };
  const OffsetCase cases[] = {
      {"beside the line", {5, 0.03, 0}, 0.03},
      {"above the line", {10, 0, -0.2}, 0.2},
      {"outside the first arc", {20 + 10.5 * std::sin(0.3), 10 - 10.5 * std::cos(0.3), 0}, 0.5},
      {"inside the first arc", {20 + 9.9 * std::sin(1.2), 10 - 9.9 * std::cos(1.2), 0}, 0.1},
      {"above the first arc", {20 + 10 * std::sin(1.4), 10 - 10 * std::cos(1.4), 0.25}, 0.25},
      {"past the end", {50, 20, -10.4}, 0.4},
      {"inside the second arc", {40 - 9.8 * std::cos(0.4), 10 + 9.8 * std::sin(0.4), 0}, 0.2},
      {"off the arc in ZX", {40 + 10.05 * std::sin(0.9), 20, -10 + 10.05 * std::cos(0.9)}, 0.05},
      {"beside the arc in ZX", {40 + 10 * std::sin(1.1), 20.07, -10 + 10 * std::cos(1.1)}, 0.07},
  };
  std::vector<Vector3> points;
  for (const OffsetCase& c : cases) points.push_back(c.point);
  const std::vector<double> distances = Distances(motions, points);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(distances[i], cases[i].expected, kOnPath) << cases[i].name;
}

TEST(PathDeviation, HelixOfThreeTurns) {
  // From (5, 0, 0) about the origin, three turns counterclockwise rising 6 mm: 2 mm a turn.
  const std::vector<ProgramMotion> motions = ReadMotions("G17 G1 X5 F600\nG3 X5 Y0 Z6 I-5 J0 P3\n");
  const Helix helix{0, 0, 5, 0, 0, 2};
  std::vector<Vector3> points;
  std::vector<double> expected;
  for (double a = 0.0; a <= 6 * kPi; a += 0.1) {
    points.push_back(helix.At(a));
    expected.push_back(0.0);
    // Radially and across the helix, less than half the gap between turns.
    points.push_back(helix.At(a) + helix.Radial(a) * 0.3);
    expected.push_back(0.3);
    points.push_back(helix.At(a) + helix.Across(a) * -0.2);
    expected.push_back(0.2);
  }
  // On the axis, level with a point of the last turn: the radius away from the helix.
  points.push_back({0, 0, 5.5});
  expected.push_back(5.0);
  const std::vector<double> distances = Distances(motions, points);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(distances[i], expected[i], kOnPath) << "point " << i;
}

// A raster of passes 30 mm long and 1 mm apart in 1 mm pieces: the path comes back beside itself
// every pass, and samples skip several pieces between them.
std::string Raster(int passes) {
  std::string text = "G21 G90 G17 G0 X0 Y0\nG1 F1200\n";
  for (int pass = 0; pass < passes; ++pass) {
    const bool forward = pass % 2 == 0;
    for (int i = 1; i <= 30; ++i) text += "X" + std::to_string(forward ? i : 30 - i) + "\n";
    text += "Y" + std::to_string(pass + 1) + "\n";
  }
  return text;
}

TEST(PathDeviation, CursorStaysOnItsPassBesideTheNext) {
  const int kPasses = 20;
  const std::vector<ProgramMotion> motions = ReadMotions(Raster(kPasses));
  // Every 2.5 mm within each pass, 0.3 mm towards the next pass (0.7 mm from it).
  std::vector<Vector3> points;
  for (int pass = 0; pass < kPasses; ++pass)
    for (double s = 1.0; s <= 29.0; s += 2.5)
      points.push_back({pass % 2 == 0 ? s : 30.0 - s, pass + 0.3, 0.0});
  const std::vector<double> distances = Distances(motions, points);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(distances[i], 0.3, kOnPath) << "point " << i;
}

TEST(PathDeviation, ManyShortMotionsPassedInOneSample) {
  // A circle of radius 20 in 0.2 mm chords; samples 3 mm apart pass 15 chords each, on the chords.
  std::string text = "G17 G0 X20 Y0\nG1 F1200\n";
  const int chords = static_cast<int>(2 * kPi * 20 / 0.2);
  std::vector<Vector3> corners;
  for (int i = 1; i <= chords; ++i) {
    const double a = 2 * kPi * i / chords;
    corners.push_back({20 * std::cos(a), 20 * std::sin(a), 0});
    text += "X" + std::to_string(corners.back().x) + " Y" + std::to_string(corners.back().y) + "\n";
  }
  const std::vector<ProgramMotion> motions = ReadMotions(text);
  std::vector<Vector3> points;
  for (std::size_t i = 0; i < motions.size(); i += 15) points.push_back(ToVector3(motions[i].end));
  const std::vector<double> distances = Distances(motions, points);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_LT(distances[i], kOnPath) << "point " << i;
}

TEST(PathDeviation, MeasureKeepsTheLargestAndItsSample) {
  const std::vector<ProgramMotion> motions = ReadMotions("G1 X10 F600\nG1 X10 Y10\n");
  PathDeviation deviation;
  for (const ProgramMotion& motion : motions) deviation.Add(motion);
  EXPECT_TRUE(std::isinf(PathDeviation().Distance({0, 0, 0})));  // no path yet

  const struct {
    double time, x, y;
    std::size_t line;
  } samples[] = {{0.0, 0, 0, 1}, {0.1, 5, 0.02, 1}, {0.2, 9.9, 0.1, 1}, {0.3, 10.05, 5, 2}, {0.4, 10, 10, 2}};
  for (const auto& s : samples) {
    MotionSample sample;
    sample.time = s.time;
    sample.position = ToAxisPosition({s.x, s.y, 0});
    sample.sourceLine = s.line;
    sample.move = s.line - 1;
    deviation.Measure(sample);
  }
  EXPECT_EQ(deviation.Samples(), 5u);
  // The corner at (10, 0) is 0.1 from (9.9, 0.1) in X, and the first line 0.1 in Y: both 0.1.
  EXPECT_NEAR(deviation.Largest().distance, 0.1, kOnPath);
  EXPECT_EQ(deviation.Largest().time, 0.2);
  EXPECT_EQ(deviation.Largest().sourceLine, 1u);
}


// Two rows of a raster in 0.2 mm pieces, 0.05 mm apart, the second coming back over the first. A
// point of the first row that lies on the second row must not pull the cursor there: the points
// after it are on the first row again and measure 0 from it.
TEST(PathDeviation, TheRunningLineHoldsTheCursorOnItsRow) {
  std::string program = "G1 X0 Y0 F600\n";
  for (int i = 1; i <= 50; ++i) program += "G1 X" + std::to_string(0.2 * i) + " Y0\n";
  program += "G1 X10 Y0.05\n";
  for (int i = 49; i >= 0; --i) program += "G1 X" + std::to_string(0.2 * i) + " Y0.05\n";
  const std::vector<ProgramMotion> motions = ReadMotions(program);
  ASSERT_EQ(motions.size(), 102u);

  PathDeviation deviation;
  std::size_t next = 0;
  const auto measure = [&](double x, double y, std::size_t line) {
    while (deviation.WantsMotions() && next < motions.size()) deviation.Add(motions[next++]);
    MotionSample sample;
    sample.position = ToAxisPosition({x, y, 0});
    sample.sourceLine = line;
    deviation.Measure(sample);
  };
  measure(1.0, 0.0, 6);   // on the first row, its line 6 (X1.0)
  measure(1.1, 0.05, 7);  // 0.05 off the first row, on the second: the nearest path
  for (int i = 0; i < 20; ++i) measure(1.2 + 0.1 * i, 0.0, 8 + i / 2);  // on the first row again
  // Without the line, the cursor follows the second point onto the second row, more than the
  // search's motions behind, and the first row's later points read 0.05 away.
  EXPECT_LT(deviation.Largest().distance, kOnPath);
}

}  // namespace
}  // namespace korvath
