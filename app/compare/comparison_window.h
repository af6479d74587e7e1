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

  // `what` names the input both planners ran: the program, or the three waypoints; `settings` the
  // limits they ran under.
  void ShowFigures(const std::vector<PlannerFigures>& figures, const QString& what, const QString& settings = {});
  // Another program is open: the figures of the one before go.
  void ProgramChanged(const QString& what);
  // The dialog's settings changed: the figures stay, marked as those of the earlier settings.
  void MarkSettingsChanged();
  QString Caption() const;
  QTableWidget* Table() const { return table_; }

 private:
  QLabel* caption_;
  QString what_;  // the input of the figures shown; empty when none are
  QTableWidget* table_;
};

}  // namespace korvath
