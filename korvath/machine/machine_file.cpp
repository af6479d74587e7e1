/*
 * Reads a machine description in TOML into a Machine and gathers the faults it meets, so that one
 * pass can tell several. ReadMachineFile loads the text and hands it to ParseMachine. A syntax
 * error ends the work there, since no tree exists to walk; otherwise ReadMachine descends through
 * the tables to the single values. The readers share one Faults object, and a refused value adds a
 * message while the walk goes on. The result's error text stays empty when nothing was found; with
 * faults, the machine may be only partly filled.
 */
#include <korvath/machine/machine_file.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include <korvath/motion/message_number.h>

namespace korvath {
namespace {

// Serves the message only; MachineAxisIndex decides which names are accepted, so a change of axes
// has to reach both.
constexpr char kAxisList[] = "X, Y, Z, A, B, C, U, V, W";

// The faults of one file, each with its line, told in the order of the file.
class Faults {
 public:
  explicit Faults(std::string name) : name_(std::move(name)) {}

  void Add(const toml::source_region& where, const std::string& key, const std::string& what) {
    const std::size_t line = std::max<std::size_t>(where.begin.line, 1);
    faults_.push_back({line, name_ + ":" + std::to_string(line) + ": " + key + ": " + what});
  }

  std::string Text() {
    // The walk follows the tables' key order, not the file's, hence the sort. It must be stable so
    // that several faults on one line, such as the missing keys of one axis, stay in the order
    // they were found.
    std::stable_sort(faults_.begin(), faults_.end(), [](const Fault& a, const Fault& b) { return a.line < b.line; });
    std::string text;
    for (const Fault& fault : faults_) text += (text.empty() ? "" : "\n") + fault.text;
    return text;
  }

 private:
  struct Fault {
    std::size_t line;
    std::string text;
  };
  std::string name_;
  std::vector<Fault> faults_;
};

const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date or time";
    // Integers and floating-point values both end up here.
    default:
      return "a number";
  }
}

std::optional<double> ReadNumber(const toml::node& node, const std::string& key, Faults& faults) {
  if (!node.is_number()) {
    faults.Add(node.source(), key, std::string("must be a number, not ") + TypeName(node));
    return std::nullopt;
  }
  // An integer beyond 2^53 rounds as any double does, rather than being refused as inexact.
  const double value =
      node.is_integer() ? static_cast<double>(node.as_integer()->get()) : node.as_floating_point()->get();
  // TOML allows inf and nan as values, so being a number is not enough.
  if (!std::isfinite(value)) {
    faults.Add(node.source(), key, "must be a finite number (it is " + ExactNumber(value) + ")");
    return std::nullopt;
  }
  return value;
}

// A velocity, acceleration or jerk: a finite number greater than 0.
std::optional<double> ReadLimit(const toml::node& node, const std::string& key, Faults& faults) {
  const std::optional<double> value = ReadNumber(node, key, faults);
  // An empty value already has its fault from ReadNumber, so no second one is added.
  if (value && !(*value > 0.0)) {
    faults.Add(node.source(), key, "must be greater than 0 (it is " + ExactNumber(*value) + ")");
    return std::nullopt;
  }
  return value;
}

// Returns null once the fault is noted, and callers then skip the table. The pointer leads into
// the parsed tree and is valid only as long as that tree.
const toml::table* ReadTable(const toml::node& node, const std::string& key, Faults& faults) {
  const toml::table* table = node.as_table();
  if (!table) faults.Add(node.source(), key, std::string("must be a table, not ") + TypeName(node));
  return table;
}

// A refused value leaves its optional empty, just as a key that was not given; only the fault
// tells the two apart.
void ReadPath(const toml::table& table, Machine& machine, Faults& faults) {
  for (const auto& [name, node] : table) {
    const std::string key = "path." + std::string(name.str());
    if (name == "feedrate")
      machine.feedrate = ReadLimit(node, key, faults);
    else if (name == "accel")
      machine.accel = ReadLimit(node, key, faults);
    else if (name == "jerk")
      machine.jerk = ReadLimit(node, key, faults);
    else
      faults.Add(name.source(), key, "unknown key (the path takes feedrate, accel and jerk)");
  }
}

// [min, max], both finite, min below max.
void ReadTravel(const toml::node& node, const std::string& key, AxisLimits& axis, Faults& faults) {
  const toml::array* ends = node.as_array();
  if (!ends) {
    faults.Add(node.source(), key, std::string("must be [min, max], not ") + TypeName(node));
    return;
  }
  if (ends->size() != 2) {
    faults.Add(node.source(), key, "must be [min, max], two numbers (it has " + std::to_string(ends->size()) + ")");
    return;
  }
  // Both ends are read before either is judged, so two bad ends give two faults.
  const std::optional<double> low = ReadNumber((*ends)[0], key + "[0]", faults);
  const std::optional<double> high = ReadNumber((*ends)[1], key + "[1]", faults);
  if (!low || !high) return;
  // Equal ends are refused too: [5, 5] leaves no travel.
  if (!(*low < *high)) {
    faults.Add(node.source(), key,
               "its lower end must be below its upper end (they are " + ExactNumber(*low) + " and " + ExactNumber(*high) + ")");
    return;
  }
  // Written together and only after every check, so a refused travel leaves both ends as they
  // were.
  axis.travelMin = *low;
  axis.travelMax = *high;
}

bool ReadKind(const toml::node& node, const std::string& key, AxisLimits& axis, Faults& faults) {
  // The optional is empty for anything but a string, and an empty optional equals neither word, so
  // a wrong type and a wrong word meet in the same fault.
  const std::optional<std::string_view> kind = node.value<std::string_view>();
  if (kind == "linear" || kind == "rotary") {
    axis.rotary = kind == "rotary";
    return true;
  }
  faults.Add(node.source(), key, "must be \"linear\" or \"rotary\"");
  return false;
}

void ReadAxis(const toml::table& table, const std::string& prefix, AxisLimits& axis, Faults& faults) {
  axis.present = true;
  // Becomes true only for a valid kind. While the kind is missing or wrong, nobody can tell
  // whether travel is required, so its absence is not reported.
  bool kindRead = false;
  // A key given but wrong has its own fault and is not called missing as well.
  bool kind = false, velocity = false, accel = false, jerk = false, travel = false;
  const auto limit = [&](const toml::node& node, const std::string& key, double& field, bool& given) {
    given = true;
    // The field changes only when the value passes; a refused one keeps what the axis held before.
    if (const std::optional<double> value = ReadLimit(node, key, faults)) field = *value;
  };
  for (const auto& [name, node] : table) {
    const std::string key = prefix + "." + std::string(name.str());
    if (name == "kind") {
      kind = true;
      kindRead = ReadKind(node, key, axis, faults);
    } else if (name == "velocity") {
      limit(node, key, axis.velocity, velocity);
    } else if (name == "accel") {
      limit(node, key, axis.accel, accel);
    } else if (name == "jerk") {
      limit(node, key, axis.jerk, jerk);
    } else if (name == "travel") {
      travel = true;
      ReadTravel(node, key, axis, faults);
    } else {
      faults.Add(name.source(), key, "unknown key (an axis takes kind, velocity, accel, jerk and travel)");
    }
  }
  const auto missing = [&](bool given, const char* name, const char* what) {
    if (!given) faults.Add(table.source(), prefix + "." + name, std::string("missing: ") + what);
  };
  missing(kind, "kind", "\"linear\" or \"rotary\"");
  missing(velocity, "velocity", "the axis' top speed, units/s");
  missing(accel, "accel", "the axis' acceleration limit, units/s^2");
  missing(jerk, "jerk", "the axis' jerk limit, units/s^3");
  // Only a rotary axis may turn without ends.
  if (kindRead && !axis.rotary) missing(travel, "travel", "[min, max] in mm (only a rotary axis may leave it out)");
}

void ReadAxes(const toml::table& table, Machine& machine, Faults& faults) {
  // This is for an axes table that is there but empty; ReadMachine reports one that is absent.
  if (table.empty()) faults.Add(table.source(), "axes", "no axis given: add [axes.X] and the others the machine has");
  for (const auto& [name, node] : table) {
    const std::string key = "axes." + std::string(name.str());
    const std::size_t axis = MachineAxisIndex(name.str());
    // kAxisCount means no such axis and lies one past the last index, so it must be caught before
    // the array is used.
    if (axis == kAxisCount) {
      faults.Add(name.source(), key, std::string("unknown axis (the axes are ") + kAxisList + ")");
      continue;
    }
    if (const toml::table* limits = ReadTable(node, key, faults)) ReadAxis(*limits, key, machine.limits.axis[axis], faults);
  }
}

void ReadMachine(const toml::table& root, Machine& machine, Faults& faults) {
  bool axes = false;
  for (const auto& [name, node] : root) {
    const std::string key(name.str());
    if (name == "name") {
      if (const std::optional<std::string> text = node.value<std::string>())
        machine.name = *text;
      else
        faults.Add(node.source(), key, std::string("must be a string, not ") + TypeName(node));
    } else if (name == "path") {
      if (const toml::table* table = ReadTable(node, key, faults)) ReadPath(*table, machine, faults);
    } else if (name == "axes") {
      // Set before the type is checked, so that axes given as something else is called wrong but
      // not missing as well.
      axes = true;
      if (const toml::table* table = ReadTable(node, key, faults)) ReadAxes(*table, machine, faults);
    } else {
      faults.Add(name.source(), key, "unknown key (a machine file takes name, [path] and [axes.X] for each axis)");
    }
  }
  if (!axes) faults.Add(root.source(), "axes", "missing: add [axes.X] and the others the machine has");
}

}  // namespace

MachineFile ParseMachine(std::string_view text, const std::string& name) {
  MachineFile file;
  // The file name without folder and extension is the default, "mill" for "shop/mill.toml"; a name
  // key in the text replaces it.
  file.machine.name = std::filesystem::path(name).stem().string();
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& error) {
    const toml::source_position& at = error.source().begin;
    file.error = name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                 std::string(error.description());
    return file;
  }
  Faults faults(name);
  ReadMachine(root, file.machine, faults);
  file.error = faults.Text();
  return file;
}

MachineFile ReadMachineFile(const std::string& path) {
  // With an error code these queries do not throw; when one fails it returns false, so a path that
  // cannot be looked up is reported as not existing.
  std::error_code status;
  MachineFile file;
  if (std::filesystem::is_directory(path, status))
    file.error = "Machine file " + path + " is a folder, not a file.";
  else if (!std::filesystem::exists(path, status))
    file.error = "Machine file " + path + " does not exist.";
  if (!file.ok()) return file;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, "Machine file " + path + " cannot be opened for reading."};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMachine(text.str(), path);
}

MotionLimits PathLimits(const Machine& machine, const MotionLimits& run) {
  // Each limit falls back on its own: a machine that gives only accel keeps the run's feedrate and
  // jerk.
  return {machine.feedrate.value_or(run.feedrate), machine.accel.value_or(run.accel), machine.jerk.value_or(run.jerk)};
}

}  // namespace korvath
