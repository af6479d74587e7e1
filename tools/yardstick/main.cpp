// korvath-yardstick: a program's time by the junction-deviation rule, to measure planners against.

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/program/moves_file.h>
#include <korvath/program/number_text.h>
#include "tools/yardstick/junction_estimate.h"

namespace korvath {
namespace {

constexpr char kUsage[] =
    "Usage: korvath-yardstick (--gcode FILE | --moves FILE) [--accel A] [--feedrate F] [--tolerance D]\n"
    "\n"
    "Estimates a program's time with constant-acceleration speed profiles and the junction-deviation\n"
    "corner rule, without a jerk limit: a yardstick for the planners.\n"
    "\n"
    "  --gcode FILE     part program in G-code, read as korvath-tour reads it\n"
    "  --moves FILE     file of targets, one a line, visited from the origin at the feedrate\n"
    "  --accel A        acceleration limit, units/s^2 [default: 400]\n"
    "  --feedrate F     highest speed, units/s: caps the program's F words; rapids run at it [default: 200]\n"
    "  --tolerance D    junction deviation and the arcs' chord sagitta, units [default: 0.01]\n"
    "\n"
    "Prints the time and the ideal time (every move at its feedrate throughout, and the dwells).\n";

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 2;

struct Arguments {
  std::string gcodePath, movesPath;
  YardstickSettings settings;
  bool help = false;
};

std::string ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      args.help = true;
      return {};
    }
    if (i + 1 == argc) return std::string(name) + " needs a value.";
    const std::string value = argv[++i];
    std::string error;
    if (name == "--gcode")
      args.gcodePath = value;
    else if (name == "--moves")
      args.movesPath = value;
    else if (name == "--accel")
      error = ReadPositiveNumber(name, value, args.settings.accel);
    else if (name == "--feedrate")
      error = ReadPositiveNumber(name, value, args.settings.feedrate);
    else if (name == "--tolerance")
      error = ReadPositiveNumber(name, value, args.settings.tolerance);
    else
      return "unknown option " + std::string(name) + ".";
    if (!error.empty()) return error;
  }
  if (args.gcodePath.empty() == args.movesPath.empty()) return "give one of --gcode FILE and --moves FILE.";
  return {};
}

std::string Estimate(const Arguments& args, YardstickTimes& times) {
  JunctionEstimate estimate(args.settings);
  if (!args.movesPath.empty()) {
    const MovesFile file = ReadMovesFile(args.movesPath);
    if (!file.ok()) return file.error;
    for (const AxisPosition& target : file.targets) estimate.AddTarget(target);
  } else {
    GcodeOptions options;
    options.rapid = args.settings.feedrate;
    options.arcTolerance = args.settings.tolerance;
    GcodeReader reader(args.gcodePath, options);
    ProgramMotion motion;
    while (reader.ReadMotion(motion)) estimate.Add(motion);
    if (!reader.Error().empty()) return reader.Error();
  }
  times = estimate.Finish();
  return {};
}

int Run(int argc, char** argv) {
  Arguments args;
  std::string error = ParseArguments(argc, argv, args);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  YardstickTimes times;
  if (error.empty()) error = Estimate(args, times);
  if (!error.empty()) {
    std::fprintf(stderr, "korvath-yardstick: %s\n", error.c_str());
    return kExitBadInput;
  }
  std::printf("time:        %.9g s\nideal time:  %.9g s\n", times.time, times.idealTime);
  std::printf("segments:    %zu\nrests:       %zu\n", times.segments, times.rests);
  return kExitOk;
}

}  // namespace
}  // namespace korvath

int main(int argc, char** argv) { return korvath::Run(argc, argv); }
