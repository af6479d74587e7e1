/*
 * Fills a read-only table with planner figures and keeps its caption true while the rest of the
 * dialog moves on. ShowFigures stores the input's name in what_, and the later calls depend on it:
 * ProgramChanged empties the table when the name differs, and MarkSettingsChanged acts only while
 * a name is held. The caption text doubles as the record of whether the figures are already marked
 * as earlier.
 */
#include "app/compare/comparison_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/dialog/dialog_units.h"

namespace korvath {

CComparisonWindow::CComparisonWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), caption_(new QLabel),
      table_(new QTableWidget) {
  setWindowTitle("Compare Planners");
  setObjectName("comparisonWindow");
  setFont(DialogFont());
  table_->setObjectName("comparisonTable");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->hide();
  // The columns must exist before the labels are set, since labels beyond the current column count
  // are dropped.
  table_->setColumnCount(static_cast<int>(ComparisonHeader().size()));
  table_->setHorizontalHeaderLabels(ComparisonHeader());
  caption_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption_);
  layout->addWidget(table_, 1);
}

void CComparisonWindow::ShowFigures(const std::vector<PlannerFigures>& figures, const QString& what,
                                    const QString& settings) {
  what_ = what;
  setWindowTitle(QString("Compare Planners \u2014 %1").arg(what));
  caption_->setText(QString("Both planners on %1, under the same limits%2; feed, accel and jerk are the worst "
                            "sample's share of its limit.")
                        .arg(what, settings.isEmpty() ? QString() : QString(" (%1)").arg(settings)));
  table_->setRowCount(static_cast<int>(figures.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QStringList cells = ComparisonCells(figures[static_cast<std::size_t>(row)]);
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so figures can be
      // shown repeatedly without freeing anything here.
      table_->setItem(row, column, item);
    }
  }
  // Must run after the cells are filled and before the widths are summed below, or the minimum
  // width would fit the earlier contents.
  table_->resizeColumnsToContents();
  // The table whole, without scroll bars: two rows need little room.
  int width = table_->verticalHeader()->width() + 2 * table_->frameWidth();
  for (int column = 0; column < table_->columnCount(); ++column) width += table_->columnWidth(column);
  int height = table_->horizontalHeader()->height() + 2 * table_->frameWidth();
  for (int row = 0; row < table_->rowCount(); ++row) height += table_->rowHeight(row);
  table_->setMinimumWidth(width);
  table_->setFixedHeight(height);
  adjustSize();
}

void CComparisonWindow::ProgramChanged(const QString& what) {
  // The same input keeps its figures. Otherwise what_ is cleared along with the rows, so a later
  // settings change finds nothing to mark.
  if (what == what_) return;
  what_.clear();
  table_->setRowCount(0);
  setWindowTitle(QString("Compare Planners \u2014 %1").arg(what));
  caption_->setText(QString("%1 is open: Compare Planners runs both planners on it.").arg(what));
}

void CComparisonWindow::MarkSettingsChanged() {
  // The prefix test stops a second edit from stacking the mark; ShowFigures rewrites the whole
  // caption and so removes it.
  if (what_.isEmpty() || caption_->text().startsWith("Earlier")) return;
  caption_->setText("Earlier settings: the dialog's have changed since. " + caption_->text());
}

QString CComparisonWindow::Caption() const { return caption_->text(); }

}  // namespace korvath
