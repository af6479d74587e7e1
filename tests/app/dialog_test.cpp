// The main dialog and the About box: what they show, the field exchange and its failure, the keys
// that close the dialog, and the Read button with hostile input.

#include <map>
#include <set>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QComboBox>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QGraphicsTextItem>
#include <QValueAxis>

#include "app/compare/comparison_window.h"
#include "app/dialog/about_dlg.h"
#include "app/dialog/dialog_units.h"
#include "app/dialog/elided_label.h"
#include "app/dialog/korvath_planner_dlg.h"
#include "app/sweep/sweep_window.h"
#include "app/dialog/number_text.h"
#include "app/program/program_plane.h"
#include "app/report/motion_report_dlg.h"
#include "recording_graph.h"
#include "tests/support/cam_program.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <fstream>

using namespace korvath;
using korvath::testing::RecordingGraph;

namespace {

// The dialog with its messages recorded instead of shown, and its Read drawing on a recorder.
struct DialogFixture {
  CKorvathPlannerDlg dialog;
  RecordingGraph graph;
  QStringList messages;

  DialogFixture() {
    dialog.SetMessageFunction([this](QWidget*, const QString& text) { messages << text; });
    dialog.UseGraph(&graph);
  }
  QLineEdit* Field(const char* name) { return dialog.findChild<QLineEdit*>(name); }
  QAbstractButton* Button(const char* name) { return dialog.findChild<QAbstractButton*>(name); }
  void ShowActive() {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
  }
};

const char* const kFieldsInExchangeOrder[] = {
    "accel",      "jerk",       "feedrate",   "waypoint1X", "waypoint2X", "waypoint3X", "waypoint1Y", "waypoint2Y",
    "waypoint3Y", "waypoint1Z", "waypoint2Z", "waypoint3Z", "cv",         "waypoint1A", "waypoint2A", "waypoint3A"};

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsTheDefaults();
  void PlacesControlsInDialogUnitsAndTabsInTemplateOrder();
  void FocusStartsOnCancel();
  void ANonNumberStopsTheExchangeThere();
  void FieldsReadAsPercentLf_data();
  void FieldsReadAsPercentLf();
  void EnterCopiesAndClosesOnlyWhenEveryFieldIsANumber();
  void EscapeAndCancelClose();
  void ButtonsAreNeverDefault();
  void EnterOnAFocusedButtonPressesIt();
  void ContextMenuEndsWithTheAboutItem();
  void AboutBoxShowsNameVersionAndOk();
  void ReadUsesTheFieldsAndTheChosenView();
  void HostileInputGivesAMessageAndKeepsThePlot_data();
  void HostileInputGivesAMessageAndKeepsThePlot();
  void RejectedReadKeepsTheDrawnPlot();
  void LimitLinesAndCaptionsFollowTheView();
  void ExtraViewsRedrawTheLastReadUntilARadioButtonIsClicked();
  void ReportRowMovesTheReadoutToItsSample();
  void OpenedProgramRunsInPlaceOfTheWaypoints();
  void ProgramWithAnErrorShowsItsMessageAndPlotsNothingNew();
  void DroppedFileOpensAndCtrlOAsksForOne();
  void GcodeProgramDrawsItsTrueArcsUnderThePlannedPath();
  void GcodeErrorNamesItsPlace();
  void LegendKeepsItsEntriesOverRepeatedReads();
  void ASecondReadKeepsTheFirstAsAGhostAndComparesThem();
  void SweepRunsInTheBackgroundAndMatchesSingleReads();
  void JerkViewRangeHoldsEveryPeakAndTheLimitLines();
  void RunningProgramShowsOnlyItsOwnProgrammedPath();
  void ReportRowShowsItsOwnQuantityInTheReadout();
  void GrowingDialogGivesThePlotTheRoom();
  void LongTextsAreCutToTheirLabelsWithTheFullTextInTheTooltip();
  void FileDroppedOnThePlotOrAFieldOpensAsAProgram();
  void LatheProgramIsDrawnInItsZXPlaneUnlessAnotherIsChosen();
  void PlannerChoiceReachesTheRunAndTheToleranceIsChecked();
  void ComparePlannersDrawsBothAndMatchesSeparateRuns();
  void SweepRunsBothPlannersAndSweepsTheTolerance();
  void ComparingAProgramShowsProgressAndStopsOnCancel();
  void SweepKeepsTheWindowLiveAndStopsSoonAfterCancel();
  void SweepWindowFollowsTheProgram();
  void EveryMovedAxisIsPlottedAndIgnoredWordsAreListed();
  void ComparedReadSpansTheLongerRun();
};

void DialogTest::ShowsTheDefaults() {
  DialogFixture f;
  QCOMPARE(f.dialog.windowTitle(), QString("Korvath Planner Test"));
  const char* const expected[] = {"400", "1000", "200", "100", "100", "0", "0", "100", "100",
                                  "0",   "0",    "0",   "10",  "0",   "0", "0"};
  for (std::size_t i = 0; i < std::size(kFieldsInExchangeOrder); ++i)
    QCOMPARE(f.Field(kFieldsInExchangeOrder[i])->text(), QString(expected[i]));
  QVERIFY(f.Button("velocityView")->isChecked());
  QVERIFY(!f.Button("accelView")->isChecked() && !f.Button("positionView")->isChecked());
  QVERIFY(!f.dialog.windowIcon().isNull());
  QCOMPARE(FormatFieldNumber(0.1), QString("0.1"));
  QCOMPARE(FormatFieldNumber(1.0 / 3.0), QString("0.333333333333333"));  // 15 significant digits
}

void DialogTest::PlacesControlsInDialogUnitsAndTabsInTemplateOrder() {
  DialogFixture f;
  const DialogUnitScale scale = ScaleFor(f.dialog.font());
  QCOMPARE(f.dialog.size(), scale.ToPixels(428, 430));
  const struct { const char* name; int x, y, cx, cy; } places[] = {
      {"cancel", 371, 409, 50, 14}, {"read", 363, 46, 50, 14},       {"graph", 7, 90, 354, 322},
      {"cv", 116, 22, 40, 12},      {"waypoint3A", 308, 60, 40, 12}};
  for (const auto& p : places)
    QCOMPARE(f.dialog.findChild<QWidget*>(p.name)->geometry(), scale.ToPixels(p.x, p.y, p.cx, p.cy));
  // A radio button may be wider than its template so that its caption is not cut.
  auto* position = f.dialog.findChild<QWidget*>("positionView");
  QCOMPARE(position->pos(), scale.ToPixels(367, 104, 38, 10).topLeft());
  QVERIFY(position->width() >= scale.ToPixels(38, 10).width() && position->width() >= position->sizeHint().width());

  const QStringList tabOrder = {"cancel",     "read",       "graph",      "accel",      "jerk",       "feedrate",
                                "cv",         "velocityView", "accelView", "positionView", "waypoint1X", "waypoint1Y",
                                "waypoint1Z", "waypoint1A", "waypoint2X", "waypoint2Y", "waypoint2Z", "waypoint2A",
                                "waypoint3X", "waypoint3Y", "waypoint3Z", "waypoint3A", "planner",
                                "tolerance",  "comparePlanners"};
  QStringList chain;
  QWidget* w = f.dialog.findChild<QWidget*>("cancel");
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden()) chain << w->objectName();  // Tab skips hidden ones
    w = w->nextInFocusChain();
  } while (w != f.dialog.findChild<QWidget*>("cancel") && chain.size() < 100);
  chain.removeAll(QString());  // the dialog itself
  QCOMPARE(chain, tabOrder);
}

void DialogTest::FocusStartsOnCancel() {
  DialogFixture f;
  f.ShowActive();
  QCOMPARE(QApplication::focusWidget(), f.Button("cancel"));
}

void DialogTest::ANonNumberStopsTheExchangeThere() {
  DialogFixture f;
  f.ShowActive();
  f.Field("accel")->setText("123");
  f.Field("jerk")->setText("x");
  f.Field("feedrate")->setText("55");
  f.Button("positionView")->click();
  f.Field("waypoint2Y")->setText("7");
  f.Field("cv")->setText("3");
  f.Field("waypoint3A")->setText("9");

  QVERIFY(!f.dialog.UpdateData(true));
  QCOMPARE(f.messages, QStringList{"Enter a number."});
  QCOMPARE(f.dialog.m_accel, 123.0);
  QCOMPARE(f.dialog.m_jerk, 1000.0);
  QCOMPARE(f.dialog.m_feedrate, 200.0);
  QCOMPARE(f.dialog.m_plotMode, 0);
  QCOMPARE(f.dialog.m_waypoint[1][1], 100.0);
  QCOMPARE(f.dialog.m_cv, 10.0);
  QCOMPARE(f.dialog.m_waypointA[2], 0.0);
  QCOMPARE(QApplication::focusWidget(), f.Field("jerk"));
  QCOMPARE(f.Field("jerk")->selectedText(), QString("x"));

  f.Field("jerk")->setText(" 2.5e3 ");  // spaces around a number are fine
  QVERIFY(f.dialog.UpdateData(true));
  QCOMPARE(f.dialog.m_jerk, 2500.0);
  QCOMPARE(f.dialog.m_plotMode, 2);
  QCOMPARE(f.dialog.m_waypoint[1][1], 7.0);
  QCOMPARE(f.dialog.m_cv, 3.0);
  QCOMPARE(f.dialog.m_waypointA[2], 9.0);
}

void DialogTest::FieldsReadAsPercentLf_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("isNumber");
  QTest::addColumn<double>("value");
  const double inf = std::numeric_limits<double>::infinity();
  QTest::newRow("plain") << "42" << true << 42.0;
  QTest::newRow("spaces and tab around") << " \t-1.5 " << true << -1.5;
  QTest::newRow("plus sign and exponent") << "+2E2" << true << 200.0;
  QTest::newRow("overflow reads as infinity") << "1e999" << true << inf;
  QTest::newRow("negative zero") << "-0" << true << 0.0;
  QTest::newRow("empty") << "" << false << 0.0;
  QTest::newRow("only spaces") << "   " << false << 0.0;
  QTest::newRow("letters") << "abc" << false << 0.0;
  QTest::newRow("trailing letters") << "12abc" << false << 0.0;
  QTest::newRow("two numbers") << "1 2" << false << 0.0;
  QTest::newRow("decimal comma") << "1,5" << false << 0.0;
}

void DialogTest::FieldsReadAsPercentLf() {
  QFETCH(QString, text);
  QFETCH(bool, isNumber);
  QFETCH(double, value);
  const std::optional<double> read = ParseFieldNumber(text);
  QCOMPARE(read.has_value(), isNumber);
  if (isNumber) QCOMPARE(*read, value);
  QVERIFY(std::isnan(ParseFieldNumber("nan").value()));
  QVERIFY(std::signbit(ParseFieldNumber("-0").value()));
}

void DialogTest::EnterCopiesAndClosesOnlyWhenEveryFieldIsANumber() {
  DialogFixture f;
  f.ShowActive();
  f.Field("cv")->setText("oops");
  QTest::keyClick(f.Field("cv"), Qt::Key_Return);
  QVERIFY(f.dialog.isVisible());
  QCOMPARE(f.messages, QStringList{"Enter a number."});
  QCOMPARE(QApplication::focusWidget(), f.Field("cv"));

  f.Field("cv")->setText("4");
  f.Field("feedrate")->setText("150");
  QTest::keyClick(f.Field("feedrate"), Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY(!f.dialog.isVisible());
  QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
  QCOMPARE(f.dialog.m_feedrate, 150.0);
  QCOMPARE(f.dialog.m_cv, 4.0);
  QVERIFY(f.graph.calls.empty());  // Enter copies and closes; it does not read
}

void DialogTest::EscapeAndCancelClose() {
  {
    DialogFixture f;
    f.ShowActive();
    QTest::keyClick(f.Field("accel"), Qt::Key_Escape);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
  }
  {
    DialogFixture f;
    f.ShowActive();
    f.Button("cancel")->click();
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
  }
}

void DialogTest::ButtonsAreNeverDefault() {
  DialogFixture f;
  for (QPushButton* button : f.dialog.findChildren<QPushButton*>()) {
    QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
  }
}

void DialogTest::EnterOnAFocusedButtonPressesIt() {
  DialogFixture f;
  f.ShowActive();
  f.Field("feedrate")->setText("150");
  QTest::mouseClick(f.Button("read"), Qt::LeftButton);  // the click leaves the focus on Read
  QCOMPARE(QApplication::focusWidget(), f.Button("read"));
  const std::size_t pointsOfOneRead = f.graph.pointCount;
  QVERIFY(pointsOfOneRead > 0);

  QTest::keyClick(f.Button("read"), Qt::Key_Return);
  QTest::keyClick(f.Button("read"), Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY(f.dialog.isVisible());  // still open, the typed values still there
  QCOMPARE(f.Field("feedrate")->text(), QString("150"));
  QCOMPARE(f.graph.pointCount, 3 * pointsOfOneRead);  // each Enter read again
  QCOMPARE(f.dialog.m_feedrate, 150.0);

  f.Button("cancel")->setFocus();
  QTest::keyClick(f.Button("cancel"), Qt::Key_Return);
  QVERIFY(!f.dialog.isVisible());
  QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
}

void DialogTest::ContextMenuEndsWithTheAboutItem() {
  DialogFixture f;
  QMenu menu;
  f.dialog.FillSystemMenu(menu);
  const QList<QAction*> actions = menu.actions();
  QVERIFY(actions.size() >= 2);
  QVERIFY(actions[actions.size() - 2]->isSeparator());
  QCOMPARE(actions.last()->text(), QString("&About KorvathPlanner..."));
}

void DialogTest::AboutBoxShowsNameVersionAndOk() {
  CAboutDlg about;
  QCOMPARE(about.windowTitle(), QString("About KorvathPlanner"));
  QCOMPARE(about.findChild<QLabel*>("versionLabel")->text(), QString("KorvathPlanner, Version 1.0"));
  auto* ok = about.findChild<QPushButton*>("okButton");
  QCOMPARE(ok->text(), QString("OK"));
  QVERIFY(ok->isDefault());
  about.show();
  QVERIFY(QTest::qWaitForWindowActive(&about));
  QTest::keyClick(&about, Qt::Key_Return);
  QCOMPARE(about.result(), int(QDialog::Accepted));
}

void DialogTest::ReadUsesTheFieldsAndTheChosenView() {
  DialogFixture f;
  f.Field("accel")->setText("300");
  f.Button("accelView")->click();
  f.Button("read")->click();
  QVERIFY(f.messages.isEmpty());
  QCOMPARE(f.graph.calls[3].args[2], -1.1 * 300.0);
  QCOMPARE(f.graph.calls[3].args[3], 1.1 * 300.0);
  QVERIFY(f.graph.curves[4].size() > 0);
  QVERIFY(f.dialog.m_planner && f.dialog.m_planner->Queued() == 0);

  f.Button("positionView")->click();
  f.Button("read")->click();
  QCOMPARE(f.graph.calls.back().op, QString("CurveColour"));
  QVERIFY(f.graph.curves[0].size() > 0 && f.graph.curves[1].empty());
}

void DialogTest::HostileInputGivesAMessageAndKeepsThePlot_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");  // contained in the one message shown
  QTest::addColumn<bool>("replotsAsBefore");  // the Read goes on with the values the members kept
  QTest::newRow("empty") << "feedrate" << "" << "Enter a number." << true;
  QTest::newRow("letters") << "waypoint2Y" << "ten" << "Enter a number." << true;
  QTest::newRow("1e999") << "accel" << "1e999" << "Accel must be a finite number greater than 0 (it is inf)." << false;
  QTest::newRow("nan") << "waypoint3X" << "nan" << "Waypoint 3: X must be a finite number (it is nan)." << false;
  QTest::newRow("-0") << "jerk" << "-0" << "Jerk must be a finite number greater than 0 (it is -0)." << false;
  QTest::newRow("negative CV") << "cv" << "-2" << "CV must be a finite number, 0 or more (it is -2)." << false;
  QTest::newRow("zero limit") << "jerk" << "0" << "Jerk must be a finite number greater than 0 (it is 0)." << false;
  QTest::newRow("too many samples") << "feedrate" << "1e-6" << "more than the limit of 2000000" << false;
}

void DialogTest::HostileInputGivesAMessageAndKeepsThePlot() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, message);
  QFETCH(bool, replotsAsBefore);
  DialogFixture f;
  f.Button("read")->click();
  const auto callsBefore = f.graph.calls;
  const auto curvesBefore = f.graph.curves;
  QVERIFY(f.graph.pointCount > 0);

  f.Field(qPrintable(field))->setText(text);
  f.Button("read")->click();
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains(message), qPrintable(f.messages[0]));
  QVERIFY(f.dialog.m_planner && f.dialog.m_planner->Queued() == 0);
  if (replotsAsBefore) {
    QCOMPARE(f.graph.calls.size(), 2 * callsBefore.size());
  } else {
    QVERIFY(f.graph.calls == callsBefore);  // nothing sent: the previous plot stays
  }
  QVERIFY(f.graph.curves == curvesBefore);
}

void DialogTest::RejectedReadKeepsTheDrawnPlot() {
  CKorvathPlannerDlg dialog;
  QStringList messages;
  dialog.SetMessageFunction([&](QWidget*, const QString& text) { messages << text; });
  dialog.findChild<QAbstractButton*>("read")->click();
  PlotView* plot = dialog.m_graph.View();
  QVERIFY(plot != nullptr);
  plot->CommitPoints();
  const std::vector<PlotCurve> before = plot->Curves();
  std::vector<int> shownBefore;
  for (std::size_t k = 0; k < before.size(); ++k) shownBefore.push_back(plot->ShownPointCount(k));
  QCOMPARE(before.size(), std::size_t{5});
  QVERIFY(!before[0].points.empty());
  QVERIFY(plot->ShownPointCount(0) > 0);

  dialog.findChild<QLineEdit*>("jerk")->setText("0");
  dialog.findChild<QAbstractButton*>("read")->click();
  QCOMPARE(messages.size(), 1);
  QCOMPARE(plot->Curves().size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    QVERIFY(plot->Curves()[k].points == before[k].points);
    QCOMPARE(plot->ShownPointCount(k), shownBefore[k]);
  }
}

namespace {

QAction* FindAction(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The dialog drawing on its own plot, messages recorded.
struct PlotDialog {
  CKorvathPlannerDlg dialog;
  QStringList messages;
  PlotDialog() { dialog.SetMessageFunction([this](QWidget*, const QString& text) { messages << text; }); }
  PlotView& Plot() { return *dialog.m_graph.View(); }
  void Click(const char* name) { dialog.findChild<QAbstractButton*>(name)->click(); }
  void Type(const char* field, const char* text) { dialog.findChild<QLineEdit*>(field)->setText(text); }
  void ChooseFromPlotMenu(const QString& text) {
    QMenu menu;
    dialog.FillPlotMenu(menu);
    QAction* action = FindAction(menu, text);
    QVERIFY2(action, qPrintable(text));
    action->trigger();
  }
  QString Caption(Qt::Orientation o) {
    return qobject_cast<QValueAxis*>(Plot().chart()->axes(o).first())->titleText();
  }
};

}  // namespace

void DialogTest::LimitLinesAndCaptionsFollowTheView() {
  PlotDialog f;
  f.Type("feedrate", "150");
  f.Type("accel", "300");
  f.Click("read");
  QCOMPARE(f.Plot().LimitLineValues(), std::vector<double>{150.0});
  QVERIFY(!f.Plot().EqualScales());
  QCOMPARE(f.Caption(Qt::Horizontal), QString("Time"));

  f.Click("accelView");
  f.Click("read");
  QCOMPARE(f.Plot().LimitLineValues(), (std::vector<double>{300.0, -300.0}));

  // The path: no limits, real captions, one unit as long across as up.
  f.Click("positionView");
  f.Click("read");
  QCOMPARE(f.Plot().LimitLineCount(), std::size_t{0});
  QCOMPARE(f.Caption(Qt::Horizontal), QString("X"));
  QCOMPARE(f.Caption(Qt::Vertical), QString("Y"));
  QVERIFY(f.Plot().EqualScales());
  QVERIFY(f.messages.isEmpty());
}

void DialogTest::ExtraViewsRedrawTheLastReadUntilARadioButtonIsClicked() {
  PlotDialog f;
  f.Click("positionView");
  f.Click("read");
  const std::vector<QPointF> path = f.Plot().Curves()[0].points;
  QVERIFY(!path.empty());

  // Typed but not read: the extra view shows the run that is plotted.
  f.Type("waypoint1X", "60");
  f.Type("waypoint2X", "60");
  f.ChooseFromPlotMenu("Position over &Time View");
  QCOMPARE(f.dialog.ChosenExtraView(), ExtraView::kPositionOverTime);
  const auto& curves = f.Plot().Curves();
  QCOMPARE(curves.size(), std::size_t{5});
  QCOMPARE(curves[0].points.size(), path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    QCOMPARE(curves[0].points[i].y(), path[i].x());  // X over time is the path's X, sample for sample
    QCOMPARE(curves[1].points[i].y(), path[i].y());
    QCOMPARE(curves[0].points[i].x(), curves[1].points[i].x());
  }
  QVERIFY(curves[2].points.empty());  // the path has no position over time of its own
  QCOMPARE(f.Caption(Qt::Vertical), QString("position"));
  QVERIFY(!f.Plot().EqualScales());
  QMenu menu;
  f.dialog.FillPlotMenu(menu);
  QVERIFY(FindAction(menu, "Position over &Time View")->isChecked());

  // Read keeps the extra view and takes the typed values.
  f.Click("read");
  QCOMPARE(f.Plot().Curves()[0].points.size(), f.Plot().Curves()[1].points.size());
  double maxX = 0.0;
  for (const QPointF& p : f.Plot().Curves()[0].points) maxX = std::max(maxX, p.y());
  QVERIFY(std::fabs(maxX - 60.0) < 1e-6);

  // Choosing it again goes back to the radio buttons' view at once.
  f.ChooseFromPlotMenu("Position over &Time View");
  QCOMPARE(f.dialog.ChosenExtraView(), ExtraView::kNone);
  QCOMPARE(f.Plot().Curves()[1].points.size(), std::size_t{0});  // the X-Y path is one curve

  // A radio button ends an extra view; its own view comes with the next Read.
  f.ChooseFromPlotMenu("Position over &Time View");
  f.Click("velocityView");
  QCOMPARE(f.dialog.ChosenExtraView(), ExtraView::kNone);
  f.Click("read");
  QCOMPARE(f.Plot().LimitLineValues(), std::vector<double>{200.0});
  QVERIFY(f.messages.isEmpty());
}

void DialogTest::ReportRowMovesTheReadoutToItsSample() {
  PlotDialog f;
  QMenu before;
  f.dialog.FillPlotMenu(before);
  QVERIFY(!FindAction(before, QString::fromUtf8("Motion &Report\u2026"))->isEnabled());  // nothing read yet
  QVERIFY(f.dialog.ShowMotionReport() == nullptr);

  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  f.Click("read");
  QVERIFY(f.dialog.LastReport().has_value());
  const MotionReport report = *f.dialog.LastReport();  // a copy: the next Read replaces it
  // The line under the plot names the total time and the worst stretch over a limit.
  const QString summary = f.dialog.findChild<QLabel*>("summary")->text();
  QCOMPARE(summary, SummaryLine(report));
  QVERIFY2(summary.startsWith(QString("Total time %1 s").arg(report.totals.totalTime, 0, 'f', 3)), qPrintable(summary));

  f.ChooseFromPlotMenu(QString::fromUtf8("Motion &Report\u2026"));
  CMotionReportDlg* window = f.dialog.MotionReportWindow();
  QVERIFY(window && window->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(window));
  const int movesTab = window->Tabs()->count() - 1;
  window->Tabs()->setCurrentIndex(movesTab);
  QTableWidget* moves = window->Table(movesTab);
  QCOMPARE(moves->rowCount(), 4);

  // Click the third row: the read-out shows the first sample of that move.
  const MoveRow& row = report.moves[2];
  const QRect cell = moves->visualRect(moves->model()->index(2, 1));
  QTest::mouseClick(moves->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  const std::size_t index = SampleIndexAt(row.start, kCycleTime);
  QCOMPARE(f.Plot().MarkedSample(), index);
  QVERIFY(f.Plot().ReadoutShown());
  const QPointF sample = f.Plot().Curves()[2].points[index];
  QVERIFY(std::fabs(sample.x() - row.start) <= kCycleTime / 2.0 + 1e-9);  // the sample nearest the row's time
  QVERIFY2(f.Plot().ReadoutText().startsWith(QString("Time = %1").arg(sample.x(), 0, 'g', 6)),
           qPrintable(f.Plot().ReadoutText()));
  QVERIFY(f.Plot().ReadoutText().contains(QString("path = %1").arg(sample.y(), 0, 'g', 6)));

  // The arrow keys move along the rows, and the read-out with them.
  QTest::keyClick(moves, Qt::Key_Down);
  QCOMPARE(f.Plot().MarkedSample(), SampleIndexAt(report.moves[3].start, kCycleTime));

  // Another Read refreshes the open window.
  f.Type("feedrate", "60");
  f.Click("read");
  QVERIFY(f.dialog.LastReport()->totals.totalTime > report.totals.totalTime);
  QVERIFY(window->findChild<QLabel*>("reportTotals")->text().startsWith(
      QString("Total time %1 s").arg(f.dialog.LastReport()->totals.totalTime, 0, 'f', 3)));
}

namespace {

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text);
  return path;
}

// A zigzag: four targets, corners the planner blends.
const QByteArray kZigzag = "# zigzag\n20,0\n20,20\n40,20\n40,0\n";

}  // namespace

void DialogTest::OpenedProgramRunsInPlaceOfTheWaypoints() {
  QTemporaryDir dir;
  PlotDialog f;
  const QString path = WriteFile(dir, "zigzag.txt", kZigzag);
  QVERIFY(f.dialog.OpenProgram(path));
  QVERIFY(f.dialog.Program() != nullptr);
  auto* label = f.dialog.findChild<QLabel*>("program");
  QVERIFY2(label->text().contains("zigzag.txt") && label->text().contains("4 moves"), qPrintable(label->text()));
  QVERIFY(!f.dialog.findChild<QLineEdit*>("waypoint1X")->isEnabled());  // not used while the program is open
  QVERIFY(!f.dialog.findChild<QWidget*>("waypoints")->isHidden());

  // The dialog's limits apply; the program's moves replace the square.
  f.Type("feedrate", "50");
  f.Click("positionView");
  f.Click("read");
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
  const std::vector<QPointF>& planned = f.Plot().Curves()[0].points;
  QVERIFY(!planned.empty());
  QVERIFY(std::hypot(planned.back().x() - 40.0, planned.back().y()) < 1e-5);  // ends on the last target
  // Within the program's box: a quintic runs a few millionths past its end point before settling.
  constexpr double kOvershoot = 1e-5;
  for (const QPointF& p : planned)
    QVERIFY(p.x() >= -kOvershoot && p.x() <= 40.0 + kOvershoot && p.y() >= -kOvershoot && p.y() <= 20.0 + kOvershoot);
  // The programmed path lies under it, corner to corner, and the window holds the program.
  QCOMPARE(f.Plot().ReferencePath(), (std::vector<QPointF>{{0, 0}, {20, 0}, {20, 20}, {40, 20}, {40, 0}}));
  QVERIFY(f.Plot().ReferenceShown());
  QVERIFY(f.Plot().VisibleRange().contains(QRectF(QPointF(0, 0), QPointF(40, 20))));
  QVERIFY(f.Plot().VisibleRange().width() < 100.0);
  // The feedrate was the maximum.
  QVERIFY(f.dialog.LastReport()->limit(Quantity::PathSpeed).peak.value <= 50.0 * (1.0 + 1e-3));

  // Over time, the x range is the stepped time, known only at the end of a streamed run.
  f.Click("velocityView");
  f.Click("read");
  QVERIFY(!f.Plot().ReferenceShown());  // only the X-Y view draws it
  const double end = f.Plot().Curves()[2].points.back().x();
  QVERIFY2(std::fabs(f.Plot().VisibleRange().right() - end) < 1e-9, qPrintable(QString("%1 %2 %3").arg(f.Plot().VisibleRange().right(), 0, 'g', 17).arg(end, 0, 'g', 17).arg(f.Plot().VisibleRange().left())));
  QCOMPARE(f.Plot().LimitLineValues(), std::vector<double>{50.0});

  // Back to the waypoints: the square again, the fields in use again.
  QTest::mouseClick(f.dialog.findChild<QAbstractButton*>("waypoints"), Qt::LeftButton);
  QVERIFY(f.dialog.Program() == nullptr);
  QVERIFY(f.dialog.findChild<QLineEdit*>("waypoint1X")->isEnabled());
  QVERIFY(f.dialog.findChild<QWidget*>("waypoints")->isHidden());
  f.Type("feedrate", "200");
  f.Click("positionView");
  f.Click("read");
  QVERIFY(f.Plot().ReferencePath().empty());
  QCOMPARE(f.Plot().VisibleRange().top() <= -5.0, true);
  QVERIFY(f.Plot().VisibleRange().contains(QRectF(QPointF(-5, -5), QPointF(105, 105))));
}

void DialogTest::ProgramWithAnErrorShowsItsMessageAndPlotsNothingNew() {
  QTemporaryDir dir;
  PlotDialog f;
  f.Click("read");
  const std::vector<QPointF> before = f.Plot().Curves()[0].points;
  const QString good = WriteFile(dir, "good.txt", kZigzag);
  QVERIFY(f.dialog.OpenProgram(good));

  const QString bad = WriteFile(dir, "bad.txt", "10,0\n10,x\n");
  QVERIFY(!f.dialog.OpenProgram(bad));
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains("bad.txt line 2"), qPrintable(f.messages[0]));
  QCOMPARE(f.dialog.Program()->path, good);  // what was open stays open
  QVERIFY(f.Plot().Curves()[0].points == before);

  QVERIFY(!f.dialog.OpenProgram(dir.filePath("missing.txt")));
  QVERIFY2(f.messages.last().contains("does not exist"), qPrintable(f.messages.last()));

  // A program the limits reject: its message, and the plot as it was.
  f.Type("jerk", "0");
  f.Click("read");
  QVERIFY2(f.messages.last().contains("Jerk"), qPrintable(f.messages.last()));
  QVERIFY(f.Plot().Curves()[0].points == before);
}

void DialogTest::DroppedFileOpensAndCtrlOAsksForOne() {
  QTemporaryDir dir;
  PlotDialog f;
  const QString path = WriteFile(dir, "dropped.txt", kZigzag);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at(200, 200);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.dialog, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.dialog, &drop);
  QVERIFY(f.dialog.Program() != nullptr);
  QCOMPARE(f.dialog.Program()->path, path);

  // Text is not a file: refused at the door.
  QMimeData text;
  text.setText("20,0");
  QDragEnterEvent textEnter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.dialog, &textEnter);
  QVERIFY(!textEnter.isAccepted());

  // Ctrl+O and the context menu's entry ask for a file; declining keeps what is open.
  int asked = 0;
  QString answer;
  f.dialog.SetChooseFileFunction([&](QWidget*) { ++asked; return answer; });
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
  QTest::keyClick(&f.dialog, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(asked, 1);
  QCOMPARE(f.dialog.Program()->path, path);
  QMenu menu;
  f.dialog.FillSystemMenu(menu);
  QAction* open = FindAction(menu, QString::fromUtf8("&Open Program\u2026"));
  QVERIFY(open);
  QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));
  answer = WriteFile(dir, "chosen.txt", "5,5\n");
  open->trigger();
  QCOMPARE(asked, 2);
  QCOMPARE(f.dialog.Program()->path, answer);
  FindAction(menu, "Back to the Three &Waypoints")->trigger();
  QVERIFY(f.dialog.Program() == nullptr);
  QVERIFY(f.messages.isEmpty());
}

namespace {

double NearestTo(const std::vector<QPointF>& path, QPointF point) {
  double nearest = 1e300;
  for (const QPointF& p : path) nearest = std::min(nearest, std::hypot(p.x() - point.x(), p.y() - point.y()));
  return nearest;
}

}  // namespace

void DialogTest::GcodeProgramDrawsItsTrueArcsUnderThePlannedPath() {
  PlotDialog f;
  QVERIFY(f.dialog.OpenProgram(KORVATH_APP_PROGRAMS "/bracket.ngc"));
  const QString label = f.dialog.findChild<QLabel*>("program")->text();
  QVERIFY2(label.contains("bracket.ngc") && label.contains("14 lines") && label.contains("3 arcs"), qPrintable(label));
  f.Click("positionView");
  f.Click("read");
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));

  // The programmed arcs are drawn on their circles, not as the planner's chords.
  const std::vector<QPointF>& programmed = f.Plot().ReferencePath();
  const struct { QPointF centre; double radius; } circles[] = {{{40, 20}, 20.0}, {{20, 20}, 20.0}, {{30, 20}, 8.0}};
  for (const auto& c : circles) {
    int onCircle = 0;
    for (const QPointF& p : programmed)
      if (std::fabs(std::hypot(p.x() - c.centre.x(), p.y() - c.centre.y()) - c.radius) < 1e-9) ++onCircle;
    QVERIFY2(onCircle >= 8, qPrintable(QString("%1 points on the circle of radius %2").arg(onCircle).arg(c.radius)));
  }
  // The programmed corner is on the programmed path; the planned path cuts it within the blend.
  const std::vector<QPointF>& planned = f.Plot().Curves()[0].points;
  QCOMPARE(NearestTo(programmed, {60, 0}), 0.0);
  const double cut = NearestTo(planned, {60, 0});
  QVERIFY2(cut > 0.1 && cut < 10.0, qPrintable(QString::number(cut)));
  QVERIFY(std::hypot(planned.back().x(), planned.back().y()) < 1e-5);  // G0 X0 Y0 before M30
  QVERIFY(f.Plot().VisibleRange().contains(QRectF(QPointF(0, 0), QPointF(60, 40))));
  QVERIFY(f.Plot().EqualScales());

  // Feeds of 50 and 20 mm/s, rapids at the Feedrate field, which caps everything.
  f.Click("velocityView");
  f.Click("read");
  QVERIFY(f.dialog.LastReport()->limit(Quantity::PathSpeed).peak.value <= 200.0 * (1.0 + 1e-3));
  std::set<double> feeds;
  for (const MoveRow& m : f.dialog.LastReport()->moves) feeds.insert(m.feedrate);
  QVERIFY(feeds.count(50.0) && feeds.count(20.0) && feeds.count(200.0));  // F3000, F1200, and the rapids
}

void DialogTest::GcodeErrorNamesItsPlace() {
  QTemporaryDir dir;
  PlotDialog f;
  f.Click("read");
  const std::vector<QPointF> before = f.Plot().Curves()[0].points;
  const QString path = WriteFile(dir, "drill.ngc", "G21 G90\nG0 X10 Y10\nG81 X10 Y10 Z-2 R1 F100\n");
  QVERIFY(!f.dialog.OpenProgram(path));
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].startsWith(path + ":3:") && f.messages[0].contains("G81"), qPrintable(f.messages[0]));
  QVERIFY(f.dialog.Program() == nullptr);
  f.Click("read");  // still the square
  QVERIFY(f.Plot().Curves()[0].points == before);
}

namespace {

// The legend's entries as drawn: the labels laid out inside it, left to right. An entry made
// visible without a layout has no text and no place.
QStringList LegendEntries(PlotView& plot) {
  QCoreApplication::processEvents();  // the legend lays out on the event loop
  const QRectF legend = plot.chart()->legend()->sceneBoundingRect();
  std::vector<std::pair<double, QString>> labels;
  for (QGraphicsItem* item : plot.scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (text && text->isVisible() && !text->toPlainText().isEmpty() && legend.contains(text->sceneBoundingRect()))
      labels.emplace_back(text->sceneBoundingRect().left(), text->toPlainText());
  }
  std::sort(labels.begin(), labels.end());
  QStringList names;
  for (const auto& l : labels) names << l.second;
  return names;
}

}  // namespace

void DialogTest::LegendKeepsItsEntriesOverRepeatedReads() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  const struct { const char* view; QStringList entries; } views[] = {
      {"positionView", {"X-Y path"}},
      {"velocityView", {"X", "Y", "path", "Z", "A", "feedrate"}},
  };
  // From the second Read in a view on, the run before shows as "previous"; a new view starts without.
  for (const auto& v : views) {
    f.Click(v.view);
    for (int read = 1; read <= 3; ++read) {
      f.Click("read");
      const QStringList entries = LegendEntries(f.Plot());
      QCOMPARE(entries.contains("previous"), read > 1);
      QStringList curves = entries;
      curves.removeAll("previous");
      QCOMPARE(curves, v.entries);
    }
  }
  // A program's run lays the legend out while its curves are still empty.
  QVERIFY(f.dialog.OpenProgram(KORVATH_APP_PROGRAMS "/bracket.ngc"));
  f.Click("positionView");
  for (int read = 1; read <= 3; ++read) {
    f.Click("read");
    const QStringList expected =
        read == 1 ? QStringList{"programmed", "X-Y path"} : QStringList{"programmed", "previous", "X-Y path"};
    QCOMPARE(LegendEntries(f.Plot()), expected);
  }
}

void DialogTest::ASecondReadKeepsTheFirstAsAGhostAndComparesThem() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  f.Type("jerk", "100000");
  f.Type("cv", "10");
  f.Click("read");
  QCOMPARE(f.Plot().GhostCurveCount(), std::size_t{0});
  const std::vector<PlotCurve> first = f.Plot().Curves();
  const MotionReport before = *f.dialog.LastReport();

  f.Type("cv", "2");
  f.Click("read");
  const MotionReport after = *f.dialog.LastReport();
  QVERIFY(after.totals.totalTime != before.totals.totalTime);
  // The ghost holds the first run's curves, point for point, under the new ones.
  const std::vector<PlotCurve>& ghosts = f.Plot().GhostCurves();
  QCOMPARE(ghosts.size(), first.size());
  for (std::size_t k = 0; k < ghosts.size(); ++k) QVERIFY(ghosts[k].points == first[k].points);
  const QString line = f.dialog.findChild<ElidedLabel*>("summary")->FullText();
  const QString arrow = QString::fromUtf8(" \u2192 ");
  // What changed leads, then the figures, the corner deviation with its unit.
  QCOMPARE(line, QString("CV 10%1").arg(arrow) + "2: " + ComparisonLine(before, after));
  QVERIFY2(ComparisonLine(before, after)
               .startsWith(QString("%1 s%2%3 s (").arg(before.totals.totalTime, 0, 'f', 3).arg(arrow)
                               .arg(after.totals.totalTime, 0, 'f', 3)),
           qPrintable(line));
  QVERIFY2(line.contains("jerk ") && line.contains("corner deviation ") && line.endsWith(" mm"), qPrintable(line));

  // Its legend entry hides and shows it; the choice outlasts the next Read.
  f.Plot().ShowGhost(false);
  f.Click("read");
  QVERIFY(!f.Plot().GhostShown() && f.Plot().GhostCurveCount() == first.size());
  for (const PlotCurve& ghost : f.Plot().GhostCurves()) QVERIFY(!ghost.series->isVisible());
  f.Plot().ShowGhost(true);

  // Another view has nothing to compare with: no ghost, the plain summary.
  f.Click("accelView");
  f.Click("read");
  QCOMPARE(f.Plot().GhostCurveCount(), std::size_t{0});
  QCOMPARE(f.dialog.findChild<ElidedLabel*>("summary")->FullText(), SummaryLine(*f.dialog.LastReport()));
}

// The sweep's points are the Reads of each value, in the order of the values, while the dialog's
// event loop keeps running; Cancel ends it without points.
void DialogTest::SweepRunsInTheBackgroundAndMatchesSingleReads() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  CSweepWindow* sweep = f.dialog.ShowSweepWindow();
  QVERIFY(sweep && sweep->isVisible());
  sweep->Choose(SweptSetting::Jerk, 1000.0, 1e6, 4, true);
  QSignalSpy done(sweep, &CSweepWindow::finished);
  int turns = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start(0);
  sweep->Start();
  // Start returns at once: the points arrive through the event loop when the pool is done.
  QVERIFY(sweep->Points().empty());
  QVERIFY(done.wait(60000));
  QVERIFY(turns > 0);
  const std::vector<SweepPoint>& points = sweep->Points();
  QCOMPARE(points.size(), std::size_t{4});
  const std::vector<double> values = SweptValues(1000.0, 1e6, 4, true);
  for (std::size_t i = 0; i < points.size(); ++i) {
    QCOMPARE(points[i].value, values[i]);
    QVERIFY2(points[i].error.empty(), points[i].error.c_str());
    f.Type("jerk", qPrintable(QString::number(values[i], 'g', 17)));
    f.Click("read");
    const MotionReport& read = *f.dialog.LastReport();
    QCOMPARE(points[i].time, read.totals.totalTime);
    const double worst = std::max({read.limit(Quantity::PathSpeed).share(), read.limit(Quantity::PathAccel).share(),
                                   read.limit(Quantity::PathJerk).share()});
    QCOMPARE(points[i].worstShare, worst);
  }
  QCOMPARE(sweep->Chart()->series().size(), 2);

  sweep->Choose(SweptSetting::Cv, 0.0, 10.0, 200, false);
  sweep->Start();
  sweep->Cancel();
  QVERIFY(done.wait(60000));
  QVERIFY(!sweep->Running() && sweep->Points().empty());
}

void DialogTest::JerkViewRangeHoldsEveryPeakAndTheLimitLines() {
  PlotDialog f;
  f.Type("jerk", "1000");
  f.Click("read");
  f.ChooseFromPlotMenu("&Jerk View");
  QCOMPARE(f.Caption(Qt::Vertical), QString("jerk"));
  double low = 0.0, high = 0.0;
  for (const PlotCurve& curve : f.Plot().Curves())
    for (const QPointF& p : curve.points) {
      low = std::min(low, p.y());
      high = std::max(high, p.y());
    }
  // The square's blends jerk past the limit between two cycles: ±1.1 × Jerk would cut the peaks off.
  QVERIFY2(std::max(-low, high) > 1.1 * 1000.0, qPrintable(QString("%1 %2").arg(low).arg(high)));
  const QRectF shown = f.Plot().VisibleRange();
  QVERIFY2(shown.top() < low && shown.bottom() > high,
           qPrintable(QString("shown %1..%2, data %3..%4").arg(shown.top()).arg(shown.bottom()).arg(low).arg(high)));
  QVERIFY(shown.top() <= -1.1 * 1000.0 && shown.bottom() >= 1.1 * 1000.0);  // the limit lines are inside
  QCOMPARE(f.Plot().LimitLineValues(), (std::vector<double>{1000.0, -1000.0}));
  // The fixed ranges are these wider ones: a zoom comes back to them.
  f.Plot().SetAxisRanges(0.0, 1.0, -1.0, 1.0);
  f.Click("read");
  QCOMPARE(f.Plot().VisibleRange().top(), shown.top());
  f.Plot().FitToData();
  f.Plot().ResetZoom();
  QCOMPARE(f.Plot().VisibleRange(), shown);

  // The views of the radio buttons keep their fixed ranges.
  f.ChooseFromPlotMenu("&Jerk View");
  f.Click("accelView");
  f.Click("read");
  QCOMPARE(f.Plot().VisibleRange().bottom(), 1.1 * 400.0);
}

// A program's run goes back to the event loop every few thousand samples: what the plot shows
// then is what the user sees while it runs.
void DialogTest::RunningProgramShowsOnlyItsOwnProgrammedPath() {
  QTemporaryDir dir;
  PlotDialog f;
  f.Type("feedrate", "50");
  f.Click("positionView");
  QVERIFY(f.dialog.OpenProgram(WriteFile(dir, "zigzag.txt", kZigzag)));
  f.Click("read");
  const std::vector<QPointF> zigzag = f.Plot().ReferencePath();
  QCOMPARE(zigzag.size(), std::size_t{5});

  QVERIFY(f.dialog.OpenProgram(KORVATH_APP_PROGRAMS "/bracket.ngc"));
  const std::vector<QPointF> bracket = PathInPlane(f.dialog.Program()->programmedPath, GcodePlane::XY);
  std::vector<QPointF> duringRun;
  std::size_t plannedDuringRun = 0;
  QTimer::singleShot(0, &f.dialog, [&] {
    duringRun = f.Plot().ReferencePath();
    plannedDuringRun = f.Plot().Curves()[0].points.size();
  });
  f.Click("read");
  QVERIFY2(plannedDuringRun > 0, "the run went back to the event loop");  // else nothing was seen mid-run
  QVERIFY(plannedDuringRun < f.Plot().Curves()[0].points.size());
  QVERIFY(duringRun == bracket);
  QVERIFY(f.Plot().ReferencePath() == bracket);

  QVERIFY(f.messages.isEmpty());
}

namespace {

// The value the read-out gives for a curve: "name = value" among its parts.
std::optional<double> ReadoutValue(const QString& readout, const QString& name) {
  for (const QString& part : readout.split("   ")) {
    const QStringList sides = part.split(" = ");
    if (sides.size() == 2 && sides[0] == name) return sides[1].toDouble();
  }
  return std::nullopt;
}

}  // namespace

void DialogTest::ReportRowShowsItsOwnQuantityInTheReadout() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  f.Click("positionView");
  f.Click("read");
  const MotionReport report = *f.dialog.LastReport();
  CMotionReportDlg* window = f.dialog.ShowMotionReport();
  const int axesTab = 2;
  QCOMPARE(window->Tabs()->tabText(axesTab), QString("Axes"));
  window->Tabs()->setCurrentIndex(axesTab);
  QTableWidget* axes = window->Table(axesTab);

  // Each of X's peaks, chosen in turn: the plot turns to the peak's view, and the read-out gives
  // X's value at the peak's sample, which is the peak (printed to six digits).
  const struct { const char* quantity; const Peak& peak; const char* radio; ExtraView extra; } rows[] = {
      {"|jerk|", report.axes[0].jerk, "positionView", ExtraView::kJerk},
      {"|accel|", report.axes[0].accel, "accelView", ExtraView::kNone},
      {"|velocity|", report.axes[0].velocity, "velocityView", ExtraView::kNone},
  };
  for (const auto& r : rows) {
    int row = -1;
    for (int i = 0; i < axes->rowCount(); ++i)
      if (axes->item(i, 0)->text() == "X" && axes->item(i, 1)->text() == r.quantity) row = i;
    QVERIFY2(row >= 0, r.quantity);
    const QPoint cell = axes->visualRect(axes->model()->index(row, 2)).center();
    QTest::mouseClick(axes->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QCOMPARE(f.dialog.ChosenExtraView(), r.extra);
    QVERIFY2(f.dialog.findChild<QAbstractButton*>(r.radio)->isChecked(), r.quantity);
    QCOMPARE(f.Plot().MarkedSample(), SampleIndexAt(r.peak.place.time, kCycleTime));
    const std::optional<double> x = ReadoutValue(f.Plot().ReadoutText(), "X");
    QVERIFY2(x && std::fabs(std::fabs(*x) - r.peak.value) <= 1e-5 * r.peak.value,
             qPrintable(QString("%1: %2, peak %3").arg(r.quantity, f.Plot().ReadoutText()).arg(r.peak.value)));
    // The report is the same run's: its window keeps its tables and the chosen row.
    QCOMPARE(window->Table(axesTab), axes);
    QCOMPARE(axes->currentRow(), row);
  }
  QVERIFY(f.messages.isEmpty());
}

void DialogTest::GrowingDialogGivesThePlotTheRoom() {
  PlotDialog f;
  const QSize laidOut = f.dialog.size();
  QCOMPARE(f.dialog.minimumSize(), laidOut);
  QVERIFY(f.dialog.maximumWidth() > laidOut.width() && f.dialog.maximumHeight() > laidOut.height());
  QVERIFY(!(f.dialog.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
  std::map<QString, QRect> before;
  for (QWidget* w : f.dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->objectName().isEmpty()) before[w->objectName()] = w->geometry();

  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  const QSize extra(300, 200);
  f.dialog.resize(laidOut + extra);
  QTRY_COMPARE(f.dialog.size(), laidOut + extra);
  auto at = [&](const char* name) { return f.dialog.findChild<QWidget*>(name)->geometry(); };
  QCOMPARE(at("graph"), QRect(before["graph"].topLeft(), before["graph"].size() + extra));
  QCOMPARE(at("summary"), QRect(before["summary"].topLeft() + QPoint(0, extra.height()),
                                before["summary"].size() + QSize(extra.width(), 0)));
  QCOMPARE(at("cancel"), before["cancel"].translated(extra.width(), extra.height()));
  for (const char* column : {"read", "velocityView", "accelView", "positionView", "program", "waypoints"})
    QCOMPARE(at(column), before[column].translated(extra.width(), 0));
  for (const char* above : {"accel", "jerk", "feedrate", "cv", "waypoint1X", "waypoint3A"})
    QCOMPARE(at(above), before[above]);
  // The plot's chart follows its widget.
  f.Click("read");
  QTRY_VERIFY(f.Plot().chart()->plotArea().width() > before["graph"].width() - 100);

  // Back to the smallest size: the laid-out places, every one.
  f.dialog.resize(laidOut);
  QTRY_COMPARE(f.dialog.size(), laidOut);
  for (const auto& [name, place] : before) QCOMPARE(at(qPrintable(name)), place);
}

namespace {

// Every line of the label's text fits its width, and the lines its height.
bool FitsItsLabel(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const QStringList lines = label.text().split('\n');
  for (const QString& line : lines)
    if (metrics.horizontalAdvance(line) > label.contentsRect().width()) return false;
  return lines.size() * metrics.lineSpacing() <= std::max(label.contentsRect().height(), metrics.lineSpacing());
}

}  // namespace

void DialogTest::LongTextsAreCutToTheirLabelsWithTheFullTextInTheTooltip() {
  QTemporaryDir dir;
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  QFile bracket(KORVATH_APP_PROGRAMS "/bracket.ngc");
  QVERIFY(bracket.open(QIODevice::ReadOnly));
  const QString path =
      WriteFile(dir, "bracket_with_a_bored_hole_as_posted_for_the_second_operation.ngc", bracket.readAll());
  QVERIFY(f.dialog.OpenProgram(path));
  auto* program = f.dialog.findChild<ElidedLabel*>("program");
  QVERIFY(program->Elided());
  QVERIFY2(FitsItsLabel(*program), qPrintable(program->text()));
  const QStringList lines = program->text().split('\n');
  QCOMPARE(lines.first(), QString("Program:"));
  QVERIFY2(lines[1].startsWith("bracket") && lines[1].endsWith(".ngc") && lines[1].contains(QChar(0x2026)),
           qPrintable(lines[1]));  // the middle of the name goes, its extension stays
  QVERIFY2(program->toolTip().contains(path) && program->toolTip().contains("14 lines"),
           qPrintable(program->toolTip()));

  // The line under the plot: its whole text, or as much as fits with the rest in the tooltip.
  f.Click("positionView");
  f.Click("read");
  auto* summary = f.dialog.findChild<ElidedLabel*>("summary");
  const QString full = SummaryLine(*f.dialog.LastReport());
  QCOMPARE(summary->FullText(), full);
  QVERIFY(FitsItsLabel(*summary));
  QCOMPARE(summary->toolTip(), summary->Elided() ? full : QString());
  QVERIFY(f.messages.isEmpty());

  // The label itself, at sizes that cut: one line, and wrapped lines.
  ElidedLabel line(false, nullptr);
  line.setFont(f.dialog.font());
  line.resize(150, 16);
  line.show();  // a hidden widget hears of its new size only when shown
  const QString sentence = "Total time 41.105 s; worst: path jerk 20882.6 units/s^3, 2088.3 % of its limit";
  line.SetFullText(sentence);
  QVERIFY(line.Elided() && line.text().endsWith(QChar(0x2026)) && FitsItsLabel(line));
  QVERIFY(sentence.startsWith(line.text().chopped(1)));
  QCOMPARE(line.toolTip(), sentence);
  line.resize(2000, 16);  // grown: whole again, no tooltip
  QVERIFY(!line.Elided());
  QCOMPARE(line.text(), sentence);
  QVERIFY(line.toolTip().isEmpty());

  ElidedLabel wrapped(true, nullptr);
  wrapped.setFont(f.dialog.font());
  const int lineHeight = QFontMetrics(wrapped.font()).lineSpacing();
  wrapped.resize(100, 3 * lineHeight);
  wrapped.SetFullText("Program:\none two three four five six seven eight nine ten eleven twelve", "the tip");
  const QStringList shown = wrapped.text().split('\n');
  QCOMPARE(shown.size(), 3);
  QVERIFY(FitsItsLabel(wrapped) && shown.last().endsWith(QChar(0x2026)));
  QCOMPARE(shown.first(), QString("Program:"));
  QCOMPARE(wrapped.toolTip(), QString("the tip"));  // a given tip stands, cut or not
}

// Qt hands a drag to the widget under the cursor that takes drops: the plot and the fields do.
void DialogTest::FileDroppedOnThePlotOrAFieldOpensAsAProgram() {
  QTemporaryDir dir;
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  QWidget* const targets[] = {f.Plot().viewport(), f.dialog.findChild<QLineEdit*>("waypoint2Y"),
                              f.dialog.findChild<QLineEdit*>("feedrate")};
  int n = 0;
  for (QWidget* target : targets) {
    QVERIFY(target->acceptDrops());
    const QString path = WriteFile(dir, qPrintable(QString("dropped%1.txt").arg(++n)), kZigzag);
    f.dialog.BackToWaypoints();  // the waypoint fields take drops only while they are in use
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    data.setText(path);  // as file managers offer it: a field would paste the name
    const QPoint at = target->rect().center();
    const QString textBefore = f.dialog.findChild<QLineEdit*>("waypoint2Y")->text();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY2(enter.isAccepted(), qPrintable(target->objectName()));
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(f.dialog.Program() && f.dialog.Program()->path == path);
    QCOMPARE(f.dialog.findChild<QLineEdit*>("waypoint2Y")->text(), textBefore);
  }
  // Text is still the fields' own.
  f.dialog.BackToWaypoints();
  QMimeData text;
  text.setText("42");
  QLineEdit* field = f.dialog.findChild<QLineEdit*>("waypoint2Y");
  QDragEnterEvent enter(field->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(field->rect().center()), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &drop);
  QVERIFY2(field->text().contains("42"), qPrintable(field->text()));
  QVERIFY(f.dialog.Program() == nullptr);
  QVERIFY(f.messages.isEmpty());
}

// lathe.ngc turns a pin in G18 with X as a diameter: X runs from 0 to a radius of 17, Z from 2 to -40,
// and Y never moves.
void DialogTest::LatheProgramIsDrawnInItsZXPlaneUnlessAnotherIsChosen() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  QCOMPARE(f.dialog.PlaneInForce(), GcodePlane::XY);  // the square's
  QVERIFY(f.dialog.OpenProgram(KORVATH_APP_PROGRAMS "/lathe.ngc"));
  QCOMPARE(f.dialog.Program()->plane, GcodePlane::ZX);
  QCOMPARE(f.dialog.PlaneInForce(), GcodePlane::ZX);
  f.Click("positionView");
  f.Click("read");
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
  QCOMPARE(f.Caption(Qt::Horizontal), QString("Z"));
  QCOMPARE(f.Caption(Qt::Vertical), QString("X"));
  QCOMPARE(LegendEntries(f.Plot()), (QStringList{"programmed", "Z-X path"}));
  QVERIFY(f.Plot().EqualScales());

  // The planned path: Z across, X up, within the profile's box (a quintic overshoots by millionths).
  constexpr double kOvershoot = 1e-5;
  const std::vector<QPointF>& planned = f.Plot().Curves()[0].points;
  QVERIFY(!planned.empty());
  double highest = 0.0;
  for (const QPointF& p : planned) {
    QVERIFY2(p.x() >= -40.0 - kOvershoot && p.x() <= 2.0 + kOvershoot && p.y() >= -kOvershoot &&
                 p.y() <= 17.0 + kOvershoot,
             qPrintable(QString("%1, %2").arg(p.x()).arg(p.y())));
    highest = std::max(highest, p.y());
  }
  QVERIFY(std::fabs(highest - 17.0) < kOvershoot);  // not flat: the radius rises to the last rapid's
  QVERIFY(std::hypot(planned.back().x() - 2.0, planned.back().y() - 17.0) < kOvershoot);  // G0 X34 Z2
  // The programmed path in the same plane: its corners, and the fillet on its circle.
  const std::vector<QPointF>& programmed = f.Plot().ReferencePath();
  for (const QPointF corner : {QPointF(0, 6), QPointF(-2, 8), QPointF(-18, 8), QPointF(-22, 12), QPointF(-22, 15),
                               QPointF(-40, 15)})
    QVERIFY2(NearestTo(programmed, corner) < 1e-12, qPrintable(QString("%1, %2").arg(corner.x()).arg(corner.y())));
  int onFillet = 0;
  for (const QPointF& p : programmed)
    if (p.x() < -18.0 && p.y() < 12.0 && std::fabs(std::hypot(p.x() + 18.0, p.y() - 12.0) - 4.0) < 1e-9) ++onFillet;
  QVERIFY2(onFillet >= 8, qPrintable(QString::number(onFillet)));
  QVERIFY(f.Plot().VisibleRange().contains(QRectF(QPointF(-40.0, 0.0), QPointF(2.0, 17.0))));

  // The menu's plane overrides the program's, at once for the plotted run.
  QMenu menu;
  f.dialog.FillPlotMenu(menu);
  QMenu* planes = nullptr;
  for (QAction* action : menu.actions())
    if (action->menu() && action->text() == "&Plane") planes = action->menu();
  QVERIFY(planes);
  QStringList items;
  for (QAction* action : planes->actions()) items << action->text() + (action->isChecked() ? " *" : "");
  QCOMPARE(items, (QStringList{QString::fromUtf8("&X\u2013Y (G17)"), QString::fromUtf8("&Z\u2013X (G18) *"),
                               QString::fromUtf8("&Y\u2013Z (G19)")}));
  planes->actions()[0]->trigger();
  QCOMPARE(f.dialog.PlaneInForce(), GcodePlane::XY);
  QCOMPARE(f.Caption(Qt::Horizontal), QString("X"));
  QCOMPARE(f.Caption(Qt::Vertical), QString("Y"));
  QCOMPARE(LegendEntries(f.Plot()), (QStringList{"programmed", "X-Y path"}));
  for (const QPointF& p : f.Plot().Curves()[0].points) QCOMPARE(p.y(), 0.0);  // Y never moves: a flat line
  f.dialog.ChoosePlane(GcodePlane::YZ);
  QCOMPARE(f.Caption(Qt::Horizontal), QString("Y"));
  QCOMPARE(f.Caption(Qt::Vertical), QString("Z"));
  f.Click("read");  // a Read keeps the choice
  QCOMPARE(f.Caption(Qt::Horizontal), QString("Y"));

  // Another program brings its own plane back; the square is X-Y.
  QVERIFY(f.dialog.OpenProgram(KORVATH_APP_PROGRAMS "/lathe.ngc"));
  QCOMPARE(f.dialog.PlaneInForce(), GcodePlane::ZX);
  f.dialog.BackToWaypoints();
  QCOMPARE(f.dialog.PlaneInForce(), GcodePlane::XY);
  QVERIFY(f.messages.isEmpty());
}

namespace {

// The square's report from the library alone, as the command line plans it with `choice`.
MotionReport LibraryReport(const PlannerChoice& choice) {
  TourRequest request;
  request.targets = ClosedTourTargets(kDefaultWaypoints);
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(choice);
  MotionAnalysis analysis;
  const TourOutcome outcome = RunTour(*planner, request, analysis);
  return outcome.ok() ? analysis.Finish() : MotionReport{};
}

void ChoosePlanner(CKorvathPlannerDlg& dialog, PlannerKind kind) {
  auto* box = dialog.findChild<QComboBox*>("planner");
  box->setCurrentIndex(box->findData(static_cast<int>(kind)));
}

}  // namespace

void DialogTest::PlannerChoiceReachesTheRunAndTheToleranceIsChecked() {
  DialogFixture f;
  f.ShowActive();
  // Blend keeps the dialog as it was: CV in use, the tolerance greyed out.
  QCOMPARE(f.dialog.findChild<QComboBox*>("planner")->currentText(), QString("Blend"));
  QCOMPARE(f.Field("tolerance")->text(), QString("0.01"));
  QVERIFY(f.Field("cv")->isEnabled() && !f.Field("tolerance")->isEnabled());
  f.Button("read")->click();
  const double blendTime = f.dialog.LastReport()->totals.totalTime;
  QCOMPARE(blendTime, LibraryReport(ChooseBlend({})).totals.totalTime);

  ChoosePlanner(f.dialog, PlannerKind::Smooth);
  QVERIFY(!f.Field("cv")->isEnabled() && f.Field("tolerance")->isEnabled());
  f.Field("cv")->setText("oops");  // not the smooth planner's: not read
  f.Field("tolerance")->setText("0.05");
  f.Button("read")->click();
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
  QCOMPARE(f.dialog.m_plannerKind, PlannerKind::Smooth);
  QCOMPARE(f.dialog.m_tolerance, 0.05);
  QCOMPARE(f.dialog.m_cv, 10.0);
  const auto* smooth = dynamic_cast<const SmoothPlanner*>(f.dialog.m_planner.get());
  QVERIFY(smooth && smooth->Settings().tolerance == 0.05);
  // The same planner on the same tour: the same time to the last bit, and not the blending one's.
  SmoothSettings settings;
  settings.tolerance = 0.05;
  QCOMPARE(f.dialog.LastReport()->totals.totalTime, LibraryReport(ChooseSmooth(settings)).totals.totalTime);
  QVERIFY(f.dialog.LastReport()->totals.totalTime != blendTime);

  // Text that is not a number stops the exchange there, like every field; the Read goes on with
  // the tolerance before.
  f.Field("tolerance")->setText("abc");
  f.Button("read")->click();
  QCOMPARE(f.messages, QStringList{"Enter a number."});
  QCOMPARE(QApplication::focusWidget(), f.Field("tolerance"));
  QCOMPARE(f.dialog.m_tolerance, 0.05);

  // A number the planner cannot take is refused with its message and plots nothing new.
  const struct { const char* text; const char* message; } bad[] = {
      {"-1", "Tolerance must be a finite number greater than 0 (it is -1)."},
      {"0", "Tolerance must be a finite number greater than 0 (it is 0)."},
      {"inf", "Tolerance must be a finite number greater than 0 (it is inf)."},
      {"nan", "Tolerance must be a finite number greater than 0 (it is nan)."},
  };
  for (const auto& c : bad) {
    f.messages.clear();
    const std::size_t calls = f.graph.calls.size();
    f.Field("tolerance")->setText(c.text);
    f.Button("read")->click();
    QCOMPARE(f.messages, QStringList{c.message});
    QCOMPARE(f.graph.calls.size(), calls);
  }

  // Back to blend, the tolerance is not read and CV is again.
  f.messages.clear();
  ChoosePlanner(f.dialog, PlannerKind::Blend);
  f.Field("cv")->setText("10");
  f.Button("read")->click();
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
  QCOMPARE(f.dialog.LastReport()->totals.totalTime, blendTime);
}

void DialogTest::ComparePlannersDrawsBothAndMatchesSeparateRuns() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  f.Click("comparePlanners");
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
  const std::vector<PlannerFigures> figures = f.dialog.ComparedFigures();
  QCOMPARE(figures.size(), std::size_t{2});
  QCOMPARE(figures[0].planner, PlannerKind::Smooth);  // the other planner first, as the ghost
  QCOMPARE(figures[1].planner, PlannerKind::Blend);

  // Each planner's figures are those of a run of its own, to the last bit.
  for (const PlannerFigures& compared : figures) {
    ReadInputs inputs;
    inputs.planner = compared.planner;
    inputs.measurePathDeviation = true;
    const std::unique_ptr<MotionPlanner> planner = MakePlanner(PlannerChoiceFor(inputs));
    testing::RecordingGraph graph;
    const ReadOutcome alone = RunReadCommand(*planner, inputs, graph);
    QVERIFY(alone.report.has_value());
    const PlannerFigures expected = FiguresOf(compared.planner, *alone.report, alone.pathDeviation);
    QCOMPARE(compared.totalTime, expected.totalTime);
    QCOMPARE(compared.feedShare, expected.feedShare);
    QCOMPARE(compared.accelShare, expected.accelShare);
    QCOMPARE(compared.jerkShare, expected.jerkShare);
    QCOMPARE(compared.pathDeviation, expected.pathDeviation);
  }
  // The smooth planner keeps every limit, within the 0.1 % by which the report lets a sample's
  // difference quotient pass before it counts a violation, and its corners within the tolerance
  // (a sample lies on the planned path: rounding only beyond it); the blending one's jerk goes
  // past its limit.
  const PlannerFigures& smooth = figures[0];
  QVERIFY2(smooth.feedShare <= 1.001 && smooth.accelShare <= 1.001 && smooth.jerkShare <= 1.001,
           qPrintable(ComparisonCells(smooth).join(" ")));
  QVERIFY2(smooth.pathDeviation > 0.0 && smooth.pathDeviation <= 0.01 + 1e-9, qPrintable(QString::number(smooth.pathDeviation)));
  QVERIFY(figures[1].jerkShare > 1.0);
  QVERIFY(figures[1].pathDeviation > smooth.pathDeviation);

  // Both runs drawn, each named in the legend; the table beside shows the figures.
  QVERIFY(f.Plot().GhostCurveCount() > 0);
  QCOMPARE(f.Plot().GhostCurves()[0].series->name(), QString("smooth planner"));
  QCOMPARE(f.Plot().RunName(), QString("blend planner"));
  QVERIFY(f.dialog.findChild<ElidedLabel*>("summary")->FullText().startsWith(
      QString::fromUtf8("smooth \u2192 blend: ")));
  CComparisonWindow* window = f.dialog.ComparisonWindow();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->Table()->rowCount(), 2);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < window->Table()->columnCount(); ++column)
      QCOMPARE(window->Table()->item(row, column)->text(), ComparisonCells(figures[static_cast<std::size_t>(row)])[column]);

  // Another view draws both again; a Read draws one.
  f.ChooseFromPlotMenu("&Jerk View");
  QCOMPARE(f.Caption(Qt::Vertical), QString("jerk"));
  QVERIFY(f.Plot().GhostCurveCount() > 0);
  QCOMPARE(f.dialog.ComparedFigures()[1].jerkShare, figures[1].jerkShare);
  QCOMPARE(f.Plot().RunName(), QString("blend planner"));
  f.Click("read");
  QVERIFY(f.dialog.ComparedFigures().empty());
  QVERIFY(f.Plot().RunName().isEmpty());

  // Both planners' settings must hold before either runs: the plot stays as it was.
  ChoosePlanner(f.dialog, PlannerKind::Smooth);
  f.Type("tolerance", "-1");
  const std::vector<QPointF> shown = f.Plot().Curves()[0].points;
  f.Click("comparePlanners");
  QCOMPARE(f.messages, QStringList{"Tolerance must be a finite number greater than 0 (it is -1)."});
  QVERIFY(f.Plot().Curves()[0].points == shown);
  QVERIFY(f.dialog.ComparedFigures().empty());

  // The smooth planner chosen, the slower blending one is the ghost, and the time axis holds it whole.
  f.Type("tolerance", "0.01");
  f.Click("velocityView");
  f.Click("comparePlanners");
  QCOMPARE(f.dialog.ComparedFigures().size(), std::size_t{2});
  QCOMPARE(f.dialog.ComparedFigures()[0].planner, PlannerKind::Blend);
  QCOMPARE(f.Plot().RunName(), QString("smooth planner"));
  QCOMPARE(f.dialog.ComparedFigures()[0].totalTime, figures[1].totalTime);
  QVERIFY(f.Plot().VisibleRange().right() >= f.Plot().GhostCurves()[0].points.back().x());
  QVERIFY(f.Plot().GhostCurves()[0].points.back().x() > f.Plot().Curves()[0].points.back().x());
  // In the Jerk View the blending planner's peaks, past the smooth one's, are in view too.
  f.ChooseFromPlotMenu("&Jerk View");
  const QRectF range = f.Plot().VisibleRange();
  for (const PlotCurve& ghost : f.Plot().GhostCurves())
    for (const QPointF& p : ghost.points) QVERIFY(p.y() >= range.top() && p.y() <= range.bottom());
}

// Both planners sweep the smooth one's tolerance: the blending planner's line stays flat at its own
// time, the smooth one's points are its Reads; a planner that has no such setting is refused.
void DialogTest::SweepRunsBothPlannersAndSweepsTheTolerance() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  f.Click("read");
  const double blendTime = f.dialog.LastReport()->totals.totalTime;
  CSweepWindow* sweep = f.dialog.ShowSweepWindow();
  QSignalSpy done(sweep, &CSweepWindow::finished);
  sweep->Choose(SweptSetting::Tolerance, 0.001, 0.1, 3, true);
  sweep->Start();  // the dialog's planner, blend: no tolerance to sweep
  QVERIFY(!sweep->Running());
  QCOMPARE(sweep->findChild<QLabel*>("sweepStatus")->text(),
           QString("Tolerance is the smooth planner's setting: choose Smooth or Both."));

  sweep->ChoosePlanners(SweptPlanners::Both);
  sweep->Start();
  QVERIFY(done.wait(60000));
  const std::vector<SweepPoint> points = sweep->Points();
  QCOMPARE(points.size(), std::size_t{6});
  QCOMPARE(sweep->Chart()->series().size(), 4);  // time and share of each planner
  const std::vector<double> values = SweptValues(0.001, 0.1, 3, true);
  ChoosePlanner(f.dialog, PlannerKind::Smooth);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const SweepPoint& blend = points[i];
    const SweepPoint& smooth = points[values.size() + i];
    QVERIFY(blend.planner == PlannerKind::Blend && smooth.planner == PlannerKind::Smooth);
    QVERIFY(blend.value == values[i] && smooth.value == values[i]);
    QCOMPARE(blend.time, blendTime);
    f.Type("tolerance", qPrintable(QString::number(values[i], 'g', 17)));
    f.Click("read");
    QCOMPARE(smooth.time, f.dialog.LastReport()->totals.totalTime);
  }
  QVERIFY(points[3].time != points[5].time);  // the tolerance reached the smooth planner
}

// A program's comparison runs through the event loop with its progress like a Read; Cancel in
// either planner's run stops the comparison there: no figures, no ghost, the plot as far as it got.
void DialogTest::ComparingAProgramShowsProgressAndStopsOnCancel() {
  QTemporaryDir dir;
  QByteArray text = "G21 G90 G17\n";
  for (int i = 0; i < 40; ++i) text += i % 2 == 0 ? "G1 X100 Y0 F600\n" : "G1 X0 Y1 F600\n";  // 400 s
  const QString path = WriteFile(dir, "long.ngc", text);
  for (const bool inSecondRun : {false, true}) {
    PlotDialog f;
    QVERIFY(f.dialog.OpenProgram(path));
    int turns = 0;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
      ++turns;
      // The second run begins when the first is kept as the ghost.
      if (inSecondRun && f.Plot().GhostCurveCount() == 0) return;
      if (auto* progress = f.dialog.findChild<QProgressDialog*>()) progress->cancel();
    });
    canceller.start(0);
    f.Click("comparePlanners");
    canceller.stop();
    QVERIFY(turns > 0);
    QVERIFY(f.dialog.ComparedFigures().empty());
    QCOMPARE(f.Plot().GhostCurveCount(), std::size_t{0});
    QVERIFY(f.Plot().RunName().isEmpty());
    QCOMPARE(f.dialog.findChild<ElidedLabel*>("summary")->FullText(),
             QString("Stopped: the plot ends where the run was stopped."));
    QVERIFY(!f.Plot().Curves()[0].points.empty());
    QVERIFY(f.Plot().Curves()[0].points.back().x() < 300.0);  // far from the end
    QVERIFY(f.messages.isEmpty());
  }
}

// Counts a widget's paint events and the longest time between two, on a clock of the test's.
struct PaintClock : QObject {
  explicit PaintClock(const QElapsedTimer& on) : clock(on) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const qint64 now = clock.elapsed();
      if (count > 0) longestGap = std::max(longestGap, now - last);
      last = now;
      ++count;
    }
    return QObject::eventFilter(watched, event);
  }
  const QElapsedTimer& clock;
  int count = 0;
  qint64 last = 0, longestGap = 0;
};

// A sweep on the event loop's clock: the largest gap between two turns of the loop and between two
// values of its progress bar, from Run to Cancel, and the time from the Cancel click to the sweep's
// end. Many short values (the square, 300 of them) and a few long ones (a raster of 1.2 M samples a
// value, which no value finishes before the Cancel) must both stay live and stop at once.
void DialogTest::SweepKeepsTheWindowLiveAndStopsSoonAfterCancel() {
  QTemporaryDir dir;
  const QString raster = dir.filePath("raster.ngc");
  {
    std::ofstream out(raster.toStdString());
    korvath::testing::WriteCamProgram(out, 7000);
  }
  const struct {
    const char* name;
    bool program;
    int values;
  } cases[] = {{"300 values of the square", false, 300}, {"13 values of a long raster", true, 13}};
  for (const auto& c : cases) {
    PlotDialog f;
    f.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    if (c.program) QVERIFY(f.dialog.OpenProgram(raster));
    else f.Type("feedrate", "20");  // 70 s of motion a value: the values outlast the first progress
    CSweepWindow* sweep = f.dialog.ShowSweepWindow();
    QVERIFY(QTest::qWaitForWindowExposed(sweep));
    sweep->Choose(SweptSetting::Jerk, 1000.0, 1e6, c.values, true);
    auto* progress = sweep->findChild<QProgressBar*>("sweepProgress");
    QElapsedTimer clock;
    qint64 lastTurn = 0, longestTurnGap = 0, lastProgress = 0, longestProgressGap = 0, cancelledAt = -1, endedAt = -1;
    int progressChanges = 0;
    QTimer ticker;  // fires at every turn of the event loop
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      if (cancelledAt < 0) longestTurnGap = std::max(longestTurnGap, now - lastTurn);
      lastTurn = now;
      // A program's first values are well under way once its progress has moved a few times.
      if (cancelledAt < 0 && progressChanges >= (c.program ? 6 : 4)) {
        cancelledAt = clock.elapsed();
        QTest::mouseClick(sweep->findChild<QPushButton*>("sweepCancel"), Qt::LeftButton);
      }
    });
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
      if (cancelledAt >= 0 || value == 0) return;
      const qint64 now = clock.elapsed();
      longestProgressGap = std::max(longestProgressGap, now - lastProgress);
      lastProgress = now;
      ++progressChanges;
    });
    QObject::connect(sweep, &CSweepWindow::finished, [&] { endedAt = clock.elapsed(); });
    PaintClock paints(clock);
    progress->installEventFilter(&paints);
    clock.start();
    ticker.start(0);
    QTest::mouseClick(sweep->findChild<QPushButton*>("sweepRun"), Qt::LeftButton);
    QVERIFY2(sweep->Running(), c.name);
    QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0, 30000);
    ticker.stop();
    QVERIFY2(cancelledAt >= 0, c.name);  // the sweep did not end before its Cancel
    QVERIFY2(sweep->Points().empty() && !sweep->Running(), c.name);
    QCOMPARE(sweep->findChild<QLabel*>("sweepStatus")->text(), QString("Cancelled."));
    // The window takes clicks and repaints while the values run: the progress every 100 ms at most.
    QVERIFY2(longestTurnGap < 100, qPrintable(QString("%1: %2 ms without a turn").arg(c.name).arg(longestTurnGap)));
    QVERIFY2(longestProgressGap < 100,
             qPrintable(QString("%1: %2 ms without progress").arg(c.name).arg(longestProgressGap)));
    // And the bar was painted again at the same pace, not only given new values.
    QVERIFY2(paints.count >= 2 && paints.longestGap < 100,
             qPrintable(QString("%1: %2 paints, %3 ms apart at most").arg(c.name).arg(paints.count).arg(paints.longestGap)));
    QVERIFY2(endedAt - cancelledAt <= 200,
             qPrintable(QString("%1: %2 ms from Cancel to the end").arg(c.name).arg(endedAt - cancelledAt)));
  }
}

// The sweep window names the program and the settings it swept; another program empties it, an edited
// field marks its curves as earlier, and the next Run takes the fields as they are then.
void DialogTest::SweepWindowFollowsTheProgram() {
  PlotDialog f;
  f.dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
  CSweepWindow* sweep = f.dialog.ShowSweepWindow();
  QCOMPARE(sweep->windowTitle(), QString::fromUtf8("Sweep \u2014 the three waypoints"));
  QSignalSpy done(sweep, &CSweepWindow::finished);
  sweep->Choose(SweptSetting::Jerk, 1000.0, 1e4, 2, true);
  f.Type("accel", "300");
  sweep->Start();
  QVERIFY(done.wait(30000));
  QCOMPARE(sweep->Points().size(), std::size_t{2});
  auto* subject = sweep->findChild<QLabel*>("sweepSubject");
  QVERIFY2(subject->text().contains("Accel 300"), qPrintable(subject->text()));  // the fields at Run
  QVERIFY(!sweep->Chart()->series().isEmpty());

  QTest::keyClick(f.dialog.findChild<QLineEdit*>("jerk"), Qt::Key_5);
  QVERIFY(sweep->findChild<QLabel*>("sweepStatus")->text().contains("changed"));
  QVERIFY(!sweep->Chart()->series().isEmpty());  // kept, marked

  QTemporaryDir dir;
  QVERIFY(f.dialog.OpenProgram(WriteFile(dir, "other.ngc", "G21 G90\nG1 X10 Y5 F600\n")));
  QCOMPARE(sweep->windowTitle(), QString::fromUtf8("Sweep \u2014 other.ngc"));
  QVERIFY(sweep->Chart()->series().isEmpty());
  QVERIFY(sweep->Points().empty());
}

// A five-axis program moving X, Y, Z, A and C: the time views plot C after the five, as its own
// curve, with the velocity of the C axis at each sample; the square keeps its five. The G-code words
// the reader ignored show in the program's tooltip and the report window, as the command line lists them.
void DialogTest::EveryMovedAxisIsPlottedAndIgnoredWordsAreListed() {
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "impeller.ngc",
                                 "G21 G90 G17\n"
                                 "G0 X0 Y0 Z5\n"
                                 "M428\n"
                                 "G1 Z0 F600\n"
                                 "S12000 M3\n"
                                 "G1 X20 Y5 A10 C90 F1200\n"
                                 "G1 X40 Y0 A0 C180\n");
  PlotDialog f;
  f.Click("read");
  QCOMPARE(f.Plot().CurveNames(), (QStringList{"X", "Y", "path", "Z", "A"}));
  QCOMPARE(f.Plot().Curves().size(), std::size_t{5});
  QVERIFY(f.dialog.OpenProgram(path));
  const QString ignored = "M428 (line 3), M3 (line 5), S (line 5)";
  QVERIFY2(f.dialog.findChild<ElidedLabel*>("program")->toolTip().contains("Ignored words: " + ignored),
           qPrintable(f.dialog.findChild<ElidedLabel*>("program")->toolTip()));
  for (const char* view : {"velocityView", "accelView"}) {
    f.Click(view);
    f.Click("read");
    QCOMPARE(f.Plot().CurveNames(), (QStringList{"X", "Y", "path", "Z", "A", "C"}));
    const std::vector<PlotCurve>& curves = f.Plot().Curves();
    QCOMPARE(curves.size(), std::size_t{6});
    const auto peak = [](const PlotCurve& c) {
      double largest = 0.0;
      for (const QPointF& p : c.points) largest = std::max(largest, std::fabs(p.y()));
      return largest;
    };
    QVERIFY2(peak(curves[5]) > peak(curves[4]), view);  // C turns 180° while A turns 10°
    QCOMPARE(curves[5].colour, kFurtherAxisColours[1]);
  }
  f.dialog.ChooseExtraView(ExtraView::kJerk);
  QCOMPARE(f.Plot().CurveNames().back(), QString("C"));
  CMotionReportDlg* report = f.dialog.ShowMotionReport();
  QVERIFY(report->windowTitle().contains("impeller.ngc"));
  QCOMPARE(report->findChild<QLabel*>("reportIgnored")->text(), "Ignored words: " + ignored);
}

// A Read after a longer one in the same view: the time axis runs to the ghost's end, not the new run's.
void DialogTest::ComparedReadSpansTheLongerRun() {
  PlotDialog f;
  f.Type("feedrate", "50");
  f.Click("read");
  const double longer = f.dialog.LastReport()->totals.totalTime;
  f.Type("feedrate", "200");
  f.Click("read");
  QVERIFY(f.dialog.LastReport()->totals.totalTime < longer);
  QVERIFY(f.Plot().GhostCurveCount() > 0);
  // To its last sample: within a cycle of its planned end.
  QVERIFY2(f.Plot().VisibleRange().right() >= longer - kCycleTime, qPrintable(QString("%1 %2").arg(f.Plot().VisibleRange().right()).arg(longer)));
  QVERIFY(f.dialog.findChild<ElidedLabel*>("summary")->FullText().startsWith(QString::fromUtf8("Feedrate 50 \u2192 200: ")));
}

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
