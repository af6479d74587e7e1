// The Qt Charts graph: its curve rules, the bulk hand-over of points, the thinning of long series
// for display (the full data kept), zoom, and saving as PNG and CSV.

#include <QChart>
#include <QFile>
#include <QImage>
#include <QLineSeries>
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
  void TwoMillionSamplesStayDrawable();
  void WheelZoomsAroundTheCursorAndResetRestores();
  void SavesPngAndEveryPointAsCsv();
  void ReportsFilesThatCannotBeWritten();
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
    QCOMPARE(view.chart()->series().size(), 5);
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

QTEST_MAIN(PlotViewTest)
#include "plot_view_test.moc"
