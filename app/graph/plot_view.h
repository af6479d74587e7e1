#pragma once

// The plot widget: a Qt Charts view styled as the graph's saved look, holding every curve's full
// data and showing what its pixels can. Beyond the graph operations it offers what users of a plot
// expect: a legend whose entries hide and show their curves, wheel and rubber-band zoom, fit to the
// data and back to the fixed ranges, equal scales for a path, dashed limit lines, a read-out under
// the cursor or at a chosen sample, and a context menu to save the picture and the curves.

#include <QChartView>
#include <QColor>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/graph/plot_curve.h"

class QChart;
class QGraphicsEllipseItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLegendMarker;
class QMenu;
class QRubberBand;
class QValueAxis;
class QLineSeries;

namespace korvath {

QColor ToQColor(CurveColourValue colour);

inline constexpr char kPlotTitle[] = "Velocity Curve Analysis";

class PlotView : public QChartView {
  Q_OBJECT

 public:
  explicit PlotView(QWidget* parent = nullptr);

  // The graph operations; see GraphControl.
  void ResetPlot();
  void SetAxisRanges(double xMin, double xMax, double yMin, double yMax);
  void AppendCurve();
  void AddPoint(double x, double y, std::int16_t curve);
  void AddPoints(double x, const double* ys, std::int16_t count);
  void ActiveCurve(std::int16_t curve);
  void CurveColour(CurveColourValue colour);
  void SetHorizontalCaption(const QString& caption);
  void SetVerticalCaption(const QString& caption);

  // Hands buffered points to the series, one bulk replace each. Runs by itself once control
  // returns to the event loop after points were added; call it to draw at once.
  void CommitPoints();
  std::size_t StoredPoints(std::int16_t curve) const;  // kept for `curve`, thinned past its budget
  // Names the legend's entries. A change of names is a change of view: hidden curves show again.
  void SetCurveNames(const QStringList& names);
  // Back to the ranges of the last SetAxisRanges.
  void ResetZoom();
  // Widens the y range of the last SetAxisRanges to take in every curve's points and the ghost's,
  // with `margin` (a share of the data's span) beyond the outermost, and shows it.
  void WidenRangeToPeaks(double margin);
  // Every point of the shown curves in view, with a small margin.
  void FitToData();
  // One x unit as long on screen as one y unit, for a path: the ranges widen to keep it.
  void SetEqualScales(bool equal);
  bool EqualScales() const { return equalScales_; }

  // Dashed horizontal lines at `values` across the plot, one legend entry called `name`. The plot's
  // ResetPlot removes them; whether they show is the user's choice and outlasts that.
  void SetLimitLines(const std::vector<double>& values, const QString& name);
  void ShowLimitLines(bool shown);
  bool LimitLinesShown() const { return limitLinesShown_; }
  std::size_t LimitLineCount() const { return limitSeries_.size(); }
  std::vector<double> LimitLineValues() const;

  // A thin light line under the curves, such as the programmed path under the planned one; drawn
  // thinned to what the pixels show. An empty path removes it. ResetPlot keeps it.
  void SetReferencePath(std::vector<QPointF> points, const QString& name);
  const std::vector<QPointF>& ReferencePath() const { return reference_; }
  bool ReferenceShown() const;

  // The curves as they stand, kept as a thin, lighter "ghost" under the next run's for comparison,
  // one legend entry `name` showing and hiding it. ResetPlot keeps it; whether it shows is the
  // user's choice and outlasts it.
  void KeepAsGhost(const QString& name);
  // The same, done by the next ResetPlot; ClearGhost, or an empty name, cancels it. A ghost keeps
  // at most kGhostPointsPerCurve points a curve, thinned as stored curves are.
  void KeepAsGhostOnReset(const QString& name);
  void ClearGhost();
  std::size_t GhostCurveCount() const { return ghosts_.size(); }
  const std::vector<PlotCurve>& GhostCurves() const { return ghosts_; }
  // Widens the x range of the last SetAxisRanges to the end of a ghost drawn over time, a longer
  // run compared with a shorter one.
  void WidenRangeToGhost();
  void ShowGhost(bool shown);
  bool GhostShown() const { return ghostShown_; }

  // A legend entry, before the curves', naming the run they show (a planner, when two are
  // compared); an empty name removes it. ResetPlot keeps it.
  void SetRunName(const QString& name);
  QString RunName() const;

  // A legend click does this; a hidden curve keeps its points, its entry stays, greyed.
  void SetCurveHidden(std::size_t curve, bool hidden);
  bool CurveHidden(std::size_t curve) const;

  // Moves the read-out to the point `index` of every shown curve (the sample of that index when
  // the curves hold one point per sample), bringing it into view; false when no curve has it.
  bool MarkSample(std::size_t index);
  std::size_t MarkedSample() const { return markedSample_; }
  QString ReadoutText() const;
  bool ReadoutShown() const;

  // The plot's menu; `extend` adds the owner's entries at its end.
  void FillContextMenu(QMenu& menu);
  void SetMenuExtension(std::function<void(QMenu&)> extend) { extendMenu_ = std::move(extend); }

  const std::vector<PlotCurve>& Curves() const { return curves_; }
  const QStringList& CurveNames() const { return names_; }
  QRectF VisibleRange() const;  // x from left(), y from top()
  int ShownPointCount(std::size_t curve) const;

  QString SavePng(const QString& path);
  QString SaveCsv(const QString& path) const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void StyleChart();
  QValueAxis* MakeAxis(Qt::Alignment side);
  void AddCurve();
  void RemoveCurves();
  static void Append(PlotCurve& curve, double x, double y);
  void KeepStorage(std::vector<QPointF>& points);
  void MakeGhost(const QString& name);
  void ApplyCurveLook(std::size_t curve);
  void ScheduleCommit();
  void ScheduleRedraw();
  void RedrawAll();
  void Redraw(std::size_t curve);
  void RedrawReference();
  void RedrawGhost();
  void ZoomAround(QPointF value, double factor);
  QRect BandTo(QPoint viewPosition) const;
  void ShowWindow(const QRectF& range);
  QRectF WithEqualScales(const QRectF& range) const;
  void KeepScalesEqual();
  void ShowReadout(QPointF viewPosition);
  void PlaceReadout();
  void ClearMarkedSample();
  void PlaceSampleMarks();
  void RemoveLimitLines();
  void SpanLimitLines();
  void OnLegendMarkerClicked(QLegendMarker* marker);
  void ShowMarker(QLegendMarker* marker, bool shown);
  void ApplyLegendLook(QLegendMarker* marker, bool shown);
  void SaveWithDialog(bool csv);

  QChart* chart_;
  QValueAxis* axisX_;
  QValueAxis* axisY_;
  QGraphicsSimpleTextItem* readout_;
  QGraphicsRectItem* readoutGround_;  // a child of the read-out, behind it
  QRubberBand* band_;  // drawn while a drag chooses the window to zoom to
  QPoint bandOrigin_;
  std::vector<PlotCurve> curves_;
  // The storage of the curves the last ResetPlot removed, for the next run's: a long run's points
  // written into fresh pages cost more than planning them.
  std::vector<std::vector<QPointF>> spareStorage_;
  static constexpr std::size_t kCurveBuffers = 8;  // more than the dialog's five curves
  QString ghostOnReset_;
  QStringList names_;
  std::vector<bool> hiddenCurves_;  // by curve index, kept across ResetPlot
  std::vector<QLineSeries*> limitSeries_;
  QLineSeries* referenceSeries_;  // added before every curve, so drawn under them
  QLineSeries* runSeries_;        // no points: only its legend entry shows
  std::vector<QPointF> reference_;
  std::vector<PlotCurve> ghosts_;  // the previous run's curves, each with its own series
  bool ghostShown_ = true;
  bool limitLinesShown_ = true;
  std::vector<QGraphicsEllipseItem*> sampleMarks_;  // one per curve, at the marked sample
  static constexpr std::size_t kNoSample = static_cast<std::size_t>(-1);
  std::size_t markedSample_ = kNoSample;
  std::function<void(QMenu&)> extendMenu_;
  std::size_t activeCurve_ = 0;
  QRectF requestedRange_{0.0, 0.0, 1.0, 1.0};
  QRectF chosenRange_{0.0, 0.0, 1.0, 1.0};  // what was last asked to show, before equal scales
  bool equalScales_ = false;
  bool commitScheduled_ = false;
  QElapsedTimer sinceCommit_;  // from the end of the last commit
  qint64 commitWaitMs_ = 0;    // before the next one may start
  bool redrawScheduled_ = false;
};

}  // namespace korvath
