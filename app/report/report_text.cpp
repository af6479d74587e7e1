/*
 * Turns a finished motion report into text: one-line summaries, and tables whose rows carry a time
 * and a quantity next to their cells. The table builders walk the report's lists in the order they
 * find them and do not sort, so a table is as well ordered as the report. Small formatters shared
 * by the builders fix the digits and the signs for absent values, so that a value reads alike in
 * each table. A row's time and quantity link it back to the plot, and they are taken from the
 * report's numbers, not parsed from the cells.
 */
#include "app/report/report_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvath {
namespace {

// Indexed by axis from 0, hence "axis 5" at index 4. With fewer names than kAxisCount the rest
// would be null pointers.
const char* const kAxisNames[kAxisCount] = {"X", "Y", "Z", "A", "axis 5", "axis 6", "axis 7", "axis 8", "axis 9"};
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

QString Number(double value) { return QString::number(value, 'g', 6); }
QString Seconds(double value) { return QString::number(value, 'f', 3); }
// `share` is a fraction, not a percentage: 0.954 gives "95.4 %".
QString Percent(double share) { return QString::number(100.0 * share, 'f', 1) + " %"; }
// Moves are counted from 1 for people; the report keeps the planner's serial, from 0.
QString Move(std::uint64_t serial) { return QString::number(serial + 1); }
QString Line(std::size_t sourceLine) { return sourceLine == 0 ? QString("-") : QString::number(sourceLine); }
QString YesNo(bool yes) { return yes ? "yes" : ""; }

// Groups quantities by the kind of limit they fall under; those under the feedrate limit leave the
// switch and get the velocity view.
RowQuantity QuantityOf(Quantity quantity) {
  switch (LimitOf(quantity)) {
    case LimitKind::Accel: return RowQuantity::Accel;
    case LimitKind::Jerk: return RowQuantity::Jerk;
    case LimitKind::Feedrate: break;
  }
  return RowQuantity::Velocity;
}

QString CauseText(const Violation& v) {
  // Tested before the part, so a synchronisation excess inside a corner blend is put down to
  // synchronisation.
  if (v.cause == ExcessCause::Synchronisation) return "synchronisation (by design, up to 125 %)";
  return v.part == MovePart::CornerBlend ? "in a corner blend" : "";
}

ReportTable LimitsTable(const MotionReport& report) {
  ReportTable table{"Limits", {"value", "peak", "limit", "of limit", "time (s)", "move", "line"}, {}};
  for (const LimitPeak& l : report.limits) {
    // Skips a quantity that has neither a peak nor a limit; one with a limit but no motion still
    // gets its row.
    if (l.peak.value == 0.0 && l.limitAtWorst == 0.0) continue;
    // Value, time and move come from `worst`, not `peak`: where the limit differs from move to
    // move, the highest value need not be the one that uses most of its limit.
    table.rows.push_back({{QuantityName(l.quantity), Number(l.worst.value) + " " + QuantityUnit(l.quantity),
                           Number(l.limitAtWorst), Percent(l.share()), Seconds(l.worst.place.time),
                           Move(l.worst.place.move), Line(l.worst.place.sourceLine)},
                          l.worst.place.time, QuantityOf(l.quantity)});
  }
  return table;
}

// A row points at the worst sample, not at the start of the stretch, so choosing it shows the
// excess at its height. The count in the title comes from the totals, not from the rows.
ReportTable ViolationsTable(const MotionReport& report) {
  ReportTable table{QString("Violations (%1)").arg(report.totals.violations),
                    {"value", "worst", "limit", "of limit", "from (s)", "to (s)", "move", "line", "note"},
                    {}};
  for (const Violation& v : report.violations)
    table.rows.push_back({{QuantityName(v.quantity), Number(v.worst.value) + " " + QuantityUnit(v.quantity),
                           Number(v.limit), Percent(v.share()), Seconds(v.start), Seconds(v.end),
                           Move(v.worst.place.move), Line(v.worst.place.sourceLine), CauseText(v)},
                          v.worst.place.time, QuantityOf(v.quantity)});
  return table;
}

ReportTable AxesTable(const MotionReport& report) {
  ReportTable table{"Axes", {"axis", "value", "peak", "time (s)", "move", "line"}, {}};
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    const AxisPeaks& a = report.axes[axis];
    // A nonzero peak in one of the three keeps all three rows of the axis.
    if (a.velocity.value == 0.0 && a.accel.value == 0.0 && a.jerk.value == 0.0) continue;  // did not move
    // `peak` refers into the report, which outlives this local array.
    const struct { const char* name; const char* unit; const Peak& peak; RowQuantity quantity; } rows[] = {
        {"|velocity|", "units/s", a.velocity, RowQuantity::Velocity},
        {"|accel|", "units/s^2", a.accel, RowQuantity::Accel},
        {"|jerk|", "units/s^3", a.jerk, RowQuantity::Jerk}};
    for (const auto& r : rows)
      table.rows.push_back({{kAxisNames[axis], r.name, Number(r.peak.value) + " " + r.unit, Seconds(r.peak.place.time),
                             Move(r.peak.place.move), Line(r.peak.place.sourceLine)},
                            r.peak.place.time, r.quantity});
  }
  return table;
}

// The turn is kept in radians, so pi/2 shows as 90. A corner without a blend shows "-" for its
// length, which sets it apart from a blend of length 0.
ReportTable CornersTable(const MotionReport& report) {
  ReportTable table{QString("Corners (%1)").arg(report.totals.corners),
                    {"move", "line", "time (s)", "turn (deg)", "speed", "allowed", "lowered", "blend", "deviation",
                     "exact stop"},
                    {}};
  for (const CornerRow& c : report.corners)
    table.rows.push_back({{Move(c.move), Line(c.sourceLine), Seconds(c.time), Number(c.turn * kDegreesPerRadian),
                           Number(c.speed), Number(c.speedLimit), YesNo(c.lowered),
                           c.blended ? Number(c.blendLength) : QString("-"), Number(c.deviation), YesNo(c.exactStop)},
                          c.time, RowQuantity::Velocity});
  return table;
}

// A move's row points at its start time, in the velocity view.
ReportTable MovesTable(const MotionReport& report) {
  ReportTable table{QString("Moves (%1)").arg(report.totals.moves),
                    {"move", "line", "start (s)", "end (s)", "duration (s)", "length", "feedrate", "peak speed",
                     "synchronised"},
                    {}};
  for (const MoveRow& m : report.moves)
    table.rows.push_back({{Move(m.move), Line(m.sourceLine), Seconds(m.start), Seconds(m.end), Seconds(m.duration),
                           Number(m.length), Number(m.feedrate), Number(m.peakSpeed), YesNo(m.synchronised)},
                          m.start, RowQuantity::Velocity});
  return table;
}

}  // namespace

QString SummaryLine(const MotionReport& report) {
  const QString total = QString("Total time %1 s").arg(Seconds(report.totals.totalTime));
  if (report.violations.empty()) return total + "; every limit held";
  // Relies on the report listing its violations worst first; in another order this line would name
  // the wrong stretch.
  const Violation& v = report.violations.front();
  QString where = QString("at %1 s, move %2").arg(Seconds(v.worst.place.time), Move(v.worst.place.move));
  if (v.worst.place.sourceLine != 0) where += QString(", line %1").arg(v.worst.place.sourceLine);
  // All six texts go in with one call, so a place marker inside an inserted text would not be
  // replaced in turn.
  QString line = QString("%1; worst: %2 %3 %4, %5 of its limit %6").arg(total, QuantityName(v.quantity),
      Number(v.worst.value), QuantityUnit(v.quantity), Percent(v.share()), where);
  if (v.cause == ExcessCause::Synchronisation) line += " (synchronisation)";
  return line;
}

QString ComparisonLine(const MotionReport& previous, const MotionReport& current) {
  const QString arrow = QString::fromUtf8(" \u2192 ");
  const double before = previous.totals.totalTime, after = current.totals.totalTime;
  QString line = Seconds(before) + " s" + arrow + Seconds(after) + " s";
  // A previous run of zero time has no percentage to give. From 7.386 s to 6.851 s the change is
  // 100 * -0.535 / 7.386 = -7.24, shown as 7.2 % with a minus.
  if (before > 0.0) {
    const double change = 100.0 * (after - before) / before;
    // A typographic minus, as the line is read, not parsed.
    const QString sign = change < 0.0 ? QString::fromUtf8("\u2212") : QString("+");
    line += QString(" (%1%2 %)").arg(sign, QString::number(std::fabs(change), 'f', 1));
  }
  const struct { const char* name; Quantity quantity; } limits[] = {
      {"speed", Quantity::PathSpeed}, {"accel", Quantity::PathAccel}, {"jerk", Quantity::PathJerk}};
  QStringList shares;
  for (const auto& l : limits) {
    // Whole percents, unlike the tables: 1.844 gives "184 %".
    const auto percent = [](double share) { return QString::number(100.0 * share, 'f', 0) + " %"; };
    shares << QString("%1 %2%3%4").arg(l.name, percent(previous.limit(l.quantity).share()), arrow,
                                       percent(current.limit(l.quantity).share()));
  }
  line += "; " + shares.join(", ");
  const auto deviation = [](const MotionReport& r) {
    // A run without corners yields 0.
    double largest = 0.0;
    for (const CornerRow& c : r.corners) largest = std::max(largest, c.deviation);
    return largest;
  };
  // Left out when neither run had a corner; if one had, the run without shows 0.
  if (previous.totals.corners > 0 || current.totals.corners > 0)
    line += "; corner deviation " + Number(deviation(previous)) + arrow + Number(deviation(current)) + " mm";
  return line;
}

std::vector<ReportTable> ReportTables(const MotionReport& report) {
  // This is also the tab order of the report window, which picks the violations table by its
  // index, 1, so a table put before it would break that choice.
  return {LimitsTable(report), ViolationsTable(report), AxesTable(report), CornersTable(report), MovesTable(report)};
}

QString ReportTotalsText(const MotionReport& report) {
  const ReportTotals& t = report.totals;
  // Each chained arg fills the lowest marker still open, so the calls must keep the markers'
  // order. The "10 %" in the text is no marker, as no digit follows the sign.
  return QString("Total time %1 s in %2 samples; %3 moves, %4 corners (%5 blended, %6 lowered by the look-ahead), "
                 "%7 exact stops; %8 s below 10 % of the feedrate; %9")
      .arg(Seconds(t.totalTime))
      .arg(t.samples)
      .arg(t.moves)
      .arg(t.corners)
      .arg(t.blendedCorners)
      .arg(t.loweredCorners)
      .arg(t.exactStops)
      .arg(Seconds(t.slowTime))
      .arg(report.limitsHeld() ? QString("every limit held.") : QString("%1 stretches over a limit.").arg(t.violations));
}

std::size_t SampleIndexAt(double time, double cycleTime) {
  // Sample i is taken at (i + 1) * cycleTime, hence the minus one: 0.0052 s at 0.001 s per cycle
  // rounds to 5 cycles, index 4. Times that round to no full cycle, negative ones too, give index
  // 0 instead of wrapping below it. The result is not capped at the last sample, as the count is
  // not known here.
  const double cycles = std::round(time / cycleTime);
  return cycles < 1.0 ? 0 : static_cast<std::size_t>(cycles) - 1;
}

}  // namespace korvath
