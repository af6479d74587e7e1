/*
 * Turns a finished motion report into plain text, either as the full set of sections or as one
 * line per violation. Each section function builds its heading from the totals and its rows from
 * the kept tables, so the counts stay complete when only the worst rows are listed. Cells are
 * formatted to strings first and collected in a Table, which can align the columns only once it
 * has seen all rows. Nothing is measured or sorted here: rows appear in the order the report holds
 * them.
 */
#include <korvath/motion/message_number.h>
#include <korvath/analysis/motion_report.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numbers>

namespace korvath {
namespace {

// Indexed by axis number, so the order must match that of the axis values.
constexpr const char* kAxisNames[kAxisCount] = {"X", "Y", "Z", "A", "axis 5", "axis 6", "axis 7", "axis 8", "axis 9"};
// A turn of π / 2 becomes 90 degrees.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

std::string Fixed(double value, int decimals) {
  char text[48];
  // The size passed in makes snprintf cut longer text at 47 characters instead of writing past the
  // buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Takes a fraction, not a percentage: 0.25 becomes "25.0 %".
std::string Percent(double share) { return Fixed(100.0 * share, 1) + " %"; }

std::string Line(std::size_t sourceLine) { return sourceLine == 0 ? "-" : std::to_string(sourceLine); }

// Moves are counted from 1 for people; the records keep the planner's serial, from 0.
std::string Move(std::uint64_t serial) { return std::to_string(serial + 1); }

// The position up to the last axis that is off zero, X, Y and Z always.
std::string Position(const AxisPosition& p) {
  // The loop ends with the highest axis that is off zero. If only index 4 is set beyond Z, five
  // values are shown, with the zero at index 3 kept so that the places still tell the axes apart.
  std::size_t shown = 3;
  for (std::size_t i = 3; i < kAxisCount; ++i)
    if (p[i] != 0.0) shown = i + 1;
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) text += (i == 0 ? "" : ", ") + MessageNumber(p[i]);
  return text;
}

// Columns padded to their widest cell; numbers right-aligned, words left.
class Table {
 public:
  // The header is stored as the first row, so it takes part in the column widths like any other.
  explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  std::string Text() const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
      // Rows may differ in length; the widths grow to the longest one and new columns start at
      // zero.
      widths.resize(std::max(widths.size(), row.size()));
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const auto& row : rows_) {
      std::string line = "  ";
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string& cell = row[c];
        // The width is the maximum over the same cells, so this unsigned difference cannot wrap.
        // Lengths are counted in bytes.
        const std::string pad(widths[c] - cell.size(), ' ');
        // Only the first character decides: "+25.0 %" and the placeholder "-" go to the right,
        // "yes" to the left. The first column is always left-aligned, even when it holds move
        // numbers. The cast is needed because isdigit is undefined for negative char values.
        const bool word = c == 0 || cell.empty() || !(std::isdigit(static_cast<unsigned char>(cell[0])) ||
                                                      cell[0] == '-' || cell[0] == '+');
        line += (word ? cell + pad : pad + cell) + "  ";
      }
      // Removes the padding after the last cell. If a line held nothing but blanks, the search
      // would return npos, and npos + 1 wraps to 0, which erases the whole line.
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    return text;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// "3 corners", "1 corner", "40 moves, the worst 20 shown".
std::string Shown(std::size_t kept, std::size_t all, const std::string& one, const std::string& many) {
  const std::string count = std::to_string(all) + " " + (all == 1 ? one : many);
  return kept == all ? count : count + ", the worst " + std::to_string(kept) + " shown";
}

std::string LimitSource(const std::optional<double>& set) { return set ? "" : " (each move's own)"; }

// Part and cause both come from the worst sample of the stretch, so the text need not fit its
// other samples.
std::string CauseText(const Violation& v) {
  std::string where = v.part == MovePart::CornerBlend ? "corner blend" : v.part == MovePart::AuxOnly ? "further axes only" : "line";
  if (v.cause == ExcessCause::Synchronisation) where += "; synchronised move: path re-timed to the further axes, by design up to 1/0.8 of the feedrate";
  return where;
}

std::string LimitsSection(const MotionReport& r) {
  const ReportSettings& s = r.settings;
  std::string text = "Limits checked: feedrate" + (s.feedrate ? " " + MessageNumber(*s.feedrate) + " units/s" : LimitSource(s.feedrate)) +
                     ", acceleration" + (s.accel ? " " + MessageNumber(*s.accel) + " units/s^2" : LimitSource(s.accel)) +
                     ", jerk" + (s.jerk ? " " + MessageNumber(*s.jerk) + " units/s^3" : LimitSource(s.jerk)) + ".\n";
  text += "A value over its limit by more than " + Fixed(100.0 * kLimitTolerance, 1) +
          " % counts as a violation. Path values are the lengths of the X, Y, Z vectors, the further axes' of A to axis 9.\n\n";
  Table table({"value", "peak", "limit", "share", "unit", "time s", "move", "line", "position"});
  for (const LimitPeak& p : r.limits) {
    // A quantity that never rose above zero has nothing to show, for instance the further axes in
    // a tour that leaves them at rest.
    if (p.peak.value == 0.0 && p.limitAtWorst == 0.0) continue;
    // The worst share is recorded only where a positive limit applied. Without one the row falls
    // back to the plain peak, and its limit and share read zero.
    const Peak& at = p.worst.value > 0.0 ? p.worst : p.peak;
    table.Add({QuantityName(p.quantity), MessageNumber(at.value), MessageNumber(p.limitAtWorst), Percent(p.share()),
               QuantityUnit(p.quantity), Fixed(at.place.time, 3), Move(at.place.move), Line(at.place.sourceLine),
               Position(at.place.position)});
  }
  return text + table.Text();
}

std::string ViolationsSection(const MotionReport& r) {
  std::string text = "\nViolations: ";
  // Asks the total and not the table, which is also empty when the settings keep no rows.
  if (r.totals.violations == 0) return text + "none; every limit held.\n";
  text += Shown(r.violations.size(), r.totals.violations, "stretch", "stretches") + ", worst first.\n";
  Table table({"value", "worst", "limit", "over", "unit", "from s", "to s", "samples", "move", "line", "where"});
  // The column gives the excess alone: a share of 1.25 prints as "+25.0 %". Move and line are
  // those of the worst sample, which may lie in a later move than the start of the stretch.
  for (const Violation& v : r.violations)
    table.Add({QuantityName(v.quantity), MessageNumber(v.worst.value), MessageNumber(v.limit), "+" + Percent(v.share() - 1.0),
               QuantityUnit(v.quantity), Fixed(v.start, 3), Fixed(v.end, 3), std::to_string(v.samples),
               Move(v.worst.place.move), Line(v.worst.place.sourceLine), CauseText(v)});
  return text + table.Text();
}

std::string AxesSection(const MotionReport& r) {
  std::string text = "\nPeaks per axis (velocity units/s, acceleration units/s^2, jerk units/s^3; time s, move):\n";
  Table table({"axis", "|velocity|", "time", "move", "|accel|", "time", "move", "|jerk|", "time", "move"});
  std::string still;
  for (std::size_t i = 0; i < kAxisCount; ++i) {
    const AxisPeaks& a = r.axes[i];
    // An exact comparison works here, as the peaks start at 0.0 and are replaced only by something
    // larger.
    if (a.velocity.value == 0.0 && a.accel.value == 0.0 && a.jerk.value == 0.0) {
      still += (still.empty() ? "" : ", ") + std::string(kAxisNames[i]);
      continue;
    }
    std::vector<std::string> row = {kAxisNames[i]};
    // Three cells per peak after the axis name make ten, in the order of the header; a change to
    // one has to be made in the other.
    for (const Peak* p : {&a.velocity, &a.accel, &a.jerk}) {
      row.push_back(MessageNumber(p->value));
      row.push_back(Fixed(p->place.time, 3));
      row.push_back(Move(p->place.move));
    }
    table.Add(std::move(row));
  }
  text += table.Text();
  if (!still.empty()) text += "  Not moved: " + still + ".\n";
  return text;
}

std::string CornersSection(const MotionReport& r) {
  std::string text = "\nCorners: " + Shown(r.corners.size(), r.totals.corners, "corner", "corners") +
                     ", worst first (largest deviation, then slowest).\n";
  // The heading stays in place without a table, so the number of corners can still be read when no
  // rows were kept.
  if (r.corners.empty()) return text;
  Table table({"move", "line", "time s", "turn deg", "speed units/s", "own limit", "lowered", "blend units",
               "deviation units", "corner point"});
  // "yes" and "stop" never compete for the same cell: a lowered corner is blended, and an exact
  // stop is not.
  for (const CornerRow& c : r.corners)
    table.Add({Move(c.move), Line(c.sourceLine), Fixed(c.time, 3), Fixed(c.turn * kDegreesPerRadian, 1),
               MessageNumber(c.speed), MessageNumber(c.speedLimit), c.lowered ? "yes" : c.exactStop ? "stop" : "no",
               MessageNumber(c.blendLength), MessageNumber(c.deviation),
               MessageNumber(c.point.x) + ", " + MessageNumber(c.point.y) + ", " + MessageNumber(c.point.z)});
  return text + table.Text();
}

std::string MovesSection(const MotionReport& r) {
  std::string text = "\nMoves: " + Shown(r.moves.size(), r.totals.moves, "move", "moves") + ", longest first.\n";
  if (r.moves.empty()) return text;
  Table table({"move", "line", "start s", "end s", "duration s", "dwell s", "length units", "further axes units",
               "feedrate units/s", "peak speed units/s"});
  // A synchronised move is marked beside its peak speed, since its path may run above the feedrate
  // shown in the column before.
  for (const MoveRow& m : r.moves)
    table.Add({Move(m.move), Line(m.sourceLine), Fixed(m.start, 4), Fixed(m.end, 4), Fixed(m.duration, 4),
               m.dwell > 0.0 ? Fixed(m.dwell, 3) : "-", MessageNumber(m.length), MessageNumber(m.auxLength), MessageNumber(m.feedrate),
               MessageNumber(m.peakSpeed) + (m.synchronised ? " (synchronised)" : "")});
  return text + table.Text();
}

std::string TotalsSection(const MotionReport& r) {
  const ReportTotals& t = r.totals;
  std::string text = "\nTotals:\n";
  // The two times need not agree: the first is taken from the plan, the second from the last
  // sample received.
  text += "  total time:   " + Fixed(t.totalTime, 4) + " s planned, the last sample at " + Fixed(t.steppedTime, 3) + " s\n";
  if (t.dwellTime > 0.0) text += "  dwells:       " + Fixed(t.dwellTime, 3) + " s held at targets\n";
  text += "  slow:         " + Fixed(t.slowTime, 3) + " s below " + Fixed(100.0 * kSlowSpeedShare, 0) + " % of the feedrate\n";
  text += "  samples:      " + std::to_string(t.samples) + "\n";
  // The line is left open on purpose: the count of moves without a sample may follow, and the
  // corners text below begins with the line break.
  text += "  moves:        " + std::to_string(t.moves);
  if (t.movesWithoutSample > 0)
    text += ", and " + std::to_string(t.movesWithoutSample) + " that ended within a cycle, without a sample of their own";
  text += "\n  corners:      " + std::to_string(t.corners) + ", " + std::to_string(t.blendedCorners) + " blended, " +
          std::to_string(t.loweredCorners) + " lowered\n";
  text += "  exact stops:  " + std::to_string(t.exactStops) + "\n";
  text += "  violations:   " + std::to_string(t.violations) + "\n";
  return text;
}

}  // namespace

// The title brings its own blank line and each later section starts with a line break, so
// LimitsSection has to stay first for the spacing to hold.
std::string FormatReport(const MotionReport& report) {
  return "Motion report\n\n" + LimitsSection(report) + ViolationsSection(report) + AxesSection(report) +
         CornersSection(report) + MovesSection(report) + TotalsSection(report);
}

// Returns an empty string when there were no violations, so a caller can print the result
// unconditionally.
std::string FormatViolations(const MotionReport& report) {
  std::string text;
  for (const Violation& v : report.violations) {
    // The std::string in the middle is required, because two C strings cannot be joined with +.
    text += QuantityName(v.quantity) + std::string(" ") + MessageNumber(v.worst.value) + " " + QuantityUnit(v.quantity) +
            " over its limit " + MessageNumber(v.limit) + " by " + Percent(v.share() - 1.0) + " from " + Fixed(v.start, 3) +
            " s to " + Fixed(v.end, 3) + " s, move " + Move(v.worst.place.move) +
            (v.worst.place.sourceLine ? ", line " + std::to_string(v.worst.place.sourceLine) : "") + " (" +
            CauseText(v) + ")\n";
  }
  // The comparison guards the unsigned subtraction. With 25 stretches counted and 20 listed, the
  // last line reports 5 more.
  if (report.violations.size() < report.totals.violations)
    text += std::to_string(report.totals.violations - report.violations.size()) + " more violations not listed.\n";
  return text;
}

}  // namespace korvath
