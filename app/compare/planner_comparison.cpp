/*
 * Reduces a motion report to the few numbers that tell two planners apart, and turns them into
 * table text. Cells meet their headings by position alone, so ComparisonHeader and ComparisonCells
 * must keep the same six columns in the same order.
 */
#include "app/compare/planner_comparison.h"

#include <algorithm>

namespace korvath {

const char* PlannerName(PlannerKind kind) { return kind == PlannerKind::Smooth ? "smooth" : "blend"; }

PlannerKind OtherPlanner(PlannerKind kind) {
  return kind == PlannerKind::Smooth ? PlannerKind::Blend : PlannerKind::Smooth;
}

PlannerFigures FiguresOf(PlannerKind planner, const MotionReport& report, double pathDeviation) {
  // The larger share wins, so one quantity within its limit can't hide the other: 0.80 and 1.05
  // give 1.05.
  const auto worst = [&report](Quantity path, Quantity further) {
    return std::max(report.limit(path).share(), report.limit(further).share());
  };
  PlannerFigures figures;
  figures.planner = planner;
  figures.totalTime = report.totals.totalTime;
  figures.feedShare = worst(Quantity::PathSpeed, Quantity::AuxSpeed);
  figures.accelShare = worst(Quantity::PathAccel, Quantity::AuxAccel);
  figures.jerkShare = worst(Quantity::PathJerk, Quantity::AuxJerk);
  figures.pathDeviation = pathDeviation;
  return figures;
}

QStringList ComparisonHeader() {
  return {"planner", "total time (s)", "feed", "accel", "jerk", "path deviation (mm)"};
}

QStringList ComparisonCells(const PlannerFigures& f) {
  const auto percent = [](double share) { return QString::number(100.0 * share, 'f', 1) + " %"; };
  // Deviations keep three significant digits instead of fixed decimals, so a small one doesn't
  // vanish: 0.01234 shows as 0.0123.
  return {PlannerName(f.planner),        QString::number(f.totalTime, 'f', 3), percent(f.feedShare),
          percent(f.accelShare),         percent(f.jerkShare),                 QString::number(f.pathDeviation, 'g', 3)};
}

}  // namespace korvath
