#pragma once

// Machine files: a machine's per-axis limits and its path limits, written in TOML.
//
//   name = "Three-axis mill, slow Z"
//   [path]              # optional, and each key in it: the run's own values otherwise
//   feedrate = 200      # mm/s
//   accel = 1000        # mm/s²
//   jerk = 1e6          # mm/s³
//   [axes.X]            # X Y Z A B C U V W, those the machine has
//   kind = "linear"     # or "rotary": degrees
//   velocity = 250      # units/s
//   accel = 1000        # units/s²
//   jerk = 1e6          # units/s³
//   travel = [-300, 300]  # units; a rotary axis without ends leaves it out
//
// Every limit is a finite number greater than 0; every key is known; travel's lower end is below
// its upper end.

#include <optional>
#include <string>
#include <string_view>

#include <korvath/motion/defaults.h>
#include <korvath/motion/machine_limits.h>

namespace korvath {

struct Machine {
  std::string name;  // the file's name without its extension when the file gives none
  // The path's limits; absent, the run's own.
  std::optional<double> feedrate;  // units/s
  std::optional<double> accel;     // units/s²
  std::optional<double> jerk;      // units/s³
  MachineLimits limits;
};

struct MachineFile {
  Machine machine;
  // One line a fault, in the order of the file: "mill.toml:12: axes.Z.accel: must be greater
  // than 0 (it is -250)"; a syntax error as "mill.toml:3:9: " and the parser's description.
  // Empty on success.
  std::string error;

  bool ok() const { return error.empty(); }
};

// `name` is how messages refer to the text.
MachineFile ParseMachine(std::string_view text, const std::string& name);

// Opens and reads the file at `path`; a missing or unreadable file is an error too.
MachineFile ReadMachineFile(const std::string& path);

// `run` with the machine's path limits where the machine gives them.
MotionLimits PathLimits(const Machine& machine, const MotionLimits& run);

// A few lines for a report: the name, the path's limits, then one line an axis.
std::string DescribeMachine(const Machine& machine);

}  // namespace korvath
