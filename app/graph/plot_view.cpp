#include "app/graph/plot_view.h"

#include <QChart>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/graph/plot_decimation.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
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
inline constexpr int kTickFormatDigits = 6;  // what %g shows

inline constexpr double kCurvePenWidth = 1.5;   // pixels
inline constexpr double kWheelZoomStep = 0.8;   // share of the range kept per wheel notch
inline constexpr double kWheelNotch = 120.0;    // angle delta of one notch
inline constexpr int kTicksWanted = 6;          // about this many grid lines per axis
inline constexpr double kEmptyRangeHalfWidth = 1.0;  // shown around a range of zero width
inline constexpr double kFitMargin = 0.04;      // share of the data's span left free on each side
inline constexpr double kScaleTolerance = 1e-3; // relative mismatch of equal scales let stand
inline constexpr double kLimitPenWidth = 1.0;   // pixels
const QColor kLimitColour(0x40, 0x40, 0x40);
const QColor kHiddenEntryColour(0xA0, 0xA0, 0xA0);
const QColor kReferenceColour(0x50, 0x50, 0x50);
inline constexpr double kReferencePenWidth = 1.0;  // pixels: thinner than a curve
inline constexpr double kGhostPenWidth = 1.0;
inline constexpr double kGhostLightness = 0.65;  // share of white mixed into a ghost's colour
inline constexpr qint64 kCommitSpacing = 4;      // a commit's cost waited before the next one

// A first long run takes a page fault for every 4 KiB its points reach, which costs more than
// storing them on a virtual machine; large pages take one for every 2 MiB. Linux only, advice only.
void AdviseLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

QColor Lighter(const QColor& c, double share) {
  const auto mix = [share](int v) { return static_cast<int>(v + (255 - v) * share); };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}
inline constexpr double kMarkRadius = 4.0;      // pixels, the circle around a marked sample
inline constexpr double kReadoutInset = 6.0;    // pixels between the read-out and the plot's edges
inline constexpr int kSmallestBand = 4;         // pixels a side: a shorter drag is a click
inline constexpr char kShownProperty[] = "korvathShown";  // a legend marker's asked visibility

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

// A range of zero width, or reversed, is shown as a small window around its value.
QRectF Widened(QRectF range) {
  range = range.normalized();
  if (!(range.width() > 0.0)) range.adjust(-kEmptyRangeHalfWidth, 0.0, kEmptyRangeHalfWidth, 0.0);
  if (!(range.height() > 0.0)) range.adjust(0.0, -kEmptyRangeHalfWidth, 0.0, kEmptyRangeHalfWidth);
  return range;
}

// %g while its six digits tell the ticks apart; zoomed far in, as many decimals as the interval has,
// so that 100.000002 and 100.000004 do not both read "100".
QString TickFormat(double low, double high, double tickInterval) {
  const int intervalDigit = static_cast<int>(std::floor(std::log10(tickInterval) + 1e-9));
  const double largest = std::max(std::fabs(low), std::fabs(high));
  const int leadingDigit = static_cast<int>(std::floor(std::log10(std::max(largest, tickInterval))));
  if (leadingDigit - intervalDigit + 1 <= kTickFormatDigits) return kTickFormat;
  return QString("%.%1f").arg(std::max(0, -intervalDigit));
}

// Significant digits that tell apart values a pixel apart, six at least: the cursor's read-out
// zoomed far in must not read the same across the plot.
int DigitsToResolve(double value, double unitsPerPixel) {
  if (!(unitsPerPixel > 0.0) || !std::isfinite(value)) return kTickFormatDigits;
  const int leading = static_cast<int>(std::floor(std::log10(std::max(std::fabs(value), unitsPerPixel))));
  const int resolved = static_cast<int>(std::floor(std::log10(unitsPerPixel)));
  return std::clamp(leading - resolved + 1, kTickFormatDigits, 17);
}

void SetAxisWindow(QValueAxis& axis, double low, double high, double tickInterval) {
  if (!(std::isfinite(low) && std::isfinite(high) && high > low)) return;
  axis.setLabelFormat(TickFormat(low, high, tickInterval));
  // Dynamic ticks keep their old interval while the range changes: a range 1000 times wider
  // would lay out thousands of tick labels first. Fixed ticks stand in until the new interval is set.
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(low, high);
  axis.setTickAnchor(0.0);
  axis.setTickInterval(tickInterval);
  axis.setTickType(QValueAxis::TicksDynamic);
}

bool IsFinite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.right()) && std::isfinite(r.top()) && std::isfinite(r.bottom());
}

}  // namespace

QColor ToQColor(CurveColourValue colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

PlotView::PlotView(QWidget* parent)
    : QChartView(new QChart, parent), chart_(chart()), axisX_(MakeAxis(Qt::AlignBottom)),
      axisY_(MakeAxis(Qt::AlignLeft)), readout_(new QGraphicsSimpleTextItem(chart_)),
      readoutGround_(new QGraphicsRectItem(readout_)),
      band_(new QRubberBand(QRubberBand::Rectangle, viewport())), referenceSeries_(new QLineSeries),
      runSeries_(new QLineSeries) {
  StyleChart();
  QPen referencePen(kReferenceColour);
  referencePen.setWidthF(kReferencePenWidth);
  referencePen.setCosmetic(true);
  referenceSeries_->setPen(referencePen);
  chart_->addSeries(referenceSeries_);
  referenceSeries_->attachAxis(axisX_);
  referenceSeries_->attachAxis(axisY_);
  referenceSeries_->setVisible(false);
  for (QLegendMarker* marker : chart_->legend()->markers(referenceSeries_))
    connect(marker, &QLegendMarker::clicked, this, [this, marker] { OnLegendMarkerClicked(marker); });
  QPen runPen(Qt::black);
  runPen.setWidthF(kCurvePenWidth);
  runPen.setCosmetic(true);
  runSeries_->setPen(runPen);
  chart_->addSeries(runSeries_);
  runSeries_->attachAxis(axisX_);
  runSeries_->attachAxis(axisY_);
  SetRunName({});
  connect(axisX_, &QValueAxis::rangeChanged, this, &PlotView::ScheduleRedraw);
  connect(axisY_, &QValueAxis::rangeChanged, this, &PlotView::ScheduleRedraw);
  connect(chart_, &QChart::plotAreaChanged, this, &PlotView::ScheduleRedraw);
  connect(chart_, &QChart::plotAreaChanged, this, &PlotView::KeepScalesEqual);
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
  readoutGround_->setFlag(QGraphicsItem::ItemStacksBehindParent);
  readoutGround_->setPen(Qt::NoPen);
  readoutGround_->setBrush(QColor(255, 255, 255, 220));
  setBackgroundBrush(kBackground);
  setRenderHint(QPainter::Antialiasing);
  // The chart's own rubber band zooms the axes directly, behind equal scales' back: the band is ours.
  setRubberBand(QChartView::NoRubberBand);
  setMouseTracking(true);
  setToolTip("Wheel or drag to zoom, double-click for the fixed ranges; click a legend entry to hide or show "
             "its curve; right-click for more.");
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
  if (!ghostOnReset_.isEmpty()) MakeGhost(std::exchange(ghostOnReset_, QString()));
  ClearMarkedSample();
  readout_->hide();  // its values belong to the plot that goes
  RemoveLimitLines();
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
  Append(curves_[static_cast<std::size_t>(curve)], x, y);
  ScheduleCommit();
}

void PlotView::AddPoints(double x, const double* ys, std::int16_t count) {
  const std::size_t curves = std::min(curves_.size(), static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
  for (std::size_t k = 0; k < curves; ++k) Append(curves_[k], x, ys[k]);
  if (curves > 0) ScheduleCommit();
}

void PlotView::Append(PlotCurve& curve, double x, double y) {
  // Checked point by point: checking the whole curve at every commit made a long Read quadratic.
  if (!curve.points.empty() && x < curve.points.back().x()) curve.sortedByX = false;
  curve.points.emplace_back(x, y);
  // Memory follows the plot, not the run.
  if (curve.points.size() > kStoredPointsPerCurve) ThinStored(curve.points, curve.sortedByX);
  curve.pending = true;
}

std::size_t PlotView::StoredPoints(std::int16_t curve) const {
  return curve >= 0 && static_cast<std::size_t>(curve) < curves_.size() ? curves_[static_cast<std::size_t>(curve)].points.size()
                                                                          : 0;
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
  if (names != names_) {
    hiddenCurves_.clear();
    for (PlotCurve& curve : curves_) curve.series->setVisible(true);
  }
  names_ = names;
  for (std::size_t k = 0; k < curves_.size(); ++k) ApplyCurveLook(k);
}

void PlotView::AddCurve() {
  PlotCurve curve;
  if (!spareStorage_.empty()) {
    curve.points = std::move(spareStorage_.back());
    spareStorage_.pop_back();
  } else {
    // Reserved whole: a page is only taken when a point first lands on it, and a long run never
    // copies its points to grow.
    curve.points.reserve(kStoredPointsPerCurve + 1);
    AdviseLargePages(curve.points.data(), curve.points.capacity() * sizeof(QPointF));
  }
  curve.series = new QLineSeries;
  chart_->addSeries(curve.series);
  curve.series->attachAxis(axisX_);
  curve.series->attachAxis(axisY_);
  curves_.push_back(std::move(curve));
  const std::size_t k = curves_.size() - 1;
  if (CurveHidden(k)) curves_[k].series->setVisible(false);
  for (QLegendMarker* marker : chart_->legend()->markers(curves_[k].series))
    connect(marker, &QLegendMarker::clicked, this, [this, marker] { OnLegendMarkerClicked(marker); });
  ApplyCurveLook(k);
}

// Last curve first, so that the next run's curve k takes this one's storage: a view that fills one
// curve of five writes into the pages it wrote before instead of taking fresh ones at every Read.
void PlotView::RemoveCurves() {
  for (auto curve = curves_.rbegin(); curve != curves_.rend(); ++curve) {
    chart_->removeSeries(curve->series);
    delete curve->series;
    KeepStorage(curve->points);
  }
  curves_.clear();
}

// At most as many buffers as a plot holds: a ghost's are its own and small.
void PlotView::KeepStorage(std::vector<QPointF>& points) {
  if (points.capacity() <= kGhostPointsPerCurve || spareStorage_.size() >= kCurveBuffers) return;
  points.clear();
  spareStorage_.push_back(std::move(points));
}

// An empty curve has nothing to name in the legend; a hidden one keeps its entry, greyed.
void PlotView::ApplyCurveLook(std::size_t k) {
  PlotCurve& curve = curves_[k];
  QPen pen(ToQColor(curve.colour));
  pen.setWidthF(kCurvePenWidth);
  pen.setCosmetic(true);
  curve.series->setPen(pen);
  curve.series->setName(CurveName(names_, k));
  for (QLegendMarker* marker : chart_->legend()->markers(curve.series)) {
    ShowMarker(marker, !curve.points.empty());
    ApplyLegendLook(marker, !CurveHidden(k));
  }
}

// The legend lays out only the entries shown when it last laid out, and showing one does not ask
// it to lay out again: an entry shown after a Read's first points would have no place and no text.
// What was asked last is kept on the marker, since the marker's own visibility reads false while
// the legend hides all its entries; a layout for every commit of a long run would cost time.
void PlotView::ShowMarker(QLegendMarker* marker, bool shown) {
  marker->setVisible(shown);
  if (marker->property(kShownProperty) == QVariant(shown)) return;
  marker->setProperty(kShownProperty, shown);
  chart_->legend()->layout()->invalidate();
}

void PlotView::ApplyLegendLook(QLegendMarker* marker, bool shown) {
  marker->setLabelBrush(shown ? QBrush(Qt::black) : QBrush(kHiddenEntryColour));
  QPen pen = marker->series()->type() == QAbstractSeries::SeriesTypeLine
                 ? static_cast<QLineSeries*>(marker->series())->pen()
                 : marker->pen();
  if (!shown) pen.setColor(kHiddenEntryColour);
  marker->setPen(pen);
  marker->setBrush(pen.color());
}

bool PlotView::CurveHidden(std::size_t curve) const {
  return curve < hiddenCurves_.size() && hiddenCurves_[curve];
}

void PlotView::SetCurveHidden(std::size_t curve, bool hidden) {
  if (hiddenCurves_.size() <= curve) hiddenCurves_.resize(curve + 1, false);
  hiddenCurves_[curve] = hidden;
  if (curve >= curves_.size()) return;
  curves_[curve].series->setVisible(!hidden);
  ApplyCurveLook(curve);  // hiding a series hides its legend entry; the entry stays to show it again
  PlaceSampleMarks();
}

void PlotView::OnLegendMarkerClicked(QLegendMarker* marker) {
  for (std::size_t k = 0; k < curves_.size(); ++k)
    if (marker->series() == curves_[k].series) return SetCurveHidden(k, !CurveHidden(k));
  if (std::find(limitSeries_.begin(), limitSeries_.end(), marker->series()) != limitSeries_.end())
    ShowLimitLines(!limitLinesShown_);
  for (const PlotCurve& ghost : ghosts_)
    if (marker->series() == ghost.series) return ShowGhost(!ghostShown_);
  if (marker->series() == referenceSeries_) {
    referenceSeries_->setVisible(!referenceSeries_->isVisible());
    ShowMarker(marker, true);
    ApplyLegendLook(marker, referenceSeries_->isVisible());
  }
}

void PlotView::SetReferencePath(std::vector<QPointF> points, const QString& name) {
  reference_ = std::move(points);
  referenceSeries_->setName(name);
  referenceSeries_->setVisible(!reference_.empty());
  for (QLegendMarker* marker : chart_->legend()->markers(referenceSeries_)) {
    ShowMarker(marker, !reference_.empty());
    ApplyLegendLook(marker, true);
  }
  referenceSeries_->clear();
  RedrawReference();
}

void PlotView::KeepAsGhost(const QString& name) { MakeGhost(name); }

void PlotView::KeepAsGhostOnReset(const QString& name) { ghostOnReset_ = name; }

void PlotView::MakeGhost(const QString& name) {
  ClearGhost();
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    PlotCurve& curve = curves_[k];
    if (curve.points.empty() || CurveHidden(k)) continue;  // what the user hid is not compared
    PlotCurve ghost;
    // Thinned into storage of its own: the curve's large storage goes on to the next run's curves.
    ghost.points = ThinnedCopy(curve.points, curve.sortedByX, kGhostPointsPerCurve);
    ghost.sortedByX = curve.sortedByX;
    ghost.colour = curve.colour;
    ghost.series = new QLineSeries;
    QPen pen(Lighter(ToQColor(curve.colour), kGhostLightness));
    pen.setWidthF(kGhostPenWidth);
    pen.setCosmetic(true);
    ghost.series->setPen(pen);
    ghost.series->setName(name);
    chart_->addSeries(ghost.series);
    ghost.series->attachAxis(axisX_);
    ghost.series->attachAxis(axisY_);
    ghost.series->setVisible(ghostShown_);
    // One entry names them all, in the grey of the reference path.
    for (QLegendMarker* marker : chart_->legend()->markers(ghost.series)) {
      ShowMarker(marker, ghosts_.empty());
      marker->setPen(QPen(kReferenceColour));
      marker->setBrush(Lighter(kReferenceColour, kGhostLightness));
      marker->setLabelBrush(ghostShown_ ? QBrush(Qt::black) : QBrush(kHiddenEntryColour));
      connect(marker, &QLegendMarker::clicked, this, [this, marker] { OnLegendMarkerClicked(marker); });
    }
    ghosts_.push_back(std::move(ghost));
  }
  RedrawGhost();
}

void PlotView::ClearGhost() {
  ghostOnReset_.clear();
  for (PlotCurve& ghost : ghosts_) {
    chart_->removeSeries(ghost.series);
    delete ghost.series;
    KeepStorage(ghost.points);
  }
  ghosts_.clear();
}

void PlotView::WidenRangeToGhost() {
  double right = requestedRange_.right();
  for (const PlotCurve& ghost : ghosts_)
    if (ghost.sortedByX && !ghost.points.empty()) right = std::max(right, ghost.points.back().x());
  if (right > requestedRange_.right())
    SetAxisRanges(requestedRange_.left(), right, requestedRange_.top(), requestedRange_.bottom());
}

void PlotView::ShowGhost(bool shown) {
  ghostShown_ = shown;
  for (std::size_t i = 0; i < ghosts_.size(); ++i) {
    ghosts_[i].series->setVisible(shown);
    for (QLegendMarker* marker : chart_->legend()->markers(ghosts_[i].series)) {
      ShowMarker(marker, i == 0);
      marker->setLabelBrush(shown ? QBrush(Qt::black) : QBrush(kHiddenEntryColour));
    }
  }
}

void PlotView::RedrawGhost() {
  const QRectF area = chart_->plotArea();
  const int columns = area.width() >= 1.0 ? static_cast<int>(area.width()) : std::max(width(), 1);
  const int rows = area.height() >= 1.0 ? static_cast<int>(area.height()) : std::max(height(), 1);
  for (PlotCurve& ghost : ghosts_)
    ghost.series->replace(DecimateForDisplay(ghost.points, ghost.sortedByX, PlotWindow{VisibleRange(), columns, rows}));
}

void PlotView::SetRunName(const QString& name) {
  runSeries_->setName(name);
  for (QLegendMarker* marker : chart_->legend()->markers(runSeries_)) ShowMarker(marker, !name.isEmpty());
}

QString PlotView::RunName() const { return runSeries_->name(); }

bool PlotView::ReferenceShown() const { return referenceSeries_->isVisible(); }

void PlotView::RedrawReference() {
  if (reference_.empty()) return;
  const QRectF area = chart_->plotArea();
  const int columns = area.width() >= 1.0 ? static_cast<int>(area.width()) : std::max(width(), 1);
  const int rows = area.height() >= 1.0 ? static_cast<int>(area.height()) : std::max(height(), 1);
  referenceSeries_->replace(DecimateForDisplay(reference_, false, PlotWindow{VisibleRange(), columns, rows}));
}

void PlotView::SetLimitLines(const std::vector<double>& values, const QString& name) {
  RemoveLimitLines();
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    auto* line = new QLineSeries;
    QPen pen(kLimitColour);
    pen.setWidthF(kLimitPenWidth);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    line->setName(name);
    line->append({{0.0, value}, {1.0, value}});
    chart_->addSeries(line);
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    line->setVisible(limitLinesShown_);
    // One entry names them all; it shows and hides them like a curve's entry.
    for (QLegendMarker* marker : chart_->legend()->markers(line)) {
      ShowMarker(marker, limitSeries_.empty());
      ApplyLegendLook(marker, limitLinesShown_);
      connect(marker, &QLegendMarker::clicked, this, [this, marker] { OnLegendMarkerClicked(marker); });
    }
    limitSeries_.push_back(line);
  }
  SpanLimitLines();
}

void PlotView::ShowLimitLines(bool shown) {
  limitLinesShown_ = shown;
  for (std::size_t i = 0; i < limitSeries_.size(); ++i) {
    limitSeries_[i]->setVisible(shown);
    for (QLegendMarker* marker : chart_->legend()->markers(limitSeries_[i])) {
      ShowMarker(marker, i == 0);
      ApplyLegendLook(marker, shown);
    }
  }
}

std::vector<double> PlotView::LimitLineValues() const {
  std::vector<double> values;
  for (const QLineSeries* line : limitSeries_) values.push_back(line->at(0).y());
  return values;
}

void PlotView::RemoveLimitLines() {
  for (QLineSeries* line : limitSeries_) {
    chart_->removeSeries(line);
    delete line;
  }
  limitSeries_.clear();
}

// The lines run across whatever is in view, so they never end inside the plot.
void PlotView::SpanLimitLines() {
  const QRectF range = VisibleRange();
  for (QLineSeries* line : limitSeries_) {
    const double y = line->at(0).y();
    line->replace({{range.left(), y}, {range.right(), y}});
  }
}

// A commit thins every point of a growing curve again: on a run of millions of samples it costs
// tens of milliseconds, and a commit at every turn of the event loop would take over the run. The
// next commit waits kCommitSpacing times as long as the last one took, so drawing stays a small
// share of a long Read and a short one draws at the next turn as before.
void PlotView::ScheduleCommit() {
  if (commitScheduled_) return;
  commitScheduled_ = true;
  const qint64 wait = commitWaitMs_ - sinceCommit_.elapsed();
  if (wait <= 0 || !sinceCommit_.isValid())
    QMetaObject::invokeMethod(this, &PlotView::CommitPoints, Qt::QueuedConnection);
  else
    QTimer::singleShot(std::chrono::milliseconds(wait), this, &PlotView::CommitPoints);
}

void PlotView::CommitPoints() {
  if (!commitScheduled_ && std::none_of(curves_.begin(), curves_.end(), [](const PlotCurve& c) { return c.pending; }))
    return;
  commitScheduled_ = false;
  QElapsedTimer cost;
  cost.start();
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    PlotCurve& curve = curves_[k];
    if (!curve.pending) continue;
    curve.pending = false;
    Redraw(k);
    ApplyCurveLook(k);
  }
  commitWaitMs_ = kCommitSpacing * cost.elapsed();
  sinceCommit_.start();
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
  RedrawReference();
  RedrawGhost();
  SpanLimitLines();
  PlaceSampleMarks();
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

void PlotView::ResetZoom() { ShowWindow(requestedRange_); }

void PlotView::WidenRangeToPeaks(double margin) {
  double low = requestedRange_.top(), high = requestedRange_.bottom();
  double dataLow = std::numeric_limits<double>::infinity(), dataHigh = -dataLow;
  for (const std::vector<PlotCurve>* set : {&curves_, &ghosts_})  // a ghost's peaks are compared too
    for (const PlotCurve& curve : *set)
      for (const QPointF& p : curve.points) {
        if (!std::isfinite(p.y())) continue;
        dataLow = std::min(dataLow, p.y());
        dataHigh = std::max(dataHigh, p.y());
      }
  if (!(dataLow <= dataHigh)) return;
  const double pad = margin * (dataHigh - dataLow);
  low = std::min(low, dataLow - pad);
  high = std::max(high, dataHigh + pad);
  SetAxisRanges(requestedRange_.left(), requestedRange_.right(), low, high);
}

void PlotView::FitToData() {
  QRectF bounds;
  bool any = false;
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    if (CurveHidden(k)) continue;
    for (const QPointF& p : curves_[k].points) {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      if (!any) bounds = QRectF(p, p);
      bounds.setLeft(std::min(bounds.left(), p.x()));
      bounds.setRight(std::max(bounds.right(), p.x()));
      bounds.setTop(std::min(bounds.top(), p.y()));
      bounds.setBottom(std::max(bounds.bottom(), p.y()));
      any = true;
    }
  }
  if (!any) return;
  const double dx = bounds.width() * kFitMargin, dy = bounds.height() * kFitMargin;
  ShowWindow(bounds.adjusted(-dx, -dy, dx, dy));
}

void PlotView::SetEqualScales(bool equal) {
  equalScales_ = equal;
  ShowWindow(chosenRange_);
}

void PlotView::ZoomAround(QPointF value, double factor) {
  const QRectF range = VisibleRange();
  ShowWindow(QRectF(QPointF(value.x() + (range.left() - value.x()) * factor,
                            value.y() + (range.top() - value.y()) * factor),
                    QPointF(value.x() + (range.right() - value.x()) * factor,
                            value.y() + (range.bottom() - value.y()) * factor)));
}

// Every change of the shown window comes here, so equal scales hold whatever changed it.
void PlotView::ShowWindow(const QRectF& range) {
  if (!IsFinite(range)) return;
  chosenRange_ = Widened(range);
  const QRectF shown = WithEqualScales(chosenRange_);
  // Equal scales draw equal grid squares; otherwise each axis gets its own interval.
  const double equalTicks = NiceTickInterval(std::max(shown.width(), shown.height()));
  SetAxisWindow(*axisX_, shown.left(), shown.right(), equalScales_ ? equalTicks : NiceTickInterval(shown.width()));
  SetAxisWindow(*axisY_, shown.top(), shown.bottom(), equalScales_ ? equalTicks : NiceTickInterval(shown.height()));
}

// Widens the range that is short for its side of the plot, about its centre.
QRectF PlotView::WithEqualScales(const QRectF& range) const {
  const QRectF area = chart_->plotArea();
  if (!equalScales_ || area.width() < 1.0 || area.height() < 1.0) return range;
  const double unitsPerPixel = std::max(range.width() / area.width(), range.height() / area.height());
  const QSizeF size(unitsPerPixel * area.width(), unitsPerPixel * area.height());
  return QRectF(range.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
}

// The plot area changes when the axis labels or the legend change size.
void PlotView::KeepScalesEqual() {
  if (!equalScales_) return;
  const QRectF area = chart_->plotArea();
  const QRectF range = VisibleRange();
  if (area.width() < 1.0 || area.height() < 1.0) return;
  const double ratio = (range.width() / area.width()) / (range.height() / area.height());
  if (std::fabs(ratio - 1.0) > kScaleTolerance) ShowWindow(chosenRange_);
}

void PlotView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  const QPointF inChart = chart_->mapFromScene(mapToScene(event->position().toPoint()));
  if (notches == 0.0 || !chart_->plotArea().contains(inChart)) return QChartView::wheelEvent(event);
  ZoomAround(chart_->mapToValue(inChart), std::pow(kWheelZoomStep, notches));
  if (markedSample_ == kNoSample && readout_->isVisible()) ShowReadout(event->position());
  event->accept();
}

// A left drag inside the plot draws the band to zoom to.
void PlotView::mousePressEvent(QMouseEvent* event) {
  const QPointF inChart = chart_->mapFromScene(mapToScene(event->position().toPoint()));
  if (event->button() != Qt::LeftButton || !chart_->plotArea().contains(inChart))
    return QChartView::mousePressEvent(event);
  bandOrigin_ = event->position().toPoint();
  band_->setGeometry(QRect(bandOrigin_, QSize()));
  band_->show();
  event->accept();
}

// The band from where the drag began, kept inside the plot.
QRect PlotView::BandTo(QPoint viewPosition) const {
  const QRect area = mapFromScene(chart_->mapToScene(chart_->plotArea())).boundingRect();
  return QRect(bandOrigin_, viewPosition).normalized() & area;
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
  if (band_->isVisible()) band_->setGeometry(BandTo(event->position().toPoint()));
  QChartView::mouseMoveEvent(event);
  ShowReadout(event->position());
}

// The right button opens the menu; the chart view would otherwise zoom out on it.
void PlotView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return event->accept();
  if (event->button() != Qt::LeftButton || !band_->isVisible()) return QChartView::mouseReleaseEvent(event);
  band_->hide();
  event->accept();
  const QRect band = BandTo(event->position().toPoint());
  if (band.width() < kSmallestBand || band.height() < kSmallestBand) return;
  // Pixel edges, not pixel centres: the band's window is what it covered.
  const QPointF topLeft = chart_->mapToValue(chart_->mapFromScene(mapToScene(band.topLeft())));
  const QPointF bottomRight = chart_->mapToValue(chart_->mapFromScene(mapToScene(band.bottomRight() + QPoint(1, 1))));
  ShowWindow(QRectF(topLeft, bottomRight).normalized());
}

// The read-out under the cursor gives the values of the new ranges at once.
void PlotView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QChartView::mouseDoubleClickEvent(event);
  ResetZoom();
  if (markedSample_ == kNoSample && readout_->isVisible()) ShowReadout(event->position());
  event->accept();
}

// A marked sample's read-out stays when the cursor leaves.
void PlotView::leaveEvent(QEvent* event) {
  if (markedSample_ == kNoSample) readout_->hide();
  QChartView::leaveEvent(event);
}

void PlotView::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  ScheduleRedraw();
}

// The cursor takes the read-out back from a marked sample.
void PlotView::ShowReadout(QPointF viewPosition) {
  const QPointF inChart = chart_->mapFromScene(mapToScene(viewPosition.toPoint()));
  if (!chart_->plotArea().contains(inChart)) {
    if (markedSample_ == kNoSample) readout_->hide();
    return;
  }
  ClearMarkedSample();
  const QPointF value = chart_->mapToValue(inChart);
  const QRectF range = VisibleRange(), area = chart_->plotArea();
  readout_->setText(QString("%1 = %2   %3 = %4")
                        .arg(axisX_->titleText().isEmpty() ? "x" : axisX_->titleText())
                        .arg(value.x(), 0, 'g', DigitsToResolve(value.x(), range.width() / area.width()))
                        .arg(axisY_->titleText().isEmpty() ? "y" : axisY_->titleText())
                        .arg(value.y(), 0, 'g', DigitsToResolve(value.y(), range.height() / area.height())));
  PlaceReadout();
}

// Inside the plot, below its top tick label and clear of the left one, on a white ground that keeps
// it readable over the curves; a line too long for the plot is broken where the values part.
void PlotView::PlaceReadout() {
  const QRectF area = chart_->plotArea();
  const QString text = readout_->text().replace('\n', QStringLiteral("   "));
  readout_->setText(text);
  if (readout_->boundingRect().width() > area.width() - 2 * kReadoutInset) readout_->setText(QString(text).replace("   ", "\n"));
  const QFontMetricsF tickFont(axisY_->labelsFont());
  readout_->setPos(area.topLeft() + QPointF(kReadoutInset, tickFont.height() / 2.0 + kReadoutInset / 2.0));
  readoutGround_->setRect(readout_->boundingRect().adjusted(-2.0, -1.0, 2.0, 1.0));
  readout_->show();
}

QString PlotView::ReadoutText() const { return readout_->text(); }

bool PlotView::ReadoutShown() const { return readout_->isVisible(); }

bool PlotView::MarkSample(std::size_t index) {
  const QString xName = axisX_->titleText().isEmpty() ? "x" : axisX_->titleText();
  QStringList parts;
  QPointF focus;
  bool found = false;
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    if (CurveHidden(k) || index >= curves_[k].points.size()) continue;
    const QPointF p = curves_[k].points[index];
    if (!found) parts << QString("%1 = %2").arg(xName).arg(p.x(), 0, 'g', 6);
    parts << QString("%1 = %2").arg(CurveName(names_, k)).arg(p.y(), 0, 'g', 6);
    if (!found) focus = p;
    found = true;
  }
  if (!found) return false;
  markedSample_ = index;
  // Bring the sample into view, the window's size kept.
  QRectF range = VisibleRange();
  if (focus.x() < range.left() || focus.x() > range.right()) range.moveLeft(focus.x() - range.width() / 2.0);
  if (equalScales_ && (focus.y() < range.top() || focus.y() > range.bottom()))
    range.moveTop(focus.y() - range.height() / 2.0);
  if (range != VisibleRange()) ShowWindow(range);
  readout_->setText(parts.join("   "));
  PlaceReadout();
  PlaceSampleMarks();
  return true;
}

void PlotView::ClearMarkedSample() {
  markedSample_ = kNoSample;
  PlaceSampleMarks();
}

// A circle on every shown curve at the marked sample, wherever the axes now put it.
void PlotView::PlaceSampleMarks() {
  while (sampleMarks_.size() < curves_.size()) {
    auto* mark = new QGraphicsEllipseItem(-kMarkRadius, -kMarkRadius, 2 * kMarkRadius, 2 * kMarkRadius, chart_);
    mark->setZValue(10.0);
    mark->setBrush(Qt::NoBrush);
    sampleMarks_.push_back(mark);
  }
  const QRectF area = chart_->plotArea();
  for (std::size_t k = 0; k < sampleMarks_.size(); ++k) {
    QGraphicsEllipseItem* mark = sampleMarks_[k];
    const bool has = markedSample_ != kNoSample && k < curves_.size() && !CurveHidden(k) &&
                     markedSample_ < curves_[k].points.size();
    if (!has) {
      mark->hide();
      continue;
    }
    const QPointF at = chart_->mapToPosition(curves_[k].points[markedSample_], curves_[k].series);
    QPen pen(ToQColor(curves_[k].colour));
    pen.setWidthF(kCurvePenWidth);
    mark->setPen(pen);
    mark->setPos(at);
    mark->setVisible(area.contains(at));
  }
}

void PlotView::FillContextMenu(QMenu& menu) {
  menu.addAction("Save as &PNG...", this, [this] { SaveWithDialog(false); });
  menu.addAction("Save curves as &CSV...", this, [this] { SaveWithDialog(true); });
  menu.addSeparator();
  QAction* limits = menu.addAction("&Limit Lines", this, [this](bool on) { ShowLimitLines(on); });
  limits->setCheckable(true);
  limits->setChecked(limitLinesShown_);
  limits->setEnabled(!limitSeries_.empty());
  menu.addAction("&Fit to Data", this, &PlotView::FitToData);
  menu.addAction("Fi&xed Ranges", this, &PlotView::ResetZoom);
  if (extendMenu_) {
    menu.addSeparator();
    extendMenu_(menu);
  }
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillContextMenu(menu);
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
