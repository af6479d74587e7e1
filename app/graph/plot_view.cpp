#include "app/graph/plot_view.h"

#include <QChart>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

#include "app/graph/plot_decimation.h"
#include "app/graph/plot_export.h"

namespace korvath {
namespace {

// The graph's saved look.
const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kGridColour(0xC0, 0xC0, 0xC0);
const QColor kFrameColour(0x80, 0x80, 0x80);
inline constexpr char kFontFamily[] = "Arial";
inline constexpr double kTickFontPoints = 8.25;
inline constexpr double kTitleFontPoints = 9.75;
inline constexpr double kCaptionFontPoints = 8.25;
inline constexpr char kTickFormat[] = "%g";

inline constexpr double kCurvePenWidth = 1.5;   // pixels
inline constexpr double kWheelZoomStep = 0.8;   // share of the range kept per wheel notch
inline constexpr double kWheelNotch = 120.0;    // angle delta of one notch
inline constexpr int kTicksWanted = 6;          // about this many grid lines per axis
inline constexpr double kEmptyRangeHalfWidth = 1.0;  // shown around a range of zero width

QFont PlotFont(double points) {
  QFont font(kFontFamily);
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  return font;
}

// 1, 2 or 5 times a power of ten, near span / kTicksWanted.
double NiceTickInterval(double span) {
  const double raw = span / kTicksWanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  const double nice = mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0;
  return nice * power;
}

void SetAxisWindow(QValueAxis& axis, double low, double high) {
  if (!(std::isfinite(low) && std::isfinite(high))) return;
  if (!(high > low)) {
    low -= kEmptyRangeHalfWidth;
    high += kEmptyRangeHalfWidth;
  }
  // Dynamic ticks keep their old interval while the range changes: a range 1000 times wider
  // would lay out thousands of tick labels first. Fixed ticks stand in until the new interval is set.
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(low, high);
  axis.setTickAnchor(0.0);
  axis.setTickInterval(NiceTickInterval(high - low));
  axis.setTickType(QValueAxis::TicksDynamic);
}

}  // namespace

QColor ToQColor(CurveColourValue colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

PlotView::PlotView(QWidget* parent)
    : QChartView(new QChart, parent), chart_(chart()), axisX_(MakeAxis(Qt::AlignBottom)),
      axisY_(MakeAxis(Qt::AlignLeft)), readout_(new QGraphicsSimpleTextItem(chart_)) {
  StyleChart();
  connect(axisX_, &QValueAxis::rangeChanged, this, &PlotView::ScheduleRedraw);
  connect(axisY_, &QValueAxis::rangeChanged, this, &PlotView::ScheduleRedraw);
  connect(chart_, &QChart::plotAreaChanged, this, &PlotView::ScheduleRedraw);
  SetHorizontalCaption("Time");
  SetVerticalCaption("vel");
  SetAxisRanges(0.0, 1.0, 0.0, 1.0);
  AddCurve();
}

void PlotView::StyleChart() {
  chart_->setTitle(kPlotTitle);
  chart_->setTitleFont(PlotFont(kTitleFontPoints));
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setBackgroundBrush(kBackground);
  chart_->setBackgroundRoundness(0.0);
  chart_->setPlotAreaBackgroundVisible(true);
  chart_->setPlotAreaBackgroundBrush(kBackground);
  chart_->setPlotAreaBackgroundPen(QPen(kFrameColour));
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->legend()->setFont(PlotFont(kCaptionFontPoints));
  readout_->setFont(PlotFont(kCaptionFontPoints));
  readout_->setZValue(10.0);
  readout_->hide();
  setBackgroundBrush(kBackground);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  setMouseTracking(true);
  setToolTip("Wheel or drag to zoom, double-click to reset; right-click to save.");
}

QValueAxis* PlotView::MakeAxis(Qt::Alignment side) {
  auto* axis = new QValueAxis;
  axis->setLabelFormat(kTickFormat);
  axis->setLabelsFont(PlotFont(kTickFontPoints));
  axis->setTitleFont(PlotFont(kCaptionFontPoints));
  axis->setGridLineColor(kGridColour);
  axis->setLinePenColor(kFrameColour);
  axis->setTickType(QValueAxis::TicksDynamic);
  chart_->addAxis(axis, side);
  return axis;
}

void PlotView::ResetPlot() {
  RemoveCurves();
  AddCurve();
  activeCurve_ = 0;
}

void PlotView::SetAxisRanges(double xMin, double xMax, double yMin, double yMax) {
  requestedRange_ = QRectF(QPointF(xMin, yMin), QPointF(xMax, yMax));
  ResetZoom();
}

void PlotView::AppendCurve() { AddCurve(); }

void PlotView::AddPoint(double x, double y, std::int16_t curve) {
  if (curve < 0 || static_cast<std::size_t>(curve) >= curves_.size()) return;
  PlotCurve& target = curves_[static_cast<std::size_t>(curve)];
  target.points.emplace_back(x, y);
  target.pending = true;
  ScheduleCommit();
}

void PlotView::ActiveCurve(std::int16_t curve) {
  activeCurve_ = curve < 0 ? curves_.size() : static_cast<std::size_t>(curve);
}

void PlotView::CurveColour(CurveColourValue colour) {
  if (activeCurve_ >= curves_.size()) return;
  curves_[activeCurve_].colour = colour;
  ApplyCurveLook(activeCurve_);
}

void PlotView::SetHorizontalCaption(const QString& caption) { axisX_->setTitleText(caption); }

void PlotView::SetVerticalCaption(const QString& caption) { axisY_->setTitleText(caption); }

void PlotView::SetCurveNames(const QStringList& names) {
  names_ = names;
  for (std::size_t k = 0; k < curves_.size(); ++k) ApplyCurveLook(k);
}

void PlotView::AddCurve() {
  PlotCurve curve;
  curve.series = new QLineSeries;
  chart_->addSeries(curve.series);
  curve.series->attachAxis(axisX_);
  curve.series->attachAxis(axisY_);
  curves_.push_back(std::move(curve));
  ApplyCurveLook(curves_.size() - 1);
}

void PlotView::RemoveCurves() {
  for (PlotCurve& curve : curves_) {
    chart_->removeSeries(curve.series);
    delete curve.series;
  }
  curves_.clear();
}

// An empty curve has nothing to name in the legend.
void PlotView::ApplyCurveLook(std::size_t k) {
  PlotCurve& curve = curves_[k];
  QPen pen(ToQColor(curve.colour));
  pen.setWidthF(kCurvePenWidth);
  pen.setCosmetic(true);
  curve.series->setPen(pen);
  curve.series->setName(CurveName(names_, k));
  for (QLegendMarker* marker : chart_->legend()->markers(curve.series))
    marker->setVisible(!curve.points.empty());
}

void PlotView::ScheduleCommit() {
  if (commitScheduled_) return;
  commitScheduled_ = true;
  QMetaObject::invokeMethod(this, &PlotView::CommitPoints, Qt::QueuedConnection);
}

void PlotView::CommitPoints() {
  commitScheduled_ = false;
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    PlotCurve& curve = curves_[k];
    if (!curve.pending) continue;
    curve.pending = false;
    curve.sortedByX = IsSortedByX(curve.points);
    Redraw(k);
    ApplyCurveLook(k);
  }
}

void PlotView::ScheduleRedraw() {
  if (redrawScheduled_) return;
  redrawScheduled_ = true;
  QMetaObject::invokeMethod(this, &PlotView::RedrawAll, Qt::QueuedConnection);
}

void PlotView::RedrawAll() {
  redrawScheduled_ = false;
  for (std::size_t k = 0; k < curves_.size(); ++k)
    if (!curves_[k].pending) Redraw(k);
}

void PlotView::Redraw(std::size_t k) {
  const PlotCurve& curve = curves_[k];
  const QRectF area = chart_->plotArea();
  // Before the first layout the plot area is empty; the widget's size is a fair guess.
  const int columns = area.width() >= 1.0 ? static_cast<int>(area.width()) : std::max(width(), 1);
  const int rows = area.height() >= 1.0 ? static_cast<int>(area.height()) : std::max(height(), 1);
  const PlotWindow window{VisibleRange(), columns, rows};
  const bool shownWhole = curve.points.size() <= static_cast<std::size_t>(kPointsPerColumnKeptWhole * columns) &&
                          static_cast<std::size_t>(curve.series->count()) == curve.points.size();
  if (shownWhole) return;
  curve.series->replace(DecimateForDisplay(curve.points, curve.sortedByX, window));
}

QRectF PlotView::VisibleRange() const {
  return QRectF(QPointF(axisX_->min(), axisY_->min()), QPointF(axisX_->max(), axisY_->max()));
}

int PlotView::ShownPointCount(std::size_t curve) const {
  return curve < curves_.size() ? static_cast<int>(curves_[curve].series->count()) : 0;
}

void PlotView::ResetZoom() {
  SetAxisWindow(*axisX_, requestedRange_.left(), requestedRange_.right());
  SetAxisWindow(*axisY_, requestedRange_.top(), requestedRange_.bottom());
}

void PlotView::ZoomAround(QPointF value, double factor) {
  const QRectF range = VisibleRange();
  SetAxisWindow(*axisX_, value.x() + (range.left() - value.x()) * factor,
                value.x() + (range.right() - value.x()) * factor);
  SetAxisWindow(*axisY_, value.y() + (range.top() - value.y()) * factor,
                value.y() + (range.bottom() - value.y()) * factor);
}

void PlotView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  const QPointF inChart = chart_->mapFromScene(mapToScene(event->position().toPoint()));
  if (notches == 0.0 || !chart_->plotArea().contains(inChart)) return QChartView::wheelEvent(event);
  ZoomAround(chart_->mapToValue(inChart), std::pow(kWheelZoomStep, notches));
  event->accept();
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  ShowReadout(event->position());
}

// The right button opens the menu; the chart view would otherwise zoom out on it.
void PlotView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return event->accept();
  QChartView::mouseReleaseEvent(event);
}

void PlotView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QChartView::mouseDoubleClickEvent(event);
  ResetZoom();
  event->accept();
}

void PlotView::leaveEvent(QEvent* event) {
  readout_->hide();
  QChartView::leaveEvent(event);
}

void PlotView::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  ScheduleRedraw();
}

void PlotView::ShowReadout(QPointF viewPosition) {
  const QPointF inChart = chart_->mapFromScene(mapToScene(viewPosition.toPoint()));
  if (!chart_->plotArea().contains(inChart)) return readout_->hide();
  const QPointF value = chart_->mapToValue(inChart);
  readout_->setText(QString("%1 = %2   %3 = %4")
                        .arg(axisX_->titleText().isEmpty() ? "x" : axisX_->titleText())
                        .arg(value.x(), 0, 'g', 6)
                        .arg(axisY_->titleText().isEmpty() ? "y" : axisY_->titleText())
                        .arg(value.y(), 0, 'g', 6));
  readout_->setPos(chart_->plotArea().topLeft() + QPointF(6.0, 4.0));
  readout_->show();
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction("Save as &PNG...", this, [this] { SaveWithDialog(false); });
  menu.addAction("Save curves as &CSV...", this, [this] { SaveWithDialog(true); });
  menu.addSeparator();
  menu.addAction("&Reset zoom", this, &PlotView::ResetZoom);
  menu.exec(event->globalPos());
  event->accept();
}

void PlotView::SaveWithDialog(bool csv) {
  const QString path = csv ? QFileDialog::getSaveFileName(this, "Save curves as CSV", "curves.csv",
                                                          "CSV files (*.csv)")
                           : QFileDialog::getSaveFileName(this, "Save plot as PNG", "plot.png",
                                                          "PNG pictures (*.png)");
  if (path.isEmpty()) return;
  const QString error = csv ? SaveCsv(path) : SavePng(path);
  if (!error.isEmpty()) QMessageBox::warning(this, "KorvathPlanner", error);
}

QString PlotView::SavePng(const QString& path) {
  CommitPoints();
  const bool readoutShown = readout_->isVisible();
  readout_->hide();
  const QString error = SaveWidgetPng(*this, path);
  readout_->setVisible(readoutShown);
  return error;
}

QString PlotView::SaveCsv(const QString& path) const { return WriteCurvesCsv(path, curves_, names_); }

}  // namespace korvath
