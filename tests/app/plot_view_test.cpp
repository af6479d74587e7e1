// The Qt Charts graph: its curve rules, the bulk hand-over of points, the thinning of long series
// for display (the full data kept), zoom, and saving as PNG and CSV.

#include <QChart>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

#include "app/graph/ntgraph_ctrl.h"
#include "app/graph/plot_decimation.h"
#include "app/graph/plot_view.h"

using namespace korvath;

namespace {

constexpr double kPi = 3.141592653589793;

QLineSeries* SeriesOf(PlotView& view, std::size_t k) { return view.Curves()[k].series; }

QLegendMarker* MarkerOf(PlotView& view, QAbstractSeries* series) {
  const QList<QLegendMarker*> markers = view.chart()->legend()->markers(series);
  return markers.isEmpty() ? nullptr : markers.first();
}

QAction* MenuAction(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// A shown plot with three named curves: a ramp, a sine and a far outlier curve.
struct ThreeCurves {
  PlotView view;
  ThreeCurves() {
    view.resize(600, 400);
    view.show();
    view.ResetPlot();
    view.AppendCurve();
    view.AppendCurve();
    view.SetCurveNames({"ramp", "sine", "far"});
    view.SetAxisRanges(0.0, 1.0, -5.0, 20.0);
    for (int i = 0; i < 1000; ++i) {
      const double t = (i + 1) * 1e-3;
      view.AddPoint(t, 10.0 * t, 0);
      view.AddPoint(t, std::sin(2.0 * kPi * t), 1);
      view.AddPoint(t, 100.0 + t, 2);
    }
    view.CommitPoints();
    QCoreApplication::processEvents();
  }
  // The curves a plot area of this size shows per unit, both axes.
  QSizeF PixelsPerUnit() const {
    const QRectF area = view.chart()->plotArea();
    const QRectF range = view.VisibleRange();
    return {area.width() / range.width(), area.height() / range.height()};
  }
};

// A sine with one narrow spike per 100 000 points: thinning must not lose the spikes.
std::vector<QPointF> SpikySine(std::size_t count) {
  std::vector<QPointF> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * 1e-3;
    const double spike = (i % 100'000 == 50'000) ? 50.0 : 0.0;
    points.emplace_back(t, std::sin(t) + spike);
  }
  return points;
}

// For every pixel column, the lowest and highest y of the full data appear among the kept points.
void CheckColumnExtremesKept(const std::vector<QPointF>& all, const QList<QPointF>& kept, const PlotWindow& w) {
  auto column = [&](double x) { return static_cast<long>(std::floor((x - w.values.left()) / w.values.width() * w.columns)); };
  std::map<long, std::pair<double, double>> full, shown;
  auto add = [&](std::map<long, std::pair<double, double>>& m, const QPointF& p) {
    auto [it, fresh] = m.try_emplace(column(p.x()), p.y(), p.y());
    if (!fresh) it->second = {std::min(it->second.first, p.y()), std::max(it->second.second, p.y())};
  };
  for (const QPointF& p : all)
    if (p.x() >= w.values.left() && p.x() <= w.values.right()) add(full, p);
  for (const QPointF& p : kept)
    if (p.x() >= w.values.left() && p.x() <= w.values.right()) add(shown, p);
  QCOMPARE(shown.size(), full.size());
  for (const auto& [c, range] : full) QVERIFY2(shown[c] == range, qPrintable(QString("column %1").arg(c)));
}

}  // namespace

class PlotViewTest : public QObject {
  Q_OBJECT

 private slots:
  void CallsWithoutAViewDoNothing();
  void ResetLeavesCurveZeroAndAppendAddsAfterIt();
  void ShowsTheSavedLookAndCurveColours();
  void PointsReachTheSeriesInOneBulkReplace();
  void ThinningKeepsEachColumnsExtremes();
  void ThinningAnUnsortedPathKeepsItsEnds();
  void StoredCurvesStayWithinTheirBudget();
  void TwoMillionSamplesStayDrawable();
  void WheelZoomsAroundTheCursorAndResetRestores();
  void SavesPngAndEveryPointAsCsv();
  void ReportsFilesThatCannotBeWritten();
  void LegendEntryHidesAndShowsItsCurve();
  void LimitLinesSpanTheViewAndShowOrHideFromTheMenu();
  void FitToDataThenDoubleClickBackToTheFixedRanges();
  void EqualScalesWidenTheShortSide();
  void MarkedSampleMovesTheReadoutAndComesIntoView();
  void DragZoomsToTheBandKeepingEqualScales();
  void TickLabelsStayWholeAndDistinctZoomedFarIn();
};

void PlotViewTest::CallsWithoutAViewDoNothing() {
  CNtgraphctrl1 graph;
  graph.ResetPlot();
  graph.SetAxisRanges(0, 1, 0, 1);
  graph.AppendCurve();
  graph.AddPoint(1, 2, 0);
  graph.ActiveCurve(0);
  graph.CurveColour(0xFF);
  graph.SetHorizontalCaption("Time");
  graph.SetVerticalCaption("vel");
  QVERIFY(graph.View() == nullptr);

  auto* view = new PlotView;
  graph.Attach(view);
  delete view;  // a destroyed view detaches itself
  graph.AddPoint(1, 2, 0);
  QVERIFY(graph.View() == nullptr);
}

void PlotViewTest::ResetLeavesCurveZeroAndAppendAddsAfterIt() {
  PlotView view;
  CNtgraphctrl1 graph;
  graph.Attach(&view);
  for (int run = 0; run < 2; ++run) {
    graph.ResetPlot();
    QCOMPARE(view.Curves().size(), std::size_t{1});
    QVERIFY(view.Curves()[0].points.empty());
    for (int k = 0; k < 4; ++k) graph.AppendCurve();
    QCOMPARE(view.Curves().size(), std::size_t{5});
    QCOMPARE(view.chart()->series().size(), 7);  // and the reference line under them, the run's legend entry
    graph.AddPoint(1.0, 2.0, 4);
    graph.AddPoint(3.0, 4.0, 4);
    graph.AddPoint(5.0, 6.0, 5);   // no curve 5: ignored
    graph.AddPoint(5.0, 6.0, -1);  // nor a negative one
    QCOMPARE(view.Curves()[4].points, (std::vector<QPointF>{{1.0, 2.0}, {3.0, 4.0}}));
  }
}

void PlotViewTest::ShowsTheSavedLookAndCurveColours() {
  PlotView view;
  CNtgraphctrl1 graph;
  graph.Attach(&view);
  graph.ResetPlot();
  graph.AppendCurve();
  graph.SetHorizontalCaption("Time");
  graph.SetVerticalCaption("vel");
  graph.ActiveCurve(1);
  graph.CurveColour(0x00A737FF);
  graph.ActiveCurve(7);          // no such curve: the colour goes nowhere
  graph.CurveColour(0x00FFFFFF);

  QCOMPARE(view.chart()->title(), QString("Velocity Curve Analysis"));
  QCOMPARE(view.chart()->titleFont().family(), QString("Arial"));
  QCOMPARE(view.chart()->titleFont().pointSizeF(), 9.75);
  auto* x = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Horizontal).first());
  auto* y = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).first());
  QCOMPARE(x->titleText(), QString("Time"));
  QCOMPARE(y->titleText(), QString("vel"));
  QCOMPARE(x->labelFormat(), QString("%g"));
  QCOMPARE(x->labelsFont().pointSizeF(), 8.25);
  QCOMPARE(x->gridLineColor(), QColor(0xC0, 0xC0, 0xC0));
  QCOMPARE(SeriesOf(view, 1)->pen().color(), QColor(255, 55, 167));  // red in the lowest byte
  QCOMPARE(SeriesOf(view, 0)->pen().color(), QColor(0, 0, 0));
  QCOMPARE(ToQColor(0x000000FF), QColor(255, 0, 0));
  QCOMPARE(ToQColor(0x00FF0000), QColor(0, 0, 255));
}

void PlotViewTest::PointsReachTheSeriesInOneBulkReplace() {
  PlotView view;
  view.resize(600, 500);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetAxisRanges(0.0, 1.0, 0.0, 1000.0);
  view.ResetPlot();
  view.AppendCurve();
  QSignalSpy added(SeriesOf(view, 1), &QXYSeries::pointAdded);
  QSignalSpy replaced(SeriesOf(view, 1), &QXYSeries::pointsReplaced);
  for (int i = 0; i < 1000; ++i) view.AddPoint(i * 0.001, i, 1);
  QCOMPARE(SeriesOf(view, 1)->count(), 0);  // buffered while the command sends
  QCoreApplication::processEvents();        // the command has returned to the event loop
  QCOMPARE(SeriesOf(view, 1)->count(), 1000);
  QCOMPARE(replaced.count(), 1);
  QCOMPARE(added.count(), 0);
}

void PlotViewTest::ThinningKeepsEachColumnsExtremes() {
  const std::vector<QPointF> points = SpikySine(1'000'000);
  QVERIFY(IsSortedByX(points));
  const PlotWindow windows[] = {
      {QRectF(QPointF(0.0, -2.0), QPointF(1000.0, 52.0)), 500, 400},  // the whole series
      {QRectF(QPointF(120.0, -2.0), QPointF(180.0, 52.0)), 333, 400}, // zoomed, spike at t = 150
  };
  for (const PlotWindow& w : windows) {
    const QList<QPointF> kept = DecimateForDisplay(points, true, w);
    QVERIFY(kept.size() <= 4 * w.columns + 8);
    QVERIFY(std::is_sorted(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.x() < b.x(); }));
    CheckColumnExtremesKept(points, kept, w);
  }
  // Few points per column are drawn as they are.
  const std::vector<QPointF> few(points.begin(), points.begin() + 1000);
  QCOMPARE(DecimateForDisplay(few, true, windows[0]).size(), 1000);
}

// Thinning what is stored keeps a series' ends and extremes, in order, within half the budget.
void PlotViewTest::StoredCurvesStayWithinTheirBudget() {
  constexpr std::size_t kBudget = 1 << 16;
  std::vector<QPointF> series = SpikySine(1'000'000);
  const auto [low, high] = std::minmax_element(series.begin(), series.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
  const QPointF first = series.front(), last = series.back(), lowest = *low, highest = *high;
  ThinStored(series, true, kBudget);
  QVERIFY(series.size() <= kBudget / 2 && series.size() > kBudget / 8);
  QVERIFY(IsSortedByX(series));
  QCOMPARE(series.front(), first);
  QCOMPARE(series.back(), last);
  QVERIFY(std::find(series.begin(), series.end(), lowest) != series.end());
  QVERIFY(std::find(series.begin(), series.end(), highest) != series.end());

  // A path round a circle ten times: bounded too, its ends kept.
  std::vector<QPointF> path;
  for (int i = 0; i <= 2'000'000; ++i) {
    const double a = 20.0 * kPi * i / 2'000'000.0;
    path.emplace_back(50.0 * std::cos(a), 50.0 * std::sin(a));
  }
  const QPointF start = path.front(), end = path.back();
  ThinStored(path, false, kBudget);
  QVERIFY(path.size() <= kBudget / 2);
  QCOMPARE(path.front(), start);
  QCOMPARE(path.back(), end);

  // Through the view: a run far past the budget leaves at most the budget stored.
  PlotView view;
  for (int i = 0; i < 3 * static_cast<int>(kStoredPointsPerCurve); ++i) view.AddPoint(i * 0.001, std::sin(i * 0.01), 0);
  view.CommitPoints();
  QVERIFY(view.StoredPoints(0) <= kStoredPointsPerCurve);
}

void PlotViewTest::ThinningAnUnsortedPathKeepsItsEnds() {
  std::vector<QPointF> circle;
  for (int i = 0; i <= 1'000'000; ++i) {
    const double a = 2.0 * kPi * i / 1'000'000.0;
    circle.emplace_back(50.0 + 50.0 * std::cos(a), 50.0 + 50.0 * std::sin(a));
  }
  QVERIFY(!IsSortedByX(circle));
  const PlotWindow w{QRectF(QPointF(-5.0, -5.0), QPointF(105.0, 105.0)), 500, 500};
  const QList<QPointF> kept = DecimateForDisplay(circle, false, w);
  QCOMPARE(kept.front(), circle.front());
  QCOMPARE(kept.back(), circle.back());
  // A circle of about 1400 pixels around needs about that many points, not a million.
  QVERIFY2(kept.size() < 4000, qPrintable(QString::number(kept.size())));
  // No kept step jumps more than a pixel diagonal or so: the outline stays closed.
  for (qsizetype i = 1; i < kept.size(); ++i)
    QVERIFY(std::hypot(kept[i].x() - kept[i - 1].x(), kept[i].y() - kept[i - 1].y()) < 2.0 * 110.0 / 500.0);
}

void PlotViewTest::TwoMillionSamplesStayDrawable() {
  PlotView view;
  view.resize(600, 500);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.ResetPlot();
  for (int k = 0; k < 4; ++k) view.AppendCurve();
  view.SetAxisRanges(0.0, 2000.0, -5.0, 60.0);
  const std::size_t samples = 2'000'000;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i + 1) * 1e-3;
    for (std::int16_t k = 0; k < 5; ++k) view.AddPoint(t, k * 10.0 + std::sin(t), k);
  }
  QCoreApplication::processEvents();
  const int columns = static_cast<int>(view.chart()->plotArea().width());
  for (std::size_t k = 0; k < 5; ++k) {
    QCOMPARE(view.Curves()[k].points.size(), samples);  // all kept for export
    QVERIFY(view.ShownPointCount(k) > 0);
    QVERIFY2(view.ShownPointCount(k) <= 4 * columns + 8, qPrintable(QString::number(view.ShownPointCount(k))));
  }
}

void PlotViewTest::WheelZoomsAroundTheCursorAndResetRestores() {
  PlotView view;
  view.resize(600, 500);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetAxisRanges(0.0, 10.0, -5.0, 220.0);
  QCoreApplication::processEvents();
  const QRectF area = view.chart()->plotArea();
  const QPoint at = view.mapFromScene(view.chart()->mapToScene(area.center()));
  const QPointF valueAt = view.chart()->mapToValue(view.chart()->mapFromScene(view.mapToScene(at)));
  QWheelEvent wheel(QPointF(at), view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  const QRectF zoomed = view.VisibleRange();
  // One notch keeps 80 % of each range, around the value under the cursor.
  QVERIFY(std::fabs(zoomed.width() - 8.0) < 1e-9);
  QVERIFY(std::fabs(zoomed.height() - 0.8 * 225.0) < 1e-9);
  QVERIFY(std::fabs((valueAt.x() - zoomed.left()) / zoomed.width() - valueAt.x() / 10.0) < 1e-9);

  view.ResetZoom();
  QCOMPARE(view.VisibleRange(), QRectF(QPointF(0.0, -5.0), QPointF(10.0, 220.0)));
}

void PlotViewTest::SavesPngAndEveryPointAsCsv() {
  QTemporaryDir dir;
  PlotView view;
  view.resize(400, 300);
  view.ResetPlot();
  view.AppendCurve();
  view.SetCurveNames({"X", "path, smoothed"});
  const double awkward = 0.1 + 0.2;  // must read back exactly
  view.AddPoint(0.001, awkward, 0);
  view.AddPoint(0.002, -1e-300, 0);
  view.AddPoint(0.001, 7.0, 1);

  const QString png = dir.filePath("plot.png");
  QCOMPARE(view.SavePng(png), QString());
  QCOMPARE(QImage(png).size(), view.size());

  const QString csv = dir.filePath("curves.csv");
  QCOMPARE(view.SaveCsv(csv), QString());
  QFile file(csv);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines, (QStringList{"curve,x,y", "X,0.001,0.30000000000000004", "X,0.002,-1e-300",
                               "\"path, smoothed\",0.001,7"}));
  QCOMPARE(lines[1].section(',', 2).toDouble(), awkward);
}

void PlotViewTest::ReportsFilesThatCannotBeWritten() {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("not-a-folder"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PlotView view;
  view.resize(200, 200);
  const QString inside = dir.filePath("not-a-folder/plot");
  QVERIFY(view.SavePng(inside + ".png").contains(inside));
  QVERIFY(view.SaveCsv(inside + ".csv").contains(inside));
}

void PlotViewTest::LegendEntryHidesAndShowsItsCurve() {
  ThreeCurves f;
  QLineSeries* sine = SeriesOf(f.view, 1);
  QLegendMarker* entry = MarkerOf(f.view, sine);
  QVERIFY(entry && entry->isVisible());
  const QBrush shownLabel = entry->labelBrush();

  emit entry->clicked();
  QCoreApplication::processEvents();
  QVERIFY(f.view.CurveHidden(1));
  QVERIFY(!sine->isVisible());
  QVERIFY(entry->isVisible());  // the entry stays, greyed, to show the curve again
  QVERIFY(entry->labelBrush() != shownLabel);
  QCOMPARE(f.view.Curves()[1].points.size(), std::size_t{1000});  // kept for export
  QVERIFY(SeriesOf(f.view, 0)->isVisible() && SeriesOf(f.view, 2)->isVisible());

  // A hidden curve outlasts the next plot of the same view, not a change of view.
  f.view.ResetPlot();
  f.view.AppendCurve();
  f.view.AppendCurve();
  f.view.AddPoint(0.5, 0.5, 1);
  f.view.SetCurveNames({"ramp", "sine", "far"});
  QVERIFY(!SeriesOf(f.view, 1)->isVisible());
  emit MarkerOf(f.view, SeriesOf(f.view, 1))->clicked();
  QVERIFY(SeriesOf(f.view, 1)->isVisible());
  QCOMPARE(MarkerOf(f.view, SeriesOf(f.view, 1))->labelBrush(), shownLabel);

  f.view.SetCurveHidden(1, true);
  f.view.SetCurveNames({"X-Y path"});
  QVERIFY(!f.view.CurveHidden(1));
  QVERIFY(SeriesOf(f.view, 1)->isVisible());
}

void PlotViewTest::LimitLinesSpanTheViewAndShowOrHideFromTheMenu() {
  ThreeCurves f;
  f.view.SetLimitLines({8.0, -8.0}, "limit");
  QCOMPARE(f.view.LimitLineValues(), (std::vector<double>{8.0, -8.0}));
  QCOMPARE(f.view.chart()->series().size(), 7);  // three curves, two lines, the reference line, the run's entry
  QCOMPARE(f.view.Curves().size(), std::size_t{3});  // not curves: no export, no graph index
  auto limitLines = [&] {
    std::vector<QLineSeries*> lines;
    for (QAbstractSeries* s : f.view.chart()->series())
      if (s->name() == "limit") lines.push_back(static_cast<QLineSeries*>(s));
    return lines;
  };
  for (QLineSeries* line : limitLines()) {
    QCOMPARE(line->pen().style(), Qt::DashLine);
    QCOMPARE(line->count(), 2);
    QCOMPARE(line->at(0).x(), f.view.VisibleRange().left());
    QCOMPARE(line->at(1).x(), f.view.VisibleRange().right());
    QVERIFY(line->isVisible());
  }
  QCoreApplication::processEvents();
  // One legend entry for the pair.
  QCOMPARE(int(MarkerOf(f.view, limitLines()[0])->isVisible()) + int(MarkerOf(f.view, limitLines()[1])->isVisible()), 1);

  // Zoomed out, they still cross the whole plot.
  f.view.SetAxisRanges(-10.0, 10.0, -20.0, 20.0);
  QCoreApplication::processEvents();
  for (QLineSeries* line : limitLines()) QVERIFY(line->at(0).x() <= -10.0 && line->at(1).x() >= 10.0);

  QMenu menu;
  f.view.FillContextMenu(menu);
  QAction* toggle = MenuAction(menu, "&Limit Lines");
  QVERIFY(toggle && toggle->isCheckable() && toggle->isChecked() && toggle->isEnabled());
  toggle->trigger();
  QVERIFY(!f.view.LimitLinesShown());
  for (QLineSeries* line : limitLines()) QVERIFY(!line->isVisible());

  // The choice outlasts the plot: the next plot's lines come hidden, and the menu shows them again.
  f.view.ResetPlot();
  QVERIFY(limitLines().empty());
  f.view.SetLimitLines({3.0}, "limit");
  QCOMPARE(limitLines().size(), std::size_t{1});
  QVERIFY(!limitLines()[0]->isVisible());
  QMenu again;
  f.view.FillContextMenu(again);
  QVERIFY(!MenuAction(again, "&Limit Lines")->isChecked());
  MenuAction(again, "&Limit Lines")->trigger();
  QVERIFY(limitLines()[0]->isVisible());
  // Nothing to show: the entry is there but off.
  f.view.SetLimitLines({}, {});
  QMenu none;
  f.view.FillContextMenu(none);
  QVERIFY(!MenuAction(none, "&Limit Lines")->isEnabled());
}

void PlotViewTest::FitToDataThenDoubleClickBackToTheFixedRanges() {
  ThreeCurves f;
  QMenu menu;
  f.view.FillContextMenu(menu);
  QVERIFY(MenuAction(menu, "Fi&xed Ranges"));
  MenuAction(menu, "&Fit to Data")->trigger();
  // Data: x 0.001..1, y -1..101; 4 % of the span either side.
  const QRectF fitted = f.view.VisibleRange();
  QVERIFY(std::fabs(fitted.left() - (0.001 - 0.04 * 0.999)) < 1e-9);
  QVERIFY(std::fabs(fitted.right() - (1.0 + 0.04 * 0.999)) < 1e-9);
  QVERIFY(std::fabs(fitted.top() - (-1.0 - 0.04 * 102.0)) < 1e-6);
  QVERIFY(std::fabs(fitted.bottom() - (101.0 + 0.04 * 102.0)) < 1e-6);

  // A hidden curve is not fitted.
  f.view.SetCurveHidden(2, true);
  f.view.FitToData();
  QVERIFY(f.view.VisibleRange().bottom() < 11.0);

  const QPoint centre = f.view.mapFromScene(f.view.chart()->mapToScene(f.view.chart()->plotArea().center()));
  QTest::mouseMove(f.view.viewport(), centre);
  const QString zoomedIn = f.view.ReadoutText();
  QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  QCOMPARE(f.view.VisibleRange(), QRectF(QPointF(0.0, -5.0), QPointF(1.0, 20.0)));
  // The read-out under the still cursor gives the fixed ranges' values at once, as a move there would.
  const QString afterDoubleClick = f.view.ReadoutText();
  QVERIFY(afterDoubleClick != zoomedIn);
  QTest::mouseMove(f.view.viewport(), centre + QPoint(1, 0));
  QTest::mouseMove(f.view.viewport(), centre);
  QCOMPARE(afterDoubleClick, f.view.ReadoutText());
}

void PlotViewTest::EqualScalesWidenTheShortSide() {
  ThreeCurves f;
  f.view.resize(700, 350);
  f.view.SetAxisRanges(-5.0, 105.0, -5.0, 105.0);
  f.view.SetEqualScales(true);
  QCoreApplication::processEvents();
  // Scales agree to the tolerance the plot lets stand, and the asked window stays inside.
  const QSizeF scale = f.PixelsPerUnit();
  QVERIFY2(std::fabs(scale.width() / scale.height() - 1.0) < 2e-3, qPrintable(QString::number(scale.width() / scale.height())));
  const QRectF shown = f.view.VisibleRange();
  QVERIFY(shown.contains(QRectF(QPointF(-5.0, -5.0), QPointF(105.0, 105.0))));
  QVERIFY(std::fabs(shown.center().x() - 50.0) < 1e-9 && std::fabs(shown.center().y() - 50.0) < 1e-9);
  QVERIFY(std::fabs(shown.height() - 110.0) < 1e-9);  // the tall side is kept; the wide one widens

  // Zoom, fit and a resize keep them equal.
  f.view.FitToData();
  QCoreApplication::processEvents();
  QVERIFY(std::fabs(f.PixelsPerUnit().width() / f.PixelsPerUnit().height() - 1.0) < 2e-3);
  f.view.resize(400, 600);
  QCoreApplication::processEvents();
  QVERIFY(std::fabs(f.PixelsPerUnit().width() / f.PixelsPerUnit().height() - 1.0) < 2e-3);

  f.view.SetEqualScales(false);
  f.view.ResetZoom();
  QCOMPARE(f.view.VisibleRange(), QRectF(QPointF(-5.0, -5.0), QPointF(105.0, 105.0)));
}

void PlotViewTest::MarkedSampleMovesTheReadoutAndComesIntoView() {
  ThreeCurves f;
  f.view.SetHorizontalCaption("Time");
  f.view.SetCurveHidden(2, true);
  QVERIFY(f.view.MarkSample(249));  // t = 0.25
  QVERIFY(f.view.ReadoutShown());
  QCOMPARE(f.view.ReadoutText(), QString("Time = 0.25   ramp = 2.5   sine = 1"));
  QCOMPARE(f.view.MarkedSample(), std::size_t{249});

  // Out of view, the window moves to it, its size kept.
  f.view.SetAxisRanges(0.5, 0.7, -5.0, 20.0);
  QVERIFY(f.view.MarkSample(99));
  const QRectF shown = f.view.VisibleRange();
  QVERIFY(std::fabs(shown.width() - 0.2) < 1e-12);
  QVERIFY(shown.left() <= 0.1 && shown.right() >= 0.1);

  QVERIFY(!f.view.MarkSample(1000));  // past every curve's end
  QCOMPARE(f.view.MarkedSample(), std::size_t{99});
  // A new plot shows no read-out of the old one.
  f.view.ResetPlot();
  QVERIFY(!f.view.ReadoutShown());
  QVERIFY(!f.view.MarkSample(0));
}

namespace {

// New labels change the axis' width, the plot area with it, and equal scales the window again:
// a few rounds of the event loop until nothing moves.
void Settle(PlotView& view) {
  for (int round = 0; round < 20; ++round) {
    const QRectF area = view.chart()->plotArea(), range = view.VisibleRange();
    QCoreApplication::processEvents();
    if (view.chart()->plotArea() == area && view.VisibleRange() == range) return;
  }
}

QPoint ViewPointOf(PlotView& view, QPointF value) {
  return view.mapFromScene(view.chart()->mapToScene(view.chart()->mapToPosition(value)));
}

void Drag(PlotView& view, QPoint from, QPoint to) {
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(view.viewport(), (from + to) / 2);
  QTest::mouseMove(view.viewport(), to);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
  Settle(view);
}

}  // namespace

void PlotViewTest::DragZoomsToTheBandKeepingEqualScales() {
  struct BandCase {
    const char* name;
    bool equal;
    QRectF band;  // in values
    bool widthWins;  // with equal scales, the side that keeps its length
  };
  const BandCase cases[] = {
      {"free scales", false, QRectF(QPointF(20.0, 30.0), QPointF(40.0, 35.0)), false},
      {"equal, wide band", true, QRectF(QPointF(20.0, 30.0), QPointF(40.0, 35.0)), true},
      {"equal, tall band", true, QRectF(QPointF(60.0, 10.0), QPointF(62.0, 50.0)), false},
      {"equal, far in", true, QRectF(QPointF(99.98, -0.005), QPointF(100.0, 0.0)), true},
  };
  for (const BandCase& c : cases) {
    ThreeCurves f;
    f.view.resize(700, 500);
    f.view.SetAxisRanges(-5.0, 105.0, -5.0, 105.0);
    f.view.SetEqualScales(c.equal);
    QCoreApplication::processEvents();
    if (c.name == std::string("equal, far in")) {  // one drag cannot reach this far: zoom in steps
      f.view.SetAxisRanges(99.9, 100.1, -0.1, 0.1);
      QCoreApplication::processEvents();
    }
    // The band's corners are whole pixels: its values are known to a pixel of the window before.
    const QRectF before = f.view.VisibleRange();
    const QSizeF pixel(before.width() / f.view.chart()->plotArea().width(),
                       before.height() / f.view.chart()->plotArea().height());
    Drag(f.view, ViewPointOf(f.view, c.band.topLeft()), ViewPointOf(f.view, c.band.bottomRight()));
    const QRectF shown = f.view.VisibleRange();
    const QString where = QString("%1: shown %2..%3 x %4..%5").arg(c.name).arg(shown.left()).arg(shown.right())
                              .arg(shown.top()).arg(shown.bottom());
    QVERIFY2(std::fabs(shown.center().x() - c.band.center().x()) < pixel.width(), qPrintable(where));
    QVERIFY2(std::fabs(shown.center().y() - c.band.center().y()) < pixel.height(), qPrintable(where));
    if (!c.equal) {  // the band, to the pixel, both ways
      QVERIFY2(std::fabs(shown.width() - c.band.width()) < 2.0 * pixel.width(), qPrintable(where));
      QVERIFY2(std::fabs(shown.height() - c.band.height()) < 2.0 * pixel.height(), qPrintable(where));
      continue;
    }
    const QSizeF scale = f.PixelsPerUnit();
    QVERIFY2(std::fabs(scale.width() / scale.height() - 1.0) < 2e-3, qPrintable(where));
    // The side that needs more units per pixel keeps its length; the other widens about the centre.
    if (c.widthWins) QVERIFY2(std::fabs(shown.width() - c.band.width()) < 2.0 * pixel.width(), qPrintable(where));
    else QVERIFY2(std::fabs(shown.height() - c.band.height()) < 2.0 * pixel.height(), qPrintable(where));
    QVERIFY2(shown.width() >= c.band.width() - 2.0 * pixel.width() &&
             shown.height() >= c.band.height() - 2.0 * pixel.height(), qPrintable(where));
    QVERIFY2(shown.width() < 0.5 * before.width() && shown.height() < 0.5 * before.height(),
             qPrintable(where));  // zoomed in, not shifted
  }
  // A drag shorter than a few pixels is a click: nothing changes.
  ThreeCurves f;
  const QRectF before = f.view.VisibleRange();
  const QPoint at = ViewPointOf(f.view, {0.5, 5.0});
  Drag(f.view, at, at + QPoint(2, 2));
  QCOMPARE(f.view.VisibleRange(), before);
}

namespace {

// The tick labels drawn left of the plot, top to bottom; the axis title is not one.
QStringList VerticalTickLabels(PlotView& view) {
  const QRectF area = view.chart()->plotArea();
  const QString title = view.chart()->axes(Qt::Vertical).first()->titleText();
  std::vector<std::pair<double, QString>> labels;
  for (QGraphicsItem* item : view.scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (!text || !text->isVisible() || text->toPlainText() == title) continue;
    const QRectF box = view.chart()->mapFromScene(text->sceneBoundingRect()).boundingRect();
    const bool leftOfThePlot = box.right() <= area.left() + 1.0;
    if (leftOfThePlot && box.center().y() >= area.top() - 1.0 && box.center().y() <= area.bottom() + 1.0)
      labels.emplace_back(box.center().y(), text->toPlainText());
  }
  std::sort(labels.begin(), labels.end());
  QStringList texts;
  for (const auto& l : labels) texts << l.second;
  return texts;
}

}  // namespace

// Each drag keeps a twentieth of the window, around (100, -2), down to a window of ten millionths:
// %g's six digits would print every label there as "100" or "-2".
void PlotViewTest::TickLabelsStayWholeAndDistinctZoomedFarIn() {
  ThreeCurves f;
  f.view.resize(530, 480);  // the graph's size in the dialog
  f.view.SetAxisRanges(-5.0, 105.0, -5.0, 105.0);
  f.view.SetEqualScales(true);
  QCoreApplication::processEvents();
  const QPointF target(100.0, -2.0);
  while (f.view.VisibleRange().height() > 1e-5) {
    const QRectF range = f.view.VisibleRange();
    const QSizeF band(range.width() / 20.0, range.height() / 20.0);
    const QPointF corner = target - QPointF(band.width() / 2.0, band.height() / 2.0);
    Drag(f.view, ViewPointOf(f.view, corner), ViewPointOf(f.view, corner + QPointF(band.width(), band.height())));
    const QRectF shown = f.view.VisibleRange();
    QVERIFY2(shown.height() < range.height() / 10.0, "each drag zooms in");
    const QStringList labels = VerticalTickLabels(f.view);
    const QString context = QString("window %1 high: %2").arg(shown.height()).arg(labels.join(" | "));
    QVERIFY2(labels.size() >= 3, qPrintable(context));
    QVERIFY2(QSet<QString>(labels.begin(), labels.end()).size() == labels.size(), qPrintable(context));
    for (const QString& label : labels) {
      QVERIFY2(!label.contains("...") && !label.contains(QChar(0x2026)), qPrintable(context));  // not cut
      bool number = false;
      const double value = label.toDouble(&number);
      const double slack = shown.height() * 0.01;  // a label sits on a tick just inside or at the edge
      QVERIFY2(number && value >= shown.top() - slack && value <= shown.bottom() + slack, qPrintable(context));
    }
  }
  // The cursor's read-out, too, tells apart places a few pixels apart.
  const QPoint centre = ViewPointOf(f.view, f.view.VisibleRange().center());
  QTest::mouseMove(f.view.viewport(), centre);
  const QStringList here = f.view.ReadoutText().split("   ");
  QTest::mouseMove(f.view.viewport(), centre + QPoint(5, 5));
  QVERIFY(f.view.ReadoutShown());
  const QStringList there = f.view.ReadoutText().split("   ");
  QCOMPARE(there.size(), 2);  // across, up
  for (int i = 0; i < 2; ++i) QVERIFY2(there[i] != here[i], qPrintable(there[i]));
}

QTEST_MAIN(PlotViewTest)
#include "plot_view_test.moc"
