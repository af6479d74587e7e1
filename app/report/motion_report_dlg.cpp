/*
 * Shows one report at a time: a new one replaces the labels, throws away the old tables and builds
 * fresh ones. Beside the visible cells the window keeps each table's rows, indexed by tab and row,
 * since the cells hold text without the sample's quantity or exact time. A click or a change of
 * current row looks up the kept row and emits its sample. The tab order, the order of the kept
 * rows and the index captured by each table's handlers must therefore agree.
 */
#include "app/report/motion_report_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/dialog/dialog_units.h"

namespace korvath {
namespace {

inline constexpr char kCaption[] = "Motion Report";
inline constexpr int kStartWidth = 640;  // pixels: the widest table without scrolling
inline constexpr int kStartHeight = 420;

}  // namespace

// The main dialog stays above other windows; so must this one, or it opens behind it.
CMotionReportDlg::CMotionReportDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      subject_(new QLabel(this)), totals_(new QLabel(this)), ignored_(new QLabel(this)), tabs_(new QTabWidget(this)) {
  setWindowTitle(kCaption);
  setObjectName("motionReport");
  setFont(DialogFont());
  totals_->setObjectName("reportTotals");
  totals_->setWordWrap(true);
  totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  subject_->setObjectName("reportSubject");
  subject_->setWordWrap(true);
  ignored_->setObjectName("reportIgnored");
  ignored_->setWordWrap(true);
  // Hidden until a report brings ignored words; ShowReport decides this anew each time.
  ignored_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(subject_);
  layout->addWidget(totals_);
  layout->addWidget(ignored_);
  // The tabs alone have a stretch factor, so they take the extra height when the window grows.
  layout->addWidget(tabs_, 1);
  auto* hint = new QLabel("Choose a row to show its sample in the plot's read-out.", this);
  // Disabling a label greys its text.
  hint->setEnabled(false);
  layout->addWidget(hint);
  resize(kStartWidth, kStartHeight);
}

void CMotionReportDlg::MarkStale(const QString& open) {
  // There is nothing to mark before a report with an input name has been shown, and a second mark
  // would wrap the first, so marked text is left alone.
  if (subject_->text().isEmpty() || subject_->text().startsWith("Earlier")) return;
  subject_->setText(QString("Earlier run: %1 is open now. This report is of %2").arg(open, subject_->text()));
}

// Null when `tab` is out of range.
QTableWidget* CMotionReportDlg::Table(int tab) const { return qobject_cast<QTableWidget*>(tabs_->widget(tab)); }

void CMotionReportDlg::ShowReport(const MotionReport& report, const QString& input, const QString& settings,
                                  const QString& ignored) {
  setWindowTitle(input.isEmpty() ? QString(kCaption) : QString("%1 \u2014 %2").arg(kCaption, input));
  subject_->setText(input.isEmpty() ? QString() : QString("%1: %2").arg(input, settings));
  subject_->setVisible(!input.isEmpty());
  ignored_->setText("Ignored words: " + ignored);
  ignored_->setVisible(!ignored.isEmpty());
  // Read before the tabs go; it is -1 when there are none yet, which the std::max below turns into
  // 0.
  const int current = tabs_->currentIndex();
  while (tabs_->count() > 0) {
    QWidget* page = tabs_->widget(0);
    // removeTab leaves the page alive, so without the delete old tables would pile up with every
    // report.
    tabs_->removeTab(0);
    delete page;
  }
  // Cleared before the new tables are built, because AddTable takes its tab number from the size
  // of rows_.
  rows_.clear();
  totals_->setText(ReportTotalsText(report));
  // The violations table comes second, which is why the index below is 1.
  for (const ReportTable& table : ReportTables(report)) tabs_->addTab(AddTable(table), table.title);
  // The worst stretch first when there is one; else the tab the user was on.
  tabs_->setCurrentIndex(!report.limitsHeld() ? 1 : std::max(current, 0));
}

QTableWidget* CMotionReportDlg::AddTable(const ReportTable& table) {
  auto* widget = new QTableWidget(static_cast<int>(table.rows.size()), static_cast<int>(table.header.size()));
  widget->setHorizontalHeaderLabels(table.header);
  widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
  widget->setSelectionBehavior(QAbstractItemView::SelectRows);
  widget->setSelectionMode(QAbstractItemView::SingleSelection);
  widget->verticalHeader()->hide();
  widget->setAlternatingRowColors(true);
  for (int r = 0; r < widget->rowCount(); ++r) {
    const ReportRow& row = table.rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < row.cells.size(); ++c) {
      auto* item = new QTableWidgetItem(row.cells[c]);
      // Numbers line up on the right, words on the left.
      bool number = false;
      // Judged by the first word alone, so "812.5 units/s" counts as a number and "axis 5" as
      // words.
      row.cells[c].section(' ', 0, 0).toDouble(&number);
      item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      widget->setItem(r, c, item);
    }
  }
  widget->resizeColumnsToContents();
  widget->resizeRowsToContents();
  widget->horizontalHeader()->setStretchLastSection(true);
  const int tab = static_cast<int>(rows_.size());
  rows_.push_back(table.rows);
  // A click, or the arrow keys, choose a row; a click on the chosen row chooses it again.
  connect(widget, &QTableWidget::cellClicked, this, [this, tab](int row, int) { ChooseRow(tab, row); });
  // Arrow keys moving sideways within a row choose nothing new.
  connect(widget, &QTableWidget::currentCellChanged, this, [this, tab](int row, int, int previous, int) {
    if (row != previous) ChooseRow(tab, row);
  });
  return widget;
}

void CMotionReportDlg::ChooseRow(int tab, int row) {
  // The current row is -1 when a table loses its current cell, so a negative row is not a choice.
  if (tab < 0 || static_cast<std::size_t>(tab) >= rows_.size() || row < 0) return;
  const std::vector<ReportRow>& rows = rows_[static_cast<std::size_t>(tab)];
  if (static_cast<std::size_t>(row) >= rows.size()) return;
  const ReportRow& chosen = rows[static_cast<std::size_t>(row)];
  emit sampleChosen(chosen.time, chosen.quantity);
}

}  // namespace korvath
