#pragma once

// A part program opened in the test bench: what Read runs in place of the three waypoints, and
// its programmed path, drawn thinly under the planned one so the blends can be seen.

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <korvath/motion/axes.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/motion/move_source.h>
#include <korvath/program/gcode/program_motion.h>
#include <korvath/tour/tour.h>

namespace korvath {

using PathPoint = std::array<double, 3>;  // X, Y, Z

struct BenchProgram {
  QString path;
  QString name;                        // the file's name, as the dialog shows it
  QString summary;                     // "120 lines, 48 moves, 6 arcs"
  QString ignored;                     // "M428 (line 4), M3 (line 6), S (line 6)"; empty when none
  // A G-code program's moves, each with its own feedrate under the dialog's; empty for a moves
  // file, whose targets all run at the dialog's feedrate.
  std::vector<ProgramMove> moves;
  // The same with every arc one move that keeps its shape, for a planner that runs arcs whole.
  std::vector<ProgramMove> wholeArcMoves;
  std::vector<AxisPosition> targets;   // a moves file's, in order from the origin
  // A G-code program's motions as programmed, arcs whole: what a run's path deviation is measured
  // from. Empty for a moves file, whose path is straight from target to target.
  std::vector<ProgramMotion> motions;
  std::vector<PathPoint> programmedPath;  // from the origin, arcs as they are programmed
  PathPoint low{}, high{};               // the programmed path's box, the origin included
  GcodePlane plane = GcodePlane::XY;     // the one most of its motions were made in
};

// Called with the share of the file read so far; returning false cancels the reading.
using ReadProgress = std::function<bool(double share)>;

struct ProgramLoad {
  std::shared_ptr<const BenchProgram> program;  // null on failure or when cancelled
  QString error;                                // with the file and the place, when it failed
  bool cancelled = false;
};

// Reads the file at `path`: a moves file when its first line that is not blank or a '#' comment
// starts with a number (one target a line, up to nine comma-separated axis values), else a
// G-code program.
ProgramLoad LoadProgram(const QString& path, const ReadProgress& progress = {});

// Every target the program visits, in order.
std::vector<AxisPosition> ProgramTargets(const BenchProgram& program);

}  // namespace korvath
