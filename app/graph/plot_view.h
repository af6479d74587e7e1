#pragma once

// The plot widget: a Qt Charts view styled as the graph's saved look, holding every curve's full
// data and showing what its pixels can. Beyond the graph operations it offers what users of a plot
// expect: a legend, wheel and rubber-band zoom with a reset, a read-out under the cursor and a
// context menu to save the picture and the curves.

#include <QChartView>
#include <QColor>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "app/graph/plot_curve.h"

class QChart;
class QValueAxis;
class QGraphicsSimpleTextItem;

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
  void ActiveCurve(std::int16_t curve);
  void CurveColour(CurveColourValue colour);
  void SetHorizontalCaption(const QString& caption);
  void SetVerticalCaption(const QString& caption);

  // Hands buffered points to the series, one bulk replace each. Runs by itself once control
  // returns to the event loop after points were added; call it to draw at once.
  void CommitPoints();
  void SetCurveNames(const QStringList& names);
  void ResetZoom();

  const std::vector<PlotCurve>& Curves() const { return curves_; }
  const QStringList& CurveNames() const { return names_; }
  QRectF VisibleRange() const;  // x from left(), y from top()
  int ShownPointCount(std::size_t curve) const;

  QString SavePng(const QString& path);
  QString SaveCsv(const QString& path) const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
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
  void ApplyCurveLook(std::size_t curve);
  void ScheduleCommit();
  void ScheduleRedraw();
  void RedrawAll();
  void Redraw(std::size_t curve);
  void ZoomAround(QPointF value, double factor);
  void ShowReadout(QPointF viewPosition);
  void SaveWithDialog(bool csv);

  QChart* chart_;
  QValueAxis* axisX_;
  QValueAxis* axisY_;
  QGraphicsSimpleTextItem* readout_;
  std::vector<PlotCurve> curves_;
  QStringList names_;
  std::size_t activeCurve_ = 0;
  QRectF requestedRange_{0.0, 0.0, 1.0, 1.0};
  bool commitScheduled_ = false;
  bool redrawScheduled_ = false;
};

}  // namespace korvath
