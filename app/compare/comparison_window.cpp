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
  table_->setColumnCount(static_cast<int>(ComparisonHeader().size()));
  table_->setHorizontalHeaderLabels(ComparisonHeader());
  caption_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption_);
  layout->addWidget(table_, 1);
}

void CComparisonWindow::ShowFigures(const std::vector<PlannerFigures>& figures, const QString& what) {
  caption_->setText(QString("Both planners on %1, under the same limits; feed, accel and jerk are the worst "
                            "sample's share of its limit.")
                        .arg(what));
  table_->setRowCount(static_cast<int>(figures.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QStringList cells = ComparisonCells(figures[static_cast<std::size_t>(row)]);
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, column, item);
    }
  }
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

}  // namespace korvath
