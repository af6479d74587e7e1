#pragma once

// The lines a program's run adds to the summary: what was read and what was ignored.

#include <string>

#include <korvath/program/gcode/gcode_stats.h>

namespace korvath {

// Labelled lines ending in a newline, aligned with the tour's summary.
// `plannerTakesTolerance`: the planner turns corners within a tolerance, which G64 P sets;
// `arcsKept`: arcs went to it whole, not as chords.
std::string FormatProgramSummary(const GcodeStats& stats, bool plannerTakesTolerance = false, bool arcsKept = false);

}  // namespace korvath
