// korvath-yardstick: a program's time by the junction-deviation rule, to measure planners against.

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include <korvath/machine/machine_file.h>
#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/program/moves_file.h>
#include <korvath/program/number_text.h>
#include "tools/yardstick/junction_estimate.h"

namespace korvath {
namespace {

// The bracketed defaults are plain text; they match the initial values in YardstickSettings and
// must be changed together with them.
constexpr char kUsage[] =
    "Usage: korvath-yardstick (--gcode FILE | --moves FILE) [--accel A] [--feedrate F] [--tolerance D]\n"
    "                         [--machine FILE]\n"
    "\n"
    "Estimates a program's time with constant-acceleration speed profiles and the junction-deviation\n"
    "corner rule, without a jerk limit: a yardstick for the planners.\n"
    "\n"
    "  --gcode FILE     part program in G-code, read as korvath-tour reads it\n"
    "  --moves FILE     file of targets, one a line, visited from the origin at the feedrate\n"
    "  --accel A        acceleration limit, units/s^2 [default: 400]\n"
    "  --feedrate F     highest speed, units/s: caps the program's F words; rapids run at it [default: 200]\n"
    "  --tolerance D    junction deviation and the arcs' chord sagitta, units [default: 0.01]\n"
    "  --machine FILE   machine file (TOML): each axis' velocity and acceleration lower every move's\n"
    "                   feedrate and acceleration, and its corners'; its [path] feedrate and accel\n"
    "                   stand in for --feedrate and --accel where those are not given; a program\n"
    "                   that leaves an axis' travel, or moves an axis the machine lacks, is refused\n"
    "\n"
    "Prints the time and the ideal time (every move at its feedrate throughout, and the dwells).\n";

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 2;

// Filled by ParseArguments, completed by TakeMachine, and only read from Estimate on.
struct Arguments {
  std::string gcodePath, movesPath, machinePath;
  YardstickSettings settings;
  // Record that the option was on the command line, since a value equal to the default could not
  // show it; TakeMachine uses them to decide whose limit wins.
  bool feedrateGiven = false, accelGiven = false;
  std::string machineName;
  bool help = false;
};

// Returns an error text, or an empty one on success. Options come as pairs of name and value, and
// a repeated option overwrites the earlier value. Parsing stops at the first fault.
std::string ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Help needs no value and ends parsing at once, skipping the check for an input file. Only a
    // name position counts: right after --gcode, the word --help is taken as the file.
    if (name == "--help" || name == "-h") {
      args.help = true;
      return {};
    }
    if (i + 1 == argc) return std::string(name) + " needs a value.";
    const std::string value = argv[++i];
    std::string error;
    if (name == "--gcode") {
      args.gcodePath = value;
    } else if (name == "--moves") {
      args.movesPath = value;
    } else if (name == "--machine") {
      args.machinePath = value;
    } else if (name == "--accel") {
      args.accelGiven = true;
      error = ReadPositiveNumber(name, value, args.settings.accel);
    } else if (name == "--feedrate") {
      args.feedrateGiven = true;
      error = ReadPositiveNumber(name, value, args.settings.feedrate);
    } else if (name == "--tolerance") {
      error = ReadPositiveNumber(name, value, args.settings.tolerance);
    } else {
      return "unknown option " + std::string(name) + ".";
    }
    if (!error.empty()) return error;
  }
  // Equal emptiness means neither or both were given, and both cases are refused.
  if (args.gcodePath.empty() == args.movesPath.empty()) return "give one of --gcode FILE and --moves FILE.";
  return {};
}

// The machine's axes, and its path limits where the command line gives none.
std::string TakeMachine(Arguments& args) {
  if (args.machinePath.empty()) return {};
  const MachineFile file = ReadMachineFile(args.machinePath);
  if (!file.ok()) return file.error;
  const Machine& machine = file.machine;
  // The command line wins over the machine file, which wins over the defaults. With --feedrate 150
  // and a file feedrate of 300, 150 stays; the axis limits taken below still apply on top.
  if (!args.feedrateGiven && machine.feedrate) args.settings.feedrate = *machine.feedrate;
  if (!args.accelGiven && machine.accel) args.settings.accel = *machine.accel;
  args.settings.machine = machine.limits;
  args.machineName = machine.name;
  return {};
}

// A program that leaves the machine's travel has no time on it.
std::string TravelError(const Arguments& args, const JunctionEstimate& estimate) {
  const TravelVerdict& travel = estimate.Travel();
  if (travel.ok()) return {};
  const std::size_t place = estimate.TravelPlace();
  // Place 0 comes from the constructor's check of the origin, made before any line or target is
  // added.
  if (place == 0) return "the start, the origin, leaves the machine's travel: " + DescribeTravel(travel) + ".";
  if (!args.movesPath.empty())
    return args.movesPath + " target " + std::to_string(place) + ": " + DescribeTravel(travel) + ".";
  return args.gcodePath + ":" + std::to_string(place) + ": " + DescribeTravel(travel) + ".";
}

std::string Estimate(const Arguments& args, YardstickTimes& times) {
  JunctionEstimate estimate(args.settings);
  if (!args.movesPath.empty()) {
    const MovesFile file = ReadMovesFile(args.movesPath);
    if (!file.ok()) return file.error;
    for (const AxisPosition& target : file.targets) estimate.AddTarget(target);
  } else {
    GcodeOptions options;
    // Copied from the settings, so TakeMachine must have run first to bring in a machine's
    // feedrate.
    options.rapid = args.settings.feedrate;
    options.arcTolerance = args.settings.tolerance;
    GcodeReader reader(args.gcodePath, options);
    ProgramMotion motion;
    while (reader.ReadMotion(motion)) estimate.Add(motion);
    // ReadMotion returning false ends the loop; the error text tells a finished program from a
    // failed read.
    if (!reader.Error().empty()) return reader.Error();
  }
  times = estimate.Finish();
  // Travel is judged after the whole program has been fed, so a read error is reported ahead of a
  // travel error. The times are already filled by then, and Run prints them only if the returned
  // text is empty.
  return TravelError(args, estimate);
}

int Run(int argc, char** argv) {
  Arguments args;
  std::string error = ParseArguments(argc, argv, args);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  YardstickTimes times;
  // Each step runs only if the ones before it left error empty, so the first failure is the one
  // reported.
  if (error.empty()) error = TakeMachine(args);
  if (error.empty()) error = Estimate(args, times);
  if (!error.empty()) {
    // A machine file's faults come a line each; each line carries the program's name.
    std::size_t start = 0;
    // Prints each piece that ends in a newline; the call after the loop prints what remains, so a
    // single-line error goes straight there.
    for (std::size_t end; (end = error.find('\n', start)) != std::string::npos; start = end + 1)
      std::fprintf(stderr, "korvath-yardstick: %s\n", error.substr(start, end - start).c_str());
    std::fprintf(stderr, "korvath-yardstick: %s\n", error.substr(start).c_str());
    return kExitBadInput;
  }
  std::printf("time:        %.9g s\nideal time:  %.9g s\n", times.time, times.idealTime);
  std::printf("segments:    %zu\nrests:       %zu\n", times.segments, times.rests);
  if (args.settings.machine) std::printf("machine:     %s\n", args.machineName.c_str());
  return kExitOk;
}

}  // namespace
}  // namespace korvath

int main(int argc, char** argv) { return korvath::Run(argc, argv); }
