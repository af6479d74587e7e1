// The example machines under machines/: they read cleanly, say what their comments say, and the
// CAM fixtures run within their travel.

#include <korvath/machine/machine_file.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <korvath/program/gcode/gcode_reader.h>

namespace korvath {
namespace {

constexpr std::size_t kX = 0, kY = 1, kZ = 2, kA = 3, kC = 5;

Machine ReadExample(const std::string& name) {
  const MachineFile file = ReadMachineFile(std::string(KORVATH_MACHINES) + "/" + name);
  EXPECT_TRUE(file.ok()) << file.error;
  return file.machine;
}

TEST(ExampleMachines, TheMillsZIsAQuarterOfXAndY) {
  const Machine mill = ReadExample("mill-3axis-slow-z.toml");
  EXPECT_EQ(mill.name, "Three-axis mill, slow Z");
  EXPECT_TRUE(mill.feedrate && mill.accel && mill.jerk);
  const MachineLimits& axes = mill.limits;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) EXPECT_EQ(axes.axis[axis].present, axis <= kZ) << axis;
  EXPECT_EQ(axes.axis[kZ].accel, axes.axis[kX].accel / 4);
  EXPECT_EQ(axes.axis[kZ].accel, axes.axis[kY].accel / 4);
  EXPECT_LT(axes.axis[kZ].velocity, axes.axis[kX].velocity / 2);
}

TEST(ExampleMachines, TheTrunnionsRotariesAreInDegrees) {
  const Machine trunnion = ReadExample("trunnion-5axis.toml");
  const MachineLimits& axes = trunnion.limits;
  EXPECT_FALSE(trunnion.feedrate || trunnion.accel || trunnion.jerk);  // the run's own path limits
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    EXPECT_EQ(axes.axis[axis].present, axis <= kA || axis == kC) << axis;
  EXPECT_EQ(axes.axis[kX].accel, 1000);
  EXPECT_EQ(axes.axis[kY].accel, 1000);
  EXPECT_EQ(axes.axis[kZ].accel, 250);
  for (std::size_t rotary : {kA, kC}) {
    EXPECT_TRUE(axes.axis[rotary].rotary);
    EXPECT_EQ(axes.axis[rotary].velocity, 90);
    EXPECT_EQ(axes.axis[rotary].accel, 720);
  }
  EXPECT_TRUE(std::isinf(axes.axis[kC].travelMax));  // C turns without ends
}

// Every programmed point of a fixture, arcs at 64 points each, from the origin where a run starts;
// the first outside the machine's travel, or an empty string.
std::string FirstPointOutside(const MachineLimits& machine, const std::filesystem::path& program) {
  TravelVerdict verdict = CheckTravel(machine, AxisPosition{});
  GcodeReader reader(program.string(), GcodeOptions{});
  ProgramMotion motion;
  while (verdict.ok() && reader.ReadMotion(motion)) {
    verdict = CheckTravel(machine, motion.end);
    for (int k = 1; verdict.ok() && motion.kind == MotionKind::Arc && k < 64; ++k)
      verdict = CheckTravel(machine, PointOnArc(motion, k / 64.0));
    if (!verdict.ok()) return "line " + std::to_string(motion.line) + ": " + DescribeTravel(verdict);
  }
  EXPECT_EQ(reader.Error(), "") << program;
  return DescribeTravel(verdict);
}

TEST(ExampleMachines, TheCamFixturesRunWithinTheirTravel) {
  const MachineLimits mill = ReadExample("mill-3axis-slow-z.toml").limits;
  const MachineLimits trunnion = ReadExample("trunnion-5axis.toml").limits;
  int fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVATH_CAM_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    ++fixtures;
    EXPECT_EQ(FirstPointOutside(trunnion, entry.path()), "") << name;
    // The mill has no rotaries: the five-axis fixture is the trunnion's alone.
    const std::string onMill = FirstPointOutside(mill, entry.path());
    if (name.find("five_axis") == std::string::npos)
      EXPECT_EQ(onMill, "") << name;
    else
      EXPECT_NE(onMill.find("the machine has no A axis"), std::string::npos) << onMill;
  }
  EXPECT_GE(fixtures, 8);
}

}  // namespace
}  // namespace korvath
