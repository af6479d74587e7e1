/*
 * Puts a Machine into words: its name, a line for the path limits and a line for each axis that is
 * present, every line ended by a newline. Path limits the machine does not give are listed as the
 * run's own, which agrees with PathLimits, where the run's values fill those gaps.
 */
#include <korvath/machine/machine_file.h>

#include <cmath>
#include <vector>

#include <korvath/motion/message_number.h>

namespace korvath {
namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k)
    text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
  return text;
}

std::string PathLine(const Machine& machine) {
  struct Entry {
    const char* name;
    const std::optional<double>& value;
    const char* unit;
  };
  const Entry entries[] = {{"feedrate", machine.feedrate, " mm/s"}, {"accel", machine.accel, " mm/s^2"},
                           {"jerk", machine.jerk, " mm/s^3"}};
  // Each entry lands in exactly one list. With only a feedrate given, the line ends in "; the
  // run's own accel and jerk"; with none given, no semicolon comes before "the run's own feedrate,
  // accel and jerk".
  std::vector<std::string> given, own;
  for (const Entry& entry : entries) {
    if (entry.value)
      given.push_back(std::string(entry.name) + " " + MessageNumber(*entry.value) + entry.unit);
    else
      own.push_back(entry.name);
  }
  std::string line = "  path: ";
  for (std::size_t k = 0; k < given.size(); ++k) line += (k == 0 ? "" : ", ") + given[k];
  if (!own.empty()) line += (given.empty() ? "" : "; ") + ("the run's own " + Listed(own));
  return line + "\n";
}

std::string AxisLine(std::size_t axis, const AxisLimits& limits) {
  const std::string unit = limits.rotary ? " deg" : " mm";
  std::string line = std::string("  ") + MachineAxisName(axis) + (limits.rotary ? "  rotary" : "  linear");
  line += "  velocity " + MessageNumber(limits.velocity) + unit + "/s";
  line += ", accel " + MessageNumber(limits.accel) + unit + "/s^2";
  line += ", jerk " + MessageNumber(limits.jerk) + unit + "/s^3";
  // ReadTravel sets both ends or neither, so an axis whose file gives a travel is described by its
  // two numbers.
  if (std::isinf(limits.travelMin) && std::isinf(limits.travelMax))
    line += ", no travel ends";
  else
    line += ", travel " + MessageNumber(limits.travelMin) + " to " + MessageNumber(limits.travelMax) + unit;
  return line + "\n";
}

}  // namespace

std::string DescribeMachine(const Machine& machine) {
  std::string text = "machine: " + machine.name + "\n" + PathLine(machine);
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (machine.limits.axis[axis].present) text += AxisLine(axis, machine.limits.axis[axis]);
  return text;
}

}  // namespace korvath
