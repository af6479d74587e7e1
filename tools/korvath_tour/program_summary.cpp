/*
 * Turns the reader's counts into labelled text lines. FormatProgramSummary puts the lines together
 * and leaves out those for dwells and tolerances when there is nothing to tell, while ignored
 * words are reported even when there are none.
 */
#include "tools/korvath_tour/program_summary.h"

#include <cstdio>

#include <korvath/motion/message_number.h>

namespace korvath {
namespace {

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Two rapids, nine lines and one arc cut into 8 chords read "12 (2 rapids, 9 lines, 1 arc as 8
// chords)"; an arc kept whole ends in "1 arc run whole".
std::string Moves(const GcodeStats& stats, bool arcsKept) {
  std::string text = std::to_string(stats.Motions()) + " (" + Count(stats.rapids, "rapid", "rapids") + ", " +
                     Count(stats.feeds, "line", "lines") + ", " + Count(stats.arcs, "arc", "arcs");
  if (stats.arcs > 0) text += arcsKept ? " run whole" : " as " + Count(stats.chords, "chord", "chords");
  return text + ")";
}

std::string Ignored(const GcodeStats& stats) {
  if (stats.ignored.empty()) return "none";
  std::string text;
  for (const IgnoredWord& word : stats.ignored) {
    if (!text.empty()) text += ", ";
    text += word.word + (word.count > 1 ? " x" + std::to_string(word.count) : "") + " (line " +
            std::to_string(word.firstLine) + ")";
  }
  return text;
}

std::string Tolerances(const GcodeStats& stats, bool plannerTakesTolerance) {
  std::string text;
  for (const PathTolerance& t : stats.tolerances) {
    if (!text.empty()) text += ", ";
    text += (t.hasP ? "P" + MessageNumber(t.p) : "") + (t.hasP && t.hasQ ? " " : "") + (t.hasQ ? "Q" + MessageNumber(t.q) : "") +
            " mm (line " + std::to_string(t.line) + ")";
  }
  // The list may be shorter than the number of lines counted: 12 lines with 10 listed add " and 2
  // more lines". The difference is unsigned, so the count must never be below the list's size.
  const std::size_t unlisted = stats.toleranceLines - stats.tolerances.size();
  if (unlisted > 0) text += " and " + Count(unlisted, "more line", "more lines");
  if (plannerTakesTolerance)
    return text + (stats.firstPLine > 0 ? "; G64 P sets the path tolerance of the moves after it" : "; Q not used");
  // Each motion carries its P, but this planner blends every corner by its fixed CV.
  if (stats.firstPLine > 0)
    return text + "; G64 P read, CV used instead (first on line " + std::to_string(stats.firstPLine) + ")";
  return text + "; read only: corners blend by CV";
}

}  // namespace

std::string FormatProgramSummary(const GcodeStats& stats, bool plannerTakesTolerance, bool arcsKept) {
  std::string text = "program lines:       " + std::to_string(stats.lines) + "\n" +
                     "program moves:       " + Moves(stats, arcsKept) + "\n";
  if (stats.dwells + stats.stops > 0)
    text += "dwells and stops:    " + Count(stats.dwells, "dwell", "dwells") + ", " +
            Count(stats.stops, "stop", "stops") + "\n";
  text += "ignored words:       " + Ignored(stats) + "\n";
  if (stats.toleranceLines > 0) text += "G64 tolerances:      " + Tolerances(stats, plannerTakesTolerance) + "\n";
  return text;
}

}  // namespace korvath
