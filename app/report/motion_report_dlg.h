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

  void ShowReport(const MotionReport& report);
  QTabWidget* Tabs() const { return tabs_; }
  QTableWidget* Table(int tab) const;

 signals:
  void sampleChosen(double time, RowQuantity quantity);

 private:
  QTableWidget* AddTable(const ReportTable& table);
  void ChooseRow(int tab, int row);

  QLabel* totals_;
  QTabWidget* tabs_;
  std::vector<std::vector<ReportRow>> rows_;  // per tab; the cells are in the tables
};

}  // namespace korvath
