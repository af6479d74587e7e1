#pragma once

// The motion report of the last Read in a window beside the dialog: totals, and a table each for
// the limits, the stretches over them, the axes' peaks, the corners and the moves. Choosing a row
// asks for the plot's read-out at that row's sample, in the view of the row's quantity.

#include <QDialog>
#include <vector>

#include "app/report/report_text.h"

class QLabel;
class QTabWidget;
class QTableWidget;

namespace korvath {

class CMotionReportDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMotionReportDlg(QWidget* parent = nullptr);

  // `input` names what ran ("bracket.ngc"), `settings` under what ("blend planner, Accel 400, …");
  // `ignored` lists what its program's reader ignored, empty when nothing.
  void ShowReport(const MotionReport& report, const QString& input = {}, const QString& settings = {},
                  const QString& ignored = {});
  // Another program is open than the one this report is of.
  void MarkStale(const QString& open);
  QTabWidget* Tabs() const { return tabs_; }
  QTableWidget* Table(int tab) const;

 signals:
  void sampleChosen(double time, RowQuantity quantity);

 private:
  QTableWidget* AddTable(const ReportTable& table);
  void ChooseRow(int tab, int row);

  QLabel* subject_;
  QLabel* totals_;
  QLabel* ignored_;
  QTabWidget* tabs_;
  std::vector<std::vector<ReportRow>> rows_;  // per tab; the cells are in the tables
};

}  // namespace korvath
