#pragma once

// Compare Planners: both planners run on the same input under the same limits, set side by side by
// the figures that tell them apart.

#include <QString>
#include <QStringList>

#include <korvath/analysis/motion_report.h>
#include <korvath/tour/planner_choice.h>

namespace korvath {

const char* PlannerName(PlannerKind kind);  // "blend", "smooth"
PlannerKind OtherPlanner(PlannerKind kind);

struct PlannerFigures {
  PlannerKind planner = PlannerKind::Blend;
  double totalTime = 0.0;  // s, as planned
  // The worst sample against its limit, over the path and the further axes alike; above 1 is over.
  double feedShare = 0.0, accelShare = 0.0, jerkShare = 0.0;
  double pathDeviation = 0.0;  // mm: the largest distance of a sample from the programmed path
};

PlannerFigures FiguresOf(PlannerKind planner, const MotionReport& report, double pathDeviation);

// The comparison table's columns, and one planner's row.
QStringList ComparisonHeader();
QStringList ComparisonCells(const PlannerFigures& figures);

}  // namespace korvath
