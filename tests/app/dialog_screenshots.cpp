// Takes the README's screenshots of the real dialog on a running X server: for each shot it sets
// the fields, chooses the view, presses "Read", does what the shot shows (a drag on the plot, a
// row chosen in the report) and grabs the screen around the dialog (and the report window when it
// is open). With a number of seconds after the folder it then stays open on the last shot, for an
// outside screenshot.
//   Xvfb :99 -screen 0 1600x900x24 & DISPLAY=:99 dialog_screenshots docs [seconds [shot.png …]]

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <functional>

#include "app/compare/comparison_window.h"
#include "app/dialog/korvath_planner_dlg.h"
#include "app/graph/plot_view.h"
#include "app/report/motion_report_dlg.h"
#include "app/sweep/sweep_window.h"

using korvath::CKorvathPlannerDlg;

namespace {

struct Shot {
  const char* file;
  const char* radio;
  std::function<void(CKorvathPlannerDlg&)> before;  // after the radio, before Read
  std::function<void(CKorvathPlannerDlg&)> after;   // after Read, before the grab
};

void Type(CKorvathPlannerDlg& dialog, const char* field, const char* text) {
  dialog.findChild<QLineEdit*>(field)->setText(text);
}

// A feedrate the long sides reach: the path cruises on the dashed line.
void SlowFeed(CKorvathPlannerDlg& dialog) { Type(dialog, "feedrate", "80"); }

// Z and A stay at 0 on the square: their legend entries hide them.
void HideZAndA(CKorvathPlannerDlg& dialog) {
  for (std::size_t curve : {3u, 4u}) dialog.m_graph.View()->SetCurveHidden(curve, true);
}

// A bracket with arcs, posted as CAM systems post it: the programmed path lies thin under the
// planned one, whose blends cut the corners.
void Bracket(CKorvathPlannerDlg& dialog) {
  Type(dialog, "feedrate", "200");
  if (!dialog.OpenProgram(KORVATH_APP_PROGRAMS "/bracket.ngc")) std::fputs("bracket.ngc did not open.\n", stderr);
}

// A turned pin in G18: drawn in its Z–X plane, Z across and X up.
void Lathe(CKorvathPlannerDlg& dialog) {
  Type(dialog, "feedrate", "200");
  if (!dialog.OpenProgram(KORVATH_APP_PROGRAMS "/lathe.ngc")) std::fputs("lathe.ngc did not open.\n", stderr);
}

// A drag with the left button across the plot, from one value to another, as a user zooms.
void DragZoom(CKorvathPlannerDlg& dialog, QPointF from, QPointF to) {
  korvath::PlotView& plot = *dialog.m_graph.View();
  QTest::qWait(200);  // the chart lays out before its values map to pixels
  auto at = [&](QPointF value) {
    return plot.mapFromScene(plot.chart()->mapToScene(plot.chart()->mapToPosition(value)));
  };
  QTest::mousePress(plot.viewport(), Qt::LeftButton, Qt::NoModifier, at(from));
  QTest::mouseMove(plot.viewport(), (at(from) + at(to)) / 2);
  QTest::mouseMove(plot.viewport(), at(to));
  QTest::mouseRelease(plot.viewport(), Qt::LeftButton, Qt::NoModifier, at(to));
}

void Defaults(CKorvathPlannerDlg& dialog) {
  Type(dialog, "feedrate", "200");
  for (const char* field : {"waypoint1A", "waypoint2A", "waypoint3A"}) Type(dialog, field, "0");
}

// CV 10 read first: the CV 2 run is drawn over it, the line under the plot comparing the two.
void GhostOfCv10(CKorvathPlannerDlg& dialog) {
  dialog.BackToWaypoints();
  Defaults(dialog);
  Type(dialog, "cv", "10");
  dialog.findChild<QAbstractButton*>("read")->click();
  Type(dialog, "cv", "2");
}

// Jerk from 1 000 to 1e6 on a log scale for both planners, in the window beside the dialog.
void SweepJerk(CKorvathPlannerDlg& dialog) {
  korvath::CSweepWindow* sweep = dialog.ShowSweepWindow();
  sweep->resize(560, 560);
  sweep->move(dialog.frameGeometry().right() + 12, dialog.frameGeometry().top());
  sweep->Choose(korvath::SweptSetting::Jerk, 1000.0, 1e6, 13, true);
  sweep->ChoosePlanners(korvath::SweptPlanners::Both);
  QSignalSpy done(sweep, &korvath::CSweepWindow::finished);
  sweep->Start();
  if (!done.wait(120000)) std::fputs("The sweep did not finish.\n", stderr);
}

QWidget* SweepWindowOf(const CKorvathPlannerDlg& dialog) {
  return dialog.findChild<korvath::CSweepWindow*>();
}

void ChoosePlanner(CKorvathPlannerDlg& dialog, korvath::PlannerKind kind) {
  auto* box = dialog.findChild<QComboBox*>("planner");
  box->setCurrentIndex(box->findData(static_cast<int>(kind)));
}

// A CAM program of short chords around circles at F1200 (20 mm/s), both planners under a feedrate
// just above it: the smooth planner's run over the blending one's ghost, their figures beside.
void CompareOnCamProgram(CKorvathPlannerDlg& dialog) {
  if (QWidget* sweep = SweepWindowOf(dialog)) sweep->hide();
  Type(dialog, "feedrate", "25");
  if (!dialog.OpenProgram(KORVATH_CAM_FIXTURES "/c_circle_chords.ngc"))
    std::fputs("c_circle_chords.ngc did not open.\n", stderr);
  ChoosePlanner(dialog, korvath::PlannerKind::Smooth);
}

// A five-axis swarf cut on a table-table A/C machine: C turns with A, each with its own curve.
void FiveAxis(CKorvathPlannerDlg& dialog) {
  if (QWidget* table = dialog.ComparisonWindow()) table->hide();
  ChoosePlanner(dialog, korvath::PlannerKind::Blend);
  Type(dialog, "feedrate", "200");
  if (!dialog.OpenProgram(KORVATH_CAM_FIXTURES "/f_swarf_five_axis.ngc"))
    std::fputs("f_swarf_five_axis.ngc did not open.\n", stderr);
}

// Jerk on a CAM program of circles as chords, both planners: the window names the program and the
// settings it swept.
void SweepJerkOnProgram(CKorvathPlannerDlg& dialog) {
  korvath::CSweepWindow* sweep = dialog.ShowSweepWindow();
  sweep->resize(560, 600);
  sweep->move(dialog.frameGeometry().right() + 12, dialog.frameGeometry().top());
  sweep->Choose(korvath::SweptSetting::Jerk, 1000.0, 1e5, 9, true);
  sweep->ChoosePlanners(korvath::SweptPlanners::Both);
  QSignalSpy done(sweep, &korvath::CSweepWindow::finished);
  sweep->Start();
  if (!done.wait(120000)) std::fputs("The sweep did not finish.\n", stderr);
}

void CircleChords(CKorvathPlannerDlg& dialog) {
  if (QWidget* table = dialog.ComparisonWindow()) table->hide();
  Type(dialog, "feedrate", "25");
  if (!dialog.OpenProgram(KORVATH_CAM_FIXTURES "/c_circle_chords.ngc"))
    std::fputs("c_circle_chords.ngc did not open.\n", stderr);
}

void ComparePlanners(CKorvathPlannerDlg& dialog) {
  HideZAndA(dialog);  // before: hidden curves are not compared
  dialog.findChild<QAbstractButton*>("comparePlanners")->click();
  if (QWidget* table = dialog.ComparisonWindow()) table->move(dialog.frameGeometry().right() + 12, dialog.frameGeometry().top());
}

bool Grab(const CKorvathPlannerDlg& dialog, const QString& path) {
  QRect frame = dialog.frameGeometry();
  if (const auto* report = dialog.MotionReportWindow(); report && report->isVisible())
    frame = frame.united(report->frameGeometry());
  if (const QWidget* sweep = SweepWindowOf(dialog); sweep && sweep->isVisible()) frame = frame.united(sweep->frameGeometry());
  if (const QWidget* table = dialog.ComparisonWindow(); table && table->isVisible())
    frame = frame.united(table->frameGeometry());
  frame.adjust(-2, -2, 2, 2);
  return dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(path);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("Usage: dialog_screenshots DIR [seconds to stay open]\n", stderr);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // Only the shots named after the folder, when any are: "dialog_screenshots docs 0 dialog-ghost.png".
  QStringList only;
  for (int i = 3; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
  CKorvathPlannerDlg dialog;
  dialog.move(20, 20);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;

  const Shot shots[] = {
      {"dialog-velocity.png", "velocityView", nullptr, nullptr},
      {"dialog-accel.png", "accelView", nullptr, nullptr},
      {"dialog-position.png", "positionView", nullptr, nullptr},
      {"dialog-limits.png", "velocityView", SlowFeed, HideZAndA},
      {"dialog-jerk.png", "accelView", Defaults,
       [](CKorvathPlannerDlg& d) { d.ChooseExtraView(korvath::ExtraView::kJerk); }},
      {"dialog-zoom.png", "positionView", Defaults,
       [](CKorvathPlannerDlg& d) { DragZoom(d, {88.0, -3.0}, {104.0, 9.0}); }},
      {"dialog-report.png", "velocityView", Defaults,
       [](CKorvathPlannerDlg& d) {
         korvath::CMotionReportDlg* report = d.ShowMotionReport();  // placed beside the dialog
         if (!QTest::qWaitForWindowExposed(report)) std::fputs("The report window did not show.\n", stderr);
         if (QTableWidget* worst = report->Table(report->Tabs()->currentIndex()); worst && worst->rowCount() > 0)
           worst->selectRow(0);
       }},
      {"dialog-gcode.png", "positionView",
       [](CKorvathPlannerDlg& d) {
         if (d.MotionReportWindow()) d.MotionReportWindow()->hide();
         Bracket(d);
       },
       nullptr},
      {"dialog-lathe.png", "positionView", Lathe, nullptr},
      {"dialog-ghost.png", "velocityView", GhostOfCv10, HideZAndA},
      {"dialog-sweep.png", "velocityView",
       [](CKorvathPlannerDlg& d) {
         Defaults(d);
         Type(d, "cv", "10");  // the command line's default, for `korvath-tour --sweep` to agree
       },
       SweepJerk},
      {"dialog-compare.png", "velocityView", CompareOnCamProgram, ComparePlanners},
      {"dialog-five-axis.png", "velocityView", FiveAxis, nullptr},
      {"dialog-sweep-program.png", "velocityView", CircleChords, SweepJerkOnProgram},
  };
  for (const Shot& shot : shots) {
    dialog.findChild<QAbstractButton*>(shot.radio)->click();
    if (shot.before) shot.before(dialog);
    dialog.findChild<QAbstractButton*>("read")->click();
    if (shot.after) shot.after(dialog);
    QTest::qWait(500);  // let the graph commit its points and repaint
    const QString path = dir.filePath(shot.file);
    if (!only.isEmpty() && !only.contains(shot.file)) continue;
    if (!Grab(dialog, path)) {
      std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
      return 2;
    }
    std::printf("%s\n", qPrintable(path));
  }
  if (argc >= 3) QTest::qWait(QString(argv[2]).toInt() * 1000);
  return 0;
}
