// Where the report window opens: beside the dialog where the screen has room, never over the plot.
// The dialog's cases need a screen wider than the dialog and the report side by side: ctest runs
// this on an offscreen screen of 1600 × 900 (wide_screen.json).

#include <QAbstractButton>
#include <QScreen>
#include <QTest>

#include "app/dialog/korvath_planner_dlg.h"
#include "app/dialog/window_placement.h"
#include "app/compare/comparison_window.h"
#include "app/report/motion_report_dlg.h"
#include "app/sweep/sweep_window.h"

using namespace korvath;

namespace {

// A dialog's frame and its plot, as the bench lays them out, on screens of several sizes.
const QRect kDialog(100, 50, 646, 649);
const QRect kPlot(110, 185, 532, 485);
const QSize kReport(644, 424);
const QSize kMinimum(364, 244);

}  // namespace

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void PlacesBesideWhereTheScreenHasRoom();
  void ReportWindowOpensBesideTheDialog();
  void WindowsKeepThePlotAndItsButtonsClear();
};

void WindowPlacementTest::PlacesBesideWhereTheScreenHasRoom() {
  struct Case {
    const char* name;
    QRect dialog, available;
    QRect expected;
  };
  const Case cases[] = {
      {"room on the right", kDialog, QRect(0, 0, 1600, 900), QRect(QPoint(kDialog.right() + 9, 50), kReport)},
      {"aligned with the top, kept on the screen", kDialog.translated(0, 600), QRect(0, 0, 1600, 900),
       QRect(QPoint(kDialog.right() + 9, 900 - 424), kReport)},
      {"only the left has room", kDialog.translated(800, 0), QRect(0, 0, 1600, 900),
       QRect(QPoint(900 - 8 - 644, 50), kReport)},
      {"neither side: below", kDialog.translated(-100, -50), QRect(0, 0, 1000, 1400), QRect(QPoint(0, 657), kReport)},
      {"too narrow a side: made smaller", kDialog.translated(-100, 0), QRect(0, 0, 1100, 700),
       QRect(QPoint(654, 50), QSize(446, 424))},
      {"no side at all: beside the plot, over the dialog's column", kDialog.translated(-100, -50),
       QRect(0, 0, 1000, 700),
       QRect(QPoint(kPlot.right() - 100 + 9, kPlot.top() - 50), QSize(1000 - (kPlot.right() - 100 + 9), 424))},
  };
  for (const Case& c : cases) {
    const QRect plot = kPlot.translated(c.dialog.topLeft() - kDialog.topLeft());
    const QRect placed = PlaceBeside(c.dialog, plot, kReport, kMinimum, c.available);
    QVERIFY2(placed == c.expected, qPrintable(QString("%1: %2,%3 %4x%5")
                                                  .arg(c.name)
                                                  .arg(placed.x())
                                                  .arg(placed.y())
                                                  .arg(placed.width())
                                                  .arg(placed.height())));
    // What every placement here keeps: on the screen, not over the plot, no smaller than allowed.
    QVERIFY2(c.available.contains(placed), c.name);
    QVERIFY2(!placed.intersects(plot), c.name);
    QVERIFY2(placed.width() >= kMinimum.width() && placed.height() >= kMinimum.height(), c.name);
  }
  // A dialog that fills the screen: the smallest window where it hides least of the plot and the
  // buttons beside it, here over the fields at the top left.
  const QRect full(0, 0, 1600, 900);
  QCOMPARE(PlaceBeside(full, QRect(10, 150, 1590, 740), kReport, kMinimum, full), QRect(QPoint(0, 0), kMinimum));
  // A screen smaller than the dialog leaves no choice: the smallest window, on the screen.
  const QRect tiny(0, 0, 700, 700);
  const QRect placed = PlaceBeside(kDialog.translated(-100, -50), kPlot.translated(-100, -50), kReport, kMinimum, tiny);
  QVERIFY(tiny.contains(placed));
  QCOMPARE(placed.size(), kMinimum);
}

void WindowPlacementTest::ReportWindowOpensBesideTheDialog() {
  CKorvathPlannerDlg dialog;
  dialog.SetMessageFunction([](QWidget*, const QString& text) { QFAIL(qPrintable(text)); });
  const QRect screen = dialog.screen()->availableGeometry();
  if (screen.width() < 1400) QSKIP("needs a screen wider than the dialog and the report side by side");
  for (const QPoint& at : {QPoint(20, 20), QPoint(screen.right() - 700, 40)}) {
    dialog.move(at);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QAbstractButton*>("read")->click();
    CMotionReportDlg* report = dialog.ShowMotionReport();
    QVERIFY(QTest::qWaitForWindowExposed(report));
    const QRect frame = report->frameGeometry();
    const QRect plot(dialog.m_graph.View()->mapToGlobal(QPoint(0, 0)), dialog.m_graph.View()->size());
    const QString where = QString("dialog at %1,%2: report at %3,%4 %5x%6")
                              .arg(at.x())
                              .arg(at.y())
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height());
    QVERIFY2(!frame.intersects(dialog.frameGeometry()), qPrintable(where));
    QVERIFY2(!frame.intersects(plot), qPrintable(where));
    QVERIFY2(screen.contains(frame), qPrintable(where));
    QCOMPARE(frame.top(), dialog.frameGeometry().top());  // side by side
    // Raised again while open, it stays where it is; closed and opened again, it is placed again.
    report->move(frame.topLeft() + QPoint(0, 30));
    QCOMPARE(dialog.ShowMotionReport()->pos(), frame.topLeft() + QPoint(0, 30));
    report->close();
  }
}

// The sweep, comparison and report windows open beside the dialog when the screen leaves room, over
// none of it; a dialog that fills the screen keeps at least its Read, view and Cancel buttons clear.
void WindowPlacementTest::WindowsKeepThePlotAndItsButtonsClear() {
  const QRect screen = CKorvathPlannerDlg().screen()->availableGeometry();
  if (screen.width() < 1400) QSKIP("needs a screen wider than the dialog and a window side by side");
  for (const QSize& size : {QSize(), QSize(screen.width() - 40, screen.height() - 40)}) {
    CKorvathPlannerDlg dialog;
    dialog.SetMessageFunction([](QWidget*, const QString& text) { QFAIL(qPrintable(text)); });
    dialog.move(20, 20);
    if (size.isValid()) dialog.resize(size);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QAbstractButton*>("read")->click();
    dialog.findChild<QAbstractButton*>("comparePlanners")->click();
    const QWidget* windows[] = {dialog.ShowMotionReport(), dialog.ShowSweepWindow(), dialog.ComparisonWindow()};
    std::vector<QRect> kept{QRect(dialog.m_graph.View()->mapToGlobal(QPoint(0, 0)), dialog.m_graph.View()->size())};
    // At full screen a window must hide some of the dialog: never the buttons beside the plot.
    if (size.isValid()) kept.clear();
    for (const char* name : {"read", "velocityView", "accelView", "positionView", "cancel"}) {
      const auto* button = dialog.findChild<QWidget*>(name);
      kept.emplace_back(button->mapToGlobal(QPoint(0, 0)), button->size());
    }
    for (const QWidget* window : windows) {
      QVERIFY(window && window->isVisible());
      const QRect frame = window->frameGeometry();
      const QString where = QString("%1 at %2,%3 %4x%5 beside a dialog of %6x%7")
                                .arg(window->objectName())
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(dialog.width())
                                .arg(dialog.height());
      if (!size.isValid()) QVERIFY2(!frame.intersects(dialog.frameGeometry()), qPrintable(where));
      for (const QRect& clear : kept) QVERIFY2(!frame.intersects(clear), qPrintable(where));
      QVERIFY2(screen.contains(frame), qPrintable(where));
    }
  }
}

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
