#pragma once

// The motion report in the bench's words: the line under the plot, and the cells of the report
// window's tables.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include <korvath/analysis/motion_report.h>

namespace korvath {

// "Total time 7.386 s; limits held" or the worst stretch over a limit, with its time and move.
QString SummaryLine(const MotionReport& report);

// The previous run against this one: "7.386 s → 6.851 s (−7.2 %); speed 100 % → 100 %, accel 81 % →
// 95 %, jerk 184 % → 99 %; corner deviation 2.76 → 0.31 mm": the total time, the worst share of each
// path limit and the largest corner deviation.
QString ComparisonLine(const MotionReport& previous, const MotionReport& current);

// What a row's values are: the plot's view that shows them when the row is chosen.
enum class RowQuantity { Velocity, Accel, Jerk };

// One row of a report table: its cells, the time of the sample it points at, and its quantity.
struct ReportRow {
  QStringList cells;
  double time = 0.0;  // s
  RowQuantity quantity = RowQuantity::Velocity;
};

struct ReportTable {
  QString title;
  QStringList header;
  std::vector<ReportRow> rows;
};

// Limits, violations, peaks per axis, corners and moves, each worst first as the report keeps them.
std::vector<ReportTable> ReportTables(const MotionReport& report);

// Totals: time, samples, moves, corners, exact stops, time spent slow.
QString ReportTotalsText(const MotionReport& report);

// The sample that lies nearest `time`: samples are taken at the end of each cycle from the first.
std::size_t SampleIndexAt(double time, double cycleTime);

}  // namespace korvath
