/*
 * Turns the command line into a TourCommand in two passes: CLI11 matches the names and stores the
 * typed texts in OptionTexts, then the Read functions parse those texts into the command's fields.
 * Errors travel as strings, where empty means success, and the first one ends the parse. The order
 * inside ReadCommand matters: ReadLimits must come before ReadProgramOptions, which takes the
 * feedrate as the rapid's default and ceiling, and ReadPlanner before ReadFit, which looks at the
 * planner kind.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <CLI/CLI.hpp>

#include <korvath/program/moves_file.h>
#include <korvath/program/number_text.h>
#include "tools/korvath_tour/npy_writer.h"
#include "tools/korvath_tour/sweep.h"
#include "tools/korvath_tour/tour_command.h"

namespace korvath {
namespace {

// The options as typed; numbers are read strictly after CLI11 has matched the names. A number not
// typed keeps its default value as it is, never formatted and read back.
struct OptionTexts {
  // Empty until typed: ReadLimits asks CLI11 whether the option was given and leaves the field's
  // own default otherwise.
  std::string accel, jerk, feedrate, cv;
  std::array<std::string, 3> waypoints;
  std::string movesPath;
  std::string gcodePath;
  std::string rapid;  // empty: the feedrate limit
  std::string arcTolerance;
  bool strict = false;
  bool noBlend = false;
  bool noFit = false;
  std::string planner = "blend";
  std::string tolerance;
  // The counts, the arc tolerance and the waypoints do hold their defaults as text, so a default
  // passes through the same parser as a typed value.
  std::string maxSamples = std::to_string(kDefaultMaxSamples);
  std::string window = std::to_string(kDefaultWindow);
  std::string csvPath;
  std::string npyPath;
  bool report = false;
  std::string reportJsonPath;
  bool check = false;
  bool timeOnly = false;
  bool pathDeviation = false;
  std::string sweep;
};

// Joins the values with commas, the form ReadWaypoint takes apart again: 10, 0, 5, 0 becomes
// "10,0,5,0". The separator is left out only while the text is still empty, that is before the
// first value.
std::string WaypointText(const TourWaypoint& waypoint) {
  std::string text;
  for (double value : waypoint) text += (text.empty() ? "" : ",") + FormatShortest(value);
  return text;
}

OptionTexts DefaultTexts() {
  OptionTexts texts;
  texts.arcTolerance = FormatShortest(GcodeOptions{}.arcTolerance);
  for (std::size_t i = 0; i < kDefaultWaypoints.size(); ++i) texts.waypoints[i] = WaypointText(kDefaultWaypoints[i]);
  return texts;
}

// "[default: 400]" for a help line; the value itself is never read back from this text.
std::string DefaultNote(double value) { return " [default: " + FormatShortest(value) + "]"; }

// CLI11 keeps references to the fields of `texts` and writes to them during the parse, so `texts`
// must outlive it. It must also hold its defaults already, because capture_default_str copies the
// current text into the help. Rules between options are declared here where CLI11 can express
// them; those that depend on an option's value, such as --cv with the smooth planner, are left to
// the Read functions.
void DeclareOptions(CLI::App& app, OptionTexts& texts) {
  const MotionLimits limits;
  app.add_option("--accel", texts.accel, "Acceleration limit of every move, units/s^2" + DefaultNote(limits.accel));
  app.add_option("--jerk", texts.jerk, "Jerk limit, units/s^3" + DefaultNote(limits.jerk));
  app.add_option("--feedrate", texts.feedrate,
                 "Feedrate of every move, units/s; with --gcode the highest path speed, which caps the "
                 "program's F words and the rapid speed" +
                     DefaultNote(limits.feedrate));
  app.add_option("--cv", texts.cv,
                 "With --planner blend: blend length at every corner, units" + DefaultNote(kDefaultBlendLength));
  app.add_option("--planner", texts.planner,
                 "blend: straight lines with corners blended over --cv (the default); smooth: every limit kept, "
                 "corners turned within --tolerance")
      ->check(CLI::IsMember({"blend", "smooth"}))
      ->capture_default_str();
  app.add_option("--tolerance", texts.tolerance,
                 "With --planner smooth: how far the path may leave the programmed corners, units (a program's "
                 "G64 P overrides it)" +
                     DefaultNote(SmoothSettings{}.tolerance));
  CLI::Option* moves = app.add_option("--moves", texts.movesPath,
                                      "File of targets, one a line: up to nine comma-separated axis values; "
                                      "replaces the waypoint tour, which then does not return to the origin");
  CLI::Option* gcode = app.add_option("--gcode", texts.gcodePath,
                                      "Part program in G-code (RS274/NGC), in mm or inches: its moves replace the "
                                      "waypoint tour and stream through --window");
  // An exclusion works both ways in CLI11, so declaring it on one of the two options is enough.
  // needs() goes one way: --rapid requires --gcode, but not the reverse.
  gcode->excludes(moves);
  app.add_option("--rapid", texts.rapid,
                 "With --gcode: speed of G0 moves, mm/s, at most the feedrate [default: the feedrate]")
      ->needs(gcode);
  app.add_option("--arc-tolerance", texts.arcTolerance,
                 "With --gcode: largest distance between an arc and the chords that run it, mm")
      ->capture_default_str()
      ->needs(gcode);
  app.add_flag("--strict", texts.strict,
               "With --gcode: refuse an M code the reader does not know, with its place, instead of listing it "
               "as ignored")
      ->needs(gcode);
  for (std::size_t i = 0; i < texts.waypoints.size(); ++i) {
    // The names count from 1 and the array from 0, so waypoints[0] is --wp1. ReadWaypoint builds
    // the same name for its messages.
    const std::string name = "--wp" + std::to_string(i + 1);
    CLI::Option* waypoint =
        app.add_option(name, texts.waypoints[i], "Waypoint " + std::to_string(i + 1) + " as X,Y,Z,A")
            ->capture_default_str();
    moves->excludes(waypoint);
    gcode->excludes(waypoint);
  }
  app.add_flag("--no-blend", texts.noBlend, "Run every corner to a stop instead of blending it");
  app.add_flag("--no-fit", texts.noFit,
               "With --planner smooth and --gcode or --moves: run every short line as it is, instead of fitting "
               "runs of them that trace a smooth shape into curves");
  app.add_option("--max-samples", texts.maxSamples, "Refuse a tour that needs more samples than this")
      ->capture_default_str();
  app.add_option("--window", texts.window,
                 "With --moves or --gcode: moves kept queued behind the running one while the file streams "
                 "through; "
                 "0 queues every move first")
      ->capture_default_str();
  CLI::Option* csv =
      app.add_option("--csv", texts.csvPath, "Write every sample to this CSV file, or - for standard output");
  // CLI11 takes a non-empty string from the check as a failure, so NpyPathError's text reaches the
  // user as a parse error and no later test of this path is needed.
  CLI::Option* npy = app.add_option("--npy", texts.npyPath, kNpyOptionHelp)->check(NpyPathError);
  CLI::Option* report = app.add_flag("--report", texts.report,
                                     "Print the motion report: peaks against the limits, violations, corners, "
                                     "moves and times, worst first");
  CLI::Option* json = app.add_option("--report-json", texts.reportJsonPath,
                                     "Write the motion report as JSON to this file, or - for standard output");
  CLI::Option* check = app.add_flag("--check",
                                    texts.check, "Exit with status 3, the violations on standard error, when the "
                                                 "motion went over a limit; 0 when every limit held");
  CLI::Option* timeOnly = app.add_flag("--time-only", texts.timeOnly,
                                       "Plan without sampling; print the total time and every move's start and "
                                       "duration");
  CLI::Option* deviation = app.add_flag("--path-deviation", texts.pathDeviation,
                                        "Print the samples' largest distance from the programmed path (its lines "
                                        "and true arcs), where and on which line");
  // These outputs are all made from samples, which a --time-only run does not take.
  for (CLI::Option* sampled : {csv, npy, report, json, check, deviation}) timeOnly->excludes(sampled);
  CLI::Option* sweep = app.add_option("--sweep", texts.sweep, kSweepOptionHelp);
  // --csv and --time-only are not in this list, so either of them can be typed together with
  // --sweep.
  for (CLI::Option* single : {npy, report, json, check, deviation}) sweep->excludes(single);
}

// One limit option: its name, the text typed and the field it fills.
struct LimitOption {
  // The text and the field are references into the caller's OptionTexts and TourCommand, so an
  // entry is good only while both live, and writing `field` changes the command directly.
  const char* name;
  const std::string& text;
  double& field;
};

// Limits typed replace their defaults; their rules are checked once, where a run starts.
std::string ReadLimits(const CLI::App& app, const OptionTexts& texts, TourCommand& command) {
  // --cv sits in the same table although it fills the planner's blend settings rather than the
  // motion limits: it is read by the same rule.
  const LimitOption options[] = {{"--accel", texts.accel, command.request.limits.accel},
                                 {"--jerk", texts.jerk, command.request.limits.jerk},
                                 {"--feedrate", texts.feedrate, command.request.limits.feedrate},
                                 {"--cv", texts.cv, command.planner.blend.blendLength}};
  for (const LimitOption& option : options) {
    // The count tells "not typed" from "typed but empty". With --accel 250 alone, accel becomes
    // 250 and the other three are skipped; an empty text that was typed still goes to ParseNumber.
    if (app.count(option.name) == 0) continue;
    const ParsedNumber number = ParseNumber(option.text);
    if (!number.ok()) return std::string(option.name) + ": " + number.error + ".";
    option.field = number.value;
  }
  return {};
}

// Each planner keeps its own setting: the blending planner's blend length, the smooth one's tolerance.
std::string ReadPlanner(const CLI::App& app, const OptionTexts& texts, TourCommand& command) {
  const bool smooth = texts.planner == "smooth";
  // Both mismatches are refused rather than ignored, so that a setting the chosen planner would
  // not use is never dropped silently. The test is on what was typed, because both settings have
  // defaults.
  if (smooth && app.count("--cv") > 0)
    return "--cv is the blend length of --planner blend; --planner smooth turns corners within --tolerance.";
  if (!smooth && app.count("--tolerance") > 0)
    return "--tolerance needs --planner smooth; --planner blend blends every corner over --cv.";
  if (!smooth) return {};
  command.planner.kind = PlannerKind::Smooth;
  command.gcode.keepArcs = true;  // the smooth planner runs arcs as they are
  // Without --tolerance the smooth settings keep the default that the help line shows.
  if (app.count("--tolerance") == 0) return {};
  const ParsedNumber number = ParseNumber(texts.tolerance);
  if (!number.ok()) return "--tolerance: " + number.error + ".";
  command.planner.smooth.tolerance = number.value;
  return {};
}

// --no-fit only means something where a fit could happen: the smooth planner running a file.
std::string ReadFit(const OptionTexts& texts, TourCommand& command) {
  const bool file = !texts.gcodePath.empty() || !texts.movesPath.empty();
  const bool smooth = command.planner.kind == PlannerKind::Smooth;
  if (texts.noFit && !smooth) return "--no-fit needs --planner smooth; --planner blend runs lines only.";
  if (texts.noFit && !file) return "--no-fit needs --gcode or --moves.";
  command.fitCurves = !texts.noFit;
  return {};
}

std::string ReadWaypoint(std::size_t index, const std::string& text, TourWaypoint& waypoint) {
  const std::string option = "--wp" + std::to_string(index + 1);
  const ParsedNumberList list = ParseNumberList(text);
  if (!list.ok()) return option + ": " + list.error + ".";
  // The count is checked before the copy, which would otherwise run past the waypoint's end on a
  // longer list. For --wp2 10,20,5 the message is "--wp2 takes 4 values X,Y,Z,A; it has 3."
  if (list.values.size() != waypoint.size())
    return option + " takes 4 values X,Y,Z,A; it has " + std::to_string(list.values.size()) + ".";
  std::copy(list.values.begin(), list.values.end(), waypoint.begin());
  return {};
}

std::string ReadProgramOptions(const OptionTexts& texts, TourCommand& command) {
  command.gcodePath = texts.gcodePath;
  const double feedrate = command.request.limits.feedrate;
  // The feedrate is the rapid speed unless --rapid replaces it below, so ReadLimits must have run.
  // With --feedrate 100, a --rapid of 80 is taken and one of 150 is refused.
  command.gcode.rapid = feedrate;
  command.gcode.strict = texts.strict;
  if (!texts.rapid.empty()) {
    if (std::string error = ReadPositiveNumber("--rapid", texts.rapid, command.gcode.rapid); !error.empty()) return error;
    // The feedrate is the highest path speed of the run: a faster rapid would be capped unseen.
    if (std::isfinite(feedrate) && command.gcode.rapid > feedrate)
      return "--rapid (" + FormatShortest(command.gcode.rapid) + ") is above --feedrate (" + FormatShortest(feedrate) +
             "), the highest path speed; raise --feedrate to run rapids faster.";
  }
  // Parsed for every program, typed or not: the text then holds the default.
  return ReadPositiveNumber("--arc-tolerance", texts.arcTolerance, command.gcode.arcTolerance);
}

std::string ReadTargets(const OptionTexts& texts, TourRequest& request) {
  if (!texts.movesPath.empty()) {
    // The targets are moved out before the error is looked at, so after a failure the request may
    // hold targets that the caller must not use.
    MovesFile file = ReadMovesFile(texts.movesPath);
    request.targets = std::move(file.targets);
    return file.error;
  }
  std::array<TourWaypoint, 3> waypoints{};
  // All three waypoints are read, typed or default, so changing just --wp2 keeps the other two.
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    const std::string error = ReadWaypoint(i, texts.waypoints[i], waypoints[i]);
    if (!error.empty()) return error;
  }
  request.targets = ClosedTourTargets(waypoints);
  return {};
}

// Fills the command step by step and returns at the first error, which leaves it partly filled.
// The moves file is read in the very last step, so a mistake in another option is reported without
// touching the file.
std::string ReadCommand(const CLI::App& app, const OptionTexts& texts, TourCommand& command) {
  if (std::string error = ReadLimits(app, texts, command); !error.empty()) return error;
  if (std::string error = ReadPlanner(app, texts, command); !error.empty()) return error;
  const ParsedCount maxSamples = ParseCount(texts.maxSamples);
  if (!maxSamples.ok()) return "--max-samples: " + maxSamples.error + ".";
  command.request.maxSamples = maxSamples.value;
  // Parsed even for the waypoint tour, which then uses 0, so a malformed --window is refused in
  // every run.
  const ParsedCount window = ParseCount(texts.window);
  if (!window.ok()) return "--window: " + window.error + ".";
  // The waypoint tour is four moves.
  command.window = texts.movesPath.empty() && texts.gcodePath.empty() ? 0 : window.value;
  command.request.blending = !texts.noBlend;
  if (std::string error = ReadFit(texts, command); !error.empty()) return error;
  command.csvPath = texts.csvPath;
  command.npyPath = texts.npyPath;
  command.report = texts.report;
  command.reportJsonPath = texts.reportJsonPath;
  command.check = texts.check;
  command.timeOnly = texts.timeOnly;
  command.pathDeviation = texts.pathDeviation;
  if (app.count("--sweep") > 0) {
    ParsedSweep sweep = ParseSweep(texts.sweep);
    if (!sweep.error.empty()) return sweep.error;
    command.sweep = sweep.range;
  }
  // A program returns here: its waypoint texts are not parsed and request.targets is not filled,
  // since the moves come from the program itself.
  if (!texts.gcodePath.empty()) return ReadProgramOptions(texts, command);
  command.movesPath = texts.movesPath;
  // The noun changes only for the built-in tour; targets from a file keep the command's default
  // one.
  if (texts.movesPath.empty()) command.targetNoun = "Waypoint";
  return ReadTargets(texts, command.request);
}

}  // namespace

ParsedTourCommand ParseTourCommand(int argc, const char* const* argv) {
  CLI::App app{"Plans a tour of moves with the jerk-limited planner, samples it every 0.001 s, "
               "prints a summary, optionally a motion report against the limits, and optionally writes every "
               "sample as CSV.",
               "korvath-tour"};
  // The defaults must be in place before the options are declared, and `texts` must stay alive
  // through app.parse, which writes to it.
  OptionTexts texts = DefaultTexts();
  DeclareOptions(app, texts);

  ParsedTourCommand parsed;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help by throwing too, with the exit code for success, so only the other
    // codes are errors.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
      parsed.helpText = app.help();
    else
      parsed.error = std::string(e.what()) + ". Run korvath-tour --help for the options.";
    return parsed;
  }
  // An empty path means "not given" everywhere below, so --moves "" would quietly run the waypoint
  // tour. The three tests after this one keep the same rule for their own options.
  if (app.count("--moves") > 0 && texts.movesPath.empty()) {
    parsed.error = "--moves: the file name is empty.";
    return parsed;
  }
  if (app.count("--gcode") > 0 && texts.gcodePath.empty()) {
    parsed.error = "--gcode: the file name is empty.";
    return parsed;
  }
  if (app.count("--csv") > 0 && texts.csvPath.empty()) {
    parsed.error = "--csv: the file name is empty; give a file name or - for standard output.";
    return parsed;
  }
  if (app.count("--report-json") > 0 && texts.reportJsonPath.empty()) {
    parsed.error = "--report-json: the file name is empty; give a file name or - for standard output.";
    return parsed;
  }
  // Both options use the same "-" for standard output, where the CSV rows and the JSON would end
  // up in one stream.
  if (texts.csvPath == kCsvToStdout && texts.reportJsonPath == kCsvToStdout) {
    parsed.error = "--csv and --report-json cannot both write to standard output; give one of them a file name.";
    return parsed;
  }
  parsed.error = ReadCommand(app, texts, parsed.command);
  return parsed;
}

}  // namespace korvath
