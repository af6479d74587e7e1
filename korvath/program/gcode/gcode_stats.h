#pragma once

// What reading a program found, for its summary: lines, motions of each kind, the words read but
// ignored, and the path tolerances that G64 asked for.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <korvath/program/gcode/program_motion.h>

namespace korvath {

// A word that moves no axis here, as written on its first line ("S", "T", "M8", "G40"), and an M
// code the reader does not know ("M100"), unless the reading is strict.
struct IgnoredWord {
  std::string word;
  std::size_t count = 0;
  std::size_t firstLine = 0;
};

// G64 P (path tolerance) and Q (collinearity tolerance), in mm; blending stays the planner's.
struct PathTolerance {
  std::size_t line = 0;
  bool hasP = false, hasQ = false;
  double p = 0.0, q = 0.0;
};

// Distinct G64 tolerances kept for the summary; later ones are only counted.
inline constexpr std::size_t kMaxListedTolerances = 8;

struct GcodeStats {
  std::size_t lines = 0;  // read, up to the end of the program
  std::size_t rapids = 0;
  std::size_t feeds = 0;
  std::size_t arcs = 0;
  std::size_t chords = 0;  // the arcs' straight moves
  std::size_t dwells = 0;
  std::size_t stops = 0;  // M0, M1, M60
  std::vector<IgnoredWord> ignored;
  std::vector<PathTolerance> tolerances;
  std::size_t toleranceLines = 0;  // lines with G64 P or Q
  std::size_t firstPLine = 0;      // the first G64 P; 0 when none
  bool ended = false;              // by M2, M30 or a closing '%'
  // Rapids, feeds and arcs made while G17, G18 or G19 was in effect, in GcodePlane's order.
  std::array<std::size_t, 3> planeMotions{};

  std::size_t Motions() const { return rapids + feeds + arcs; }
};

// The plane a program works in: the one most of its motions were made in; a tie goes to G17, then
// G18, and a program that moves nothing works in G17.
inline GcodePlane MainPlane(const GcodeStats& stats) {
  const auto& n = stats.planeMotions;
  if (n[1] > n[0] && n[1] >= n[2]) return GcodePlane::ZX;
  if (n[2] > n[0] && n[2] > n[1]) return GcodePlane::YZ;
  return GcodePlane::XY;
}

}  // namespace korvath
