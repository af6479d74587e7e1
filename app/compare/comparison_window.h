#pragma once

// The Compare Planners table: a row per planner with its total time, its worst share of each limit
// and its largest distance from the programmed path.

#include <QDialog>
#include <vector>

#include "app/compare/planner_comparison.h"

class QLabel;
class QTableWidget;

namespace korvath {

class CComparisonWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CComparisonWindow(QWidget* parent = nullptr);

  // `what` names the input both planners ran: the program, or the three waypoints.
  void ShowFigures(const std::vector<PlannerFigures>& figures, const QString& what);
  QTableWidget* Table() const { return table_; }

 private:
  QLabel* caption_;
  QTableWidget* table_;
};

}  // namespace korvath
