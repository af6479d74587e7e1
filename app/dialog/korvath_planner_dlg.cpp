#include "app/dialog/korvath_planner_dlg.h"
#include "app/sweep/sweep_window.h"

#include <QActionGroup>
#include <QApplication>
#include <algorithm>
#include <array>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "app/compare/comparison_window.h"
#include "app/dialog/about_dlg.h"
#include "app/dialog/app_icon.h"
#include "app/dialog/dialog_units.h"
#include "app/dialog/elided_label.h"
#include "app/dialog/number_text.h"
#include "app/dialog/window_placement.h"
#include "app/graph/graph_reset_hook.h"
#include "app/read/plot_dressing.h"
#include "app/read/run_text.h"
#include "app/report/motion_report_dlg.h"

namespace korvath {
namespace {

inline constexpr char kCaption[] = "Korvath Planner Test";
inline constexpr char kNotANumber[] = "Enter a number.";
inline constexpr char kAboutItem[] = "&About KorvathPlanner...";
inline constexpr char kMessageCaption[] = "KorvathPlanner";
inline constexpr char kOpenProgramItem[] = "&Open Program\u2026";
inline constexpr char kWaypointsItem[] = "Back to the Three &Waypoints";
inline constexpr char kSweepItem[] = "S&weep\u2026";
inline constexpr char kNoProgramHint[] = "Right-click or Ctrl+O to open a program, or drop one here.";
inline constexpr char kGhostName[] = "previous";  // the legend's entry for the run before
inline constexpr int kProgressDelayMs = 300;  // work shorter than this shows no progress window
// The event loop turns at most this often while work runs: each turn draws the plot's new points
// and the progress, which cost more than the planning between them when every call turned it.
inline constexpr int kProgressTurnMs = 50;
constexpr QSize kReportMinimum(360, 240);     // pixels: the report's totals and a few rows
constexpr QSize kComparisonMinimum(320, 120);  // pixels: the comparison's two rows
constexpr QSize kSweepMinimum(420, 420);       // pixels: the form and a readable chart

void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, kMessageCaption, text, QMessageBox::Ok, parent);
  box.exec();
}

QString ChooseProgramFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, "Open Program", QString(),
                                      "Programs (*.ngc *.nc *.gcode *.tap *.txt);;All files (*)");
}

// A window-modal progress that appears only for long work, and lets the user stop it.
class Progress {
 public:
  Progress(QWidget* parent, const QString& text) : dialog_(text, "Cancel", 0, 0, parent) {
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(kProgressDelayMs);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
    clock_.start();
  }
  // `text` is asked for only when the event loop turns.
  template <class Text>
  bool Update(const Text& text) {
    const qint64 now = clock_.elapsed();
    if (now - lastTurn_ < kProgressTurnMs) return true;  // a Cancel is seen at the next turn
    if (now >= kProgressDelayMs) dialog_.setLabelText(text());
    dialog_.setValue(0);  // runs the event loop once the dialog shows
    QApplication::processEvents();
    // Counted from the turn's end: a turn that draws a large plot for longer than the interval
    // would otherwise leave the run a few thousand samples between turns, and drawing would take
    // over the Read.
    lastTurn_ = clock_.elapsed();
    return !dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
  QElapsedTimer clock_;
  qint64 lastTurn_ = -kProgressTurnMs;  // the first call turns it: the plot shows from the start
};

}  // namespace

CKorvathPlannerDlg::CKorvathPlannerDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      m_hIcon(AppIcon()), showMessage_(ShowMessageBox), chooseFile_(ChooseProgramFile) {
  setWindowTitle(kCaption);
  setWindowIcon(m_hIcon);
  setFont(DialogFont());
  setAcceptDrops(true);
  CreateControls();
  UpdateData(false);
  ShowProgramState();
  cancel_->setFocus();
}

// Template order, which is also the tab order; places in dialog units.
void CKorvathPlannerDlg::CreateControls() {
  const DialogUnitScale scale = ScaleFor(font());
  // The laid-out size is the smallest: a larger dialog gives the room to the plot.
  setMinimumSize(scale.ToPixels(428, 430));
  resize(minimumSize());
  auto place = [&](QWidget* w, const char* name, int x, int y, int cx, int cy) {
    w->setObjectName(name);
    w->setGeometry(scale.ToPixels(x, y, cx, cy));
  };
  auto label = [&](const char* text, int x, int y, int cx) {
    auto* l = new QLabel(text, this);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(scale.ToPixels(x, y, cx, 8));
  };
  auto edit = [&](const char* name, int x, int y) {
    auto* e = new QLineEdit(this);
    place(e, name, x, y, 40, 12);
    return e;
  };
  auto button = [&](const char* text, const char* name, int x, int y) {
    auto* b = new QPushButton(text, this);
    // No default button: Enter in a field goes to the dialog, which closes; Enter on a focused
    // button presses that button (eventFilter).
    b->setAutoDefault(false);
    b->setDefault(false);
    b->installEventFilter(this);
    place(b, name, x, y, 50, 14);
    return b;
  };

  cancel_ = button("Cancel", "cancel", 371, 409);
  QPushButton* read = button("Read", "read", 363, 46);
  auto* plot = new PlotView(this);
  place(plot, "graph", 7, 90, 354, 322);
  m_graph.Attach(plot);
  plot->SetCurveNames(CurveNamesFor(m_plotMode));
  plot->SetMenuExtension([this](QMenu& menu) { ExtendPlotMenu(menu); });
  // Below the plot, left of Cancel: no control of the laid-out dialog moves.
  summary_ = new ElidedLabel(false, this);
  summary_->setObjectName("summary");
  summary_->setGeometry(scale.ToPixels(7, 414, 354, 9));
  // Under the radio buttons, beside the plot: the open program and the way back.
  programLabel_ = new ElidedLabel(true, this);
  programLabel_->setObjectName("program");
  programLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  programLabel_->setGeometry(scale.ToPixels(365, 122, 58, 48));
  auto* open = new QAction(this);
  open->setShortcut(QKeySequence::Open);
  open->setShortcutContext(Qt::WindowShortcut);
  connect(open, &QAction::triggered, this, &CKorvathPlannerDlg::OnOpenProgram);
  addAction(open);

  label("Accel", 17, 8, 18);
  QLineEdit* accel = edit("accel", 45, 7);
  label("Jerk", 99, 9, 14);
  QLineEdit* jerk = edit("jerk", 116, 7);
  label("Feedrate", 9, 21, 30);
  QLineEdit* feedrate = edit("feedrate", 45, 20);
  label("CV", 101, 24, 10);
  QLineEdit* cv = edit("cv", 116, 22);

  views_ = new QButtonGroup(this);
  const struct { const char* text; const char* name; int x, y, cx; } radios[] = {
      {"Velocity", "velocityView", 368, 74, 36}, {"Accel", "accelView", 368, 90, 33},
      {"Position", "positionView", 367, 104, 38}};
  for (int id = 0; id < 3; ++id) {
    auto* radio = new QRadioButton(radios[id].text, this);
    place(radio, radios[id].name, radios[id].x, radios[id].y, radios[id].cx, 10);
    // The widths assume the Windows radio mark; a wider mark must not cut the caption.
    radio->resize(std::max(radio->width(), radio->sizeHint().width()), radio->height());
    views_->addButton(radio, id);
  }

  label("Waypoint 1", 183, 8, 38);
  label("Waypoint 2", 245, 8, 38);
  label("Waypoint 3", 310, 8, 38);
  label("X", 173, 20, 8);
  label("Y", 174, 34, 8);
  label("Z", 174, 48, 8);
  label("A", 173, 62, 8);
  label("->", 230, 36, 9);
  label("->", 294, 37, 9);
  QLineEdit* x1 = edit("waypoint1X", 182, 19);
  QLineEdit* y1 = edit("waypoint1Y", 182, 33);
  QLineEdit* z1 = edit("waypoint1Z", 182, 47);
  QLineEdit* a1 = edit("waypoint1A", 182, 61);
  QLineEdit* x2 = edit("waypoint2X", 245, 19);
  QLineEdit* y2 = edit("waypoint2Y", 245, 33);
  QLineEdit* z2 = edit("waypoint2Z", 245, 47);
  QLineEdit* a2 = edit("waypoint2A", 245, 60);
  QLineEdit* x3 = edit("waypoint3X", 307, 19);
  QLineEdit* y3 = edit("waypoint3Y", 307, 33);
  QLineEdit* z3 = edit("waypoint3Z", 307, 47);
  QLineEdit* a3 = edit("waypoint3A", 308, 60);

  leadingFields_ = {{accel, &m_accel}, {jerk, &m_jerk}, {feedrate, &m_feedrate}};
  trailingFields_ = {{x1, &m_waypoint[0][0]}, {x2, &m_waypoint[0][1]}, {x3, &m_waypoint[0][2]},
                     {y1, &m_waypoint[1][0]}, {y2, &m_waypoint[1][1]}, {y3, &m_waypoint[1][2]},
                     {z1, &m_waypoint[2][0]}, {z2, &m_waypoint[2][1]}, {z3, &m_waypoint[2][2]},
                     {cv, &m_cv},             {a1, &m_waypointA[0]},   {a2, &m_waypointA[1]},
                     {a3, &m_waypointA[2]}};

  waypointFields_ = {x1, y1, z1, a1, x2, y2, z2, a2, x3, y3, z3, a3};
  waypointsButton_ = button("Waypoints", "waypoints", 365, 172);
  waypointsButton_->setToolTip("Back to the three waypoints");
  connect(waypointsButton_, &QPushButton::clicked, this, &CKorvathPlannerDlg::BackToWaypoints);

  // Under the limits, left of the waypoints: the planner a Read runs, the smooth one's tolerance,
  // and both planners on the same input. Last in the tab order.
  cvField_ = cv;
  label("Planner", 9, 38, 30);
  plannerBox_ = new QComboBox(this);
  plannerBox_->addItem("Blend", static_cast<int>(PlannerKind::Blend));
  plannerBox_->addItem("Smooth", static_cast<int>(PlannerKind::Smooth));
  place(plannerBox_, "planner", 45, 36, 40, 12);
  plannerBox_->resize(std::max(plannerBox_->width(), plannerBox_->sizeHint().width()), plannerBox_->height());
  plannerBox_->setToolTip("Blend: corners blended over CV. Smooth: every limit kept, corners within the tolerance.");
  label("Tolerance", 9, 52, 34);
  toleranceField_ = edit("tolerance", 45, 50);
  toleranceField_->setToolTip("How far the smooth planner's path may leave a programmed corner, mm");
  label("mm", 88, 52, 12);
  QPushButton* compare = button("Compare Planners", "comparePlanners", 45, 66);
  compare->resize(std::max(compare->width(), compare->sizeHint().width()), compare->height());
  compare->setToolTip("Runs both planners on the same input and limits, one drawn over the other");
  connect(plannerBox_, &QComboBox::currentIndexChanged, this, &CKorvathPlannerDlg::ShowPlannerFields);
  connect(compare, &QPushButton::clicked, this, &CKorvathPlannerDlg::OnComparePlanners);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(read, &QPushButton::clicked, this, &CKorvathPlannerDlg::OnRead);
  for (QLineEdit* field : findChildren<QLineEdit*>())
    connect(field, &QLineEdit::textEdited, this, &CKorvathPlannerDlg::OnSettingsEdited);
  connect(plannerBox_, &QComboBox::activated, this, &CKorvathPlannerDlg::OnSettingsEdited);
  connect(views_, &QButtonGroup::buttonClicked, this, [this] { extraView_ = ExtraView::kNone; });
  AnchorControls(plot);
  for (QWidget* w : findChildren<QWidget*>())
    if (w->acceptDrops()) w->installEventFilter(this);
}

// The column right of the plot follows the dialog's right edge, Cancel its bottom-right corner and
// the line under the plot its bottom edge, growing across; the plot takes the rest of the room.
// Everything above the plot stays where it is.
void CKorvathPlannerDlg::AnchorControls(QWidget* plot) {
  const QRect plotPlace = plot->geometry();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;
    Anchored a{w, w->geometry()};
    if (w == plot) {
      a.grows = Qt::Horizontal | Qt::Vertical;
    } else if (w == summary_) {
      a.follows = Qt::Vertical;
      a.grows = Qt::Horizontal;
    } else if (w == cancel_) {
      a.follows = Qt::Horizontal | Qt::Vertical;
    } else if (a.place.left() > plotPlace.right()) {
      a.follows = Qt::Horizontal;
    }
    anchored_.push_back(a);
  }
}

void CKorvathPlannerDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
  for (const Anchored& a : anchored_) {
    QRect place = a.place;
    place.translate(a.follows & Qt::Horizontal ? extra.width() : 0, a.follows & Qt::Vertical ? extra.height() : 0);
    place.setSize(place.size() + QSize(a.grows & Qt::Horizontal ? extra.width() : 0,
                                       a.grows & Qt::Vertical ? extra.height() : 0));
    a.widget->setGeometry(place);
  }
}

bool CKorvathPlannerDlg::UpdateData(bool saveAndValidate) {
  return ExchangeNumbers(leadingFields_, saveAndValidate) && ExchangeRadio(saveAndValidate) &&
         ExchangeNumbers(trailingFields_, saveAndValidate) && ExchangePlanner(saveAndValidate);
}

// The field of the planner not chosen is greyed out and not read: what it holds does not matter.
bool CKorvathPlannerDlg::UsedByPlanner(const QLineEdit* field) const {
  const bool smooth = plannerBox_->currentData().toInt() == static_cast<int>(PlannerKind::Smooth);
  if (field == cvField_) return !smooth;
  if (field == toleranceField_) return smooth;
  return true;
}

void CKorvathPlannerDlg::ShowPlannerFields() {
  cvField_->setEnabled(UsedByPlanner(cvField_));
  toleranceField_->setEnabled(UsedByPlanner(toleranceField_));
}

bool CKorvathPlannerDlg::ExchangePlanner(bool save) {
  if (save) {
    m_plannerKind = static_cast<PlannerKind>(plannerBox_->currentData().toInt());
  } else {
    plannerBox_->setCurrentIndex(plannerBox_->findData(static_cast<int>(m_plannerKind)));
    ShowPlannerFields();
  }
  return ExchangeNumbers({{toleranceField_, &m_tolerance}}, save);
}

bool CKorvathPlannerDlg::ExchangeNumbers(const std::vector<NumberField>& fields, bool save) {
  for (const NumberField& field : fields) {
    if (save && !UsedByPlanner(field.edit)) continue;
    if (!save) {
      field.edit->setText(FormatFieldNumber(*field.member));
      continue;
    }
    const std::optional<double> value = ParseFieldNumber(field.edit->text());
    if (!value) {
      showMessage_(this, kNotANumber);
      field.edit->setFocus();
      field.edit->selectAll();
      return false;
    }
    *field.member = *value;
  }
  return true;
}

bool CKorvathPlannerDlg::ExchangeRadio(bool save) {
  if (save) {
    m_plotMode = views_->checkedId();  // -1 when none is selected
    return true;
  }
  if (QAbstractButton* chosen = views_->button(m_plotMode)) {
    chosen->setChecked(true);
    return true;
  }
  views_->setExclusive(false);
  for (QAbstractButton* radio : views_->buttons()) radio->setChecked(false);
  views_->setExclusive(true);
  return true;
}

ReadInputs CKorvathPlannerDlg::InputsFromMembers() const {
  ReadInputs inputs;
  inputs.program = program_;
  inputs.accel = m_accel;
  inputs.jerk = m_jerk;
  inputs.feedrate = m_feedrate;
  inputs.cv = m_cv;
  inputs.planner = m_plannerKind;
  inputs.tolerance = m_tolerance;
  inputs.plotMode = m_plotMode;
  inputs.plane = PlaneInForce();
  for (std::size_t w = 0; w < 3; ++w)
    inputs.waypoints[w] = {m_waypoint[0][w], m_waypoint[1][w], m_waypoint[2][w], m_waypointA[w]};
  return inputs;
}

// A field that is not a number has been reported by then; the Read plans with what the members hold.
void CKorvathPlannerDlg::OnRead() {
  UpdateData(true);
  ReadInputs inputs = InputsFromMembers();
  inputs.extraView = extraView_;
  Read(inputs);
}

// The square runs within the click, as it always did. A program can take seconds: it shows its
// progress and can be stopped, and the dialog takes no other command meanwhile.
void CKorvathPlannerDlg::Read(const ReadInputs& inputs, bool refreshReport) {
  if (busy_) return;
  busy_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The run before stays as a ghost under this one when both are drawn in the same view.
  const bool compared = lastPlotted_ && ViewOf(*lastPlotted_) == ViewOf(inputs) &&
                        lastPlotted_->plane == inputs.plane && lastPlotted_->program == inputs.program;
  const std::optional<MotionReport> previousReport = compared ? lastReport_ : std::nullopt;
  const std::optional<ReadInputs> previousInputs = compared ? lastPlotted_ : std::nullopt;
  PlotView* view = graph_ == &m_graph ? m_graph.View() : nullptr;
  if (view) {
    if (compared)
      view->KeepAsGhostOnReset(kGhostName);
    else
      view->ClearGhost();
  }
  const ReadOutcome outcome = RunOnGraph(inputs, QString());
  if (view) view->KeepAsGhostOnReset({});  // a rejected run leaves the plot and its ghost as they were
  QApplication::restoreOverrideCursor();
  busy_ = false;
  if (!outcome.tour.ok()) showMessage_(this, QString::fromStdString(outcome.tour.error));
  if (!outcome.plotted) return;
  lastPlotted_ = inputs;
  lastReport_ = outcome.report;
  lastCompared_ = false;
  comparedFigures_.clear();
  if (view) {
    if (previousReport && IsTimeView(ViewOf(inputs))) view->WidenRangeToGhost();  // a longer run before, whole
    DressPlot(*view, inputs);
    view->SetRunName({});
  }
  summary_->SetFullText(outcome.cancelled ? QString("Stopped: the plot ends where the run was stopped.")
                        : lastReport_ && previousReport
                            ? ChangedSettingsLead(*previousInputs, inputs) + ComparisonLine(*previousReport, *lastReport_)
                        : lastReport_ ? SummaryLine(*lastReport_)
                                      : QString());
  if (refreshReport) RefreshReportWindow();
}

// "Jerk 1000 → 100000: " before the comparison of two Reads, so that the line says what changed.
QString CKorvathPlannerDlg::ChangedSettingsLead(const ReadInputs& before, const ReadInputs& after) {
  const QString changes = SettingChanges(before, after);
  return changes.isEmpty() ? QString("Same settings: ") : changes + ": ";
}

// One run drawn on the graph, with the progress of a program; `stage` leads the progress's text.
ReadOutcome CKorvathPlannerDlg::RunOnGraph(const ReadInputs& inputs, const QString& stage) {
  GraphResetHook graph(*graph_, [&] {
    if (graph_ == &m_graph && m_graph.View()) DrawProgrammedPath(*m_graph.View(), inputs);
  });
  m_planner = MakePlanner(PlannerChoiceFor(inputs));
  if (!inputs.program) return RunReadCommand(*m_planner, inputs, graph);
  Progress progress(this, stage + "Running " + inputs.program->name + QString::fromUtf8("\u2026"));
  const QString unit = inputs.program->moves.empty() ? "moves" : "lines";
  return RunReadCommand(*m_planner, inputs, graph, [&](const RunPlace& place) {
    return progress.Update([&] {
      return QString("%1Running %2: %3 % (%4 of %5 %6), %7 s of motion")
          .arg(stage)
          .arg(inputs.program->name)
          .arg(100.0 * place.share(), 0, 'f', 0)
          .arg(place.done)
          .arg(place.total)
          .arg(unit)
          .arg(place.time, 0, 'f', 1);
    });
  });
}

void CKorvathPlannerDlg::OnComparePlanners() {
  UpdateData(true);
  ReadInputs inputs = InputsFromMembers();
  inputs.extraView = extraView_;
  Compare(inputs);
}

// The planner not chosen runs first and stays as the ghost; the chosen one is drawn over it, so the
// report, the read-out and the report's rows go on showing the chosen planner's run.
void CKorvathPlannerDlg::Compare(const ReadInputs& chosen, bool refreshReport) {
  if (busy_) return;
  std::array<ReadInputs, 2> runs = {chosen, chosen};
  runs[0].planner = OtherPlanner(chosen.planner);
  for (ReadInputs& run : runs) run.measurePathDeviation = true;
  // Both planners' settings are checked before either draws; the moves they share are checked once
  // by the first run, before it draws: rejected inputs leave the plot as it was.
  for (const ReadInputs& run : runs)
    if (const std::string error = CheckReadSettings(run); !error.empty()) return showMessage_(this, QString::fromStdString(error));
  busy_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PlotView* view = graph_ == &m_graph ? m_graph.View() : nullptr;
  if (view) view->ClearGhost();
  std::vector<PlannerFigures> figures;
  std::array<std::optional<MotionReport>, 2> reports;
  ReadOutcome outcome;
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i == 1 && view) view->KeepAsGhostOnReset(QString("%1 planner").arg(PlannerName(runs[0].planner)));
    outcome = RunOnGraph(runs[i], QString("%1 planner (%2 of 2): ").arg(PlannerName(runs[i].planner)).arg(i + 1));
    if (outcome.plotted) drawn = i;
    if (!outcome.tour.ok() || outcome.cancelled || !outcome.report) break;
    reports[i] = outcome.report;
    figures.push_back(FiguresOf(runs[i].planner, *outcome.report, outcome.pathDeviation));
  }
  if (view) view->KeepAsGhostOnReset({});
  QApplication::restoreOverrideCursor();
  busy_ = false;
  if (!outcome.tour.ok()) showMessage_(this, QString::fromStdString(outcome.tour.error));
  if (!outcome.plotted) return;
  ReadInputs shown = runs[drawn];
  shown.measurePathDeviation = false;
  lastPlotted_ = shown;
  lastReport_ = outcome.report;
  lastCompared_ = figures.size() == runs.size();
  comparedFigures_ = lastCompared_ ? figures : std::vector<PlannerFigures>{};
  if (view) {
    if (!lastCompared_) view->ClearGhost();
    if (IsTimeView(ViewOf(shown))) view->WidenRangeToGhost();  // the slower planner's run whole
    DressPlot(*view, shown);
    view->SetRunName(lastCompared_ ? QString("%1 planner").arg(PlannerName(chosen.planner)) : QString());
  }
  const QString arrow = QString::fromUtf8(" \u2192 ");
  summary_->SetFullText(!lastCompared_ ? QString("Stopped: the plot ends where the run was stopped.")
                                       : QString("%1%2%3: ").arg(PlannerName(runs[0].planner), arrow,
                                                                  PlannerName(runs[1].planner)) +
                                             ComparisonLine(*reports[0], *reports[1]));
  if (lastCompared_)
    ShowComparisonWindow(RunInput(chosen), SettingsFor(chosen, true, true));
  if (refreshReport) RefreshReportWindow();
}

void CKorvathPlannerDlg::DrawAgain(const ReadInputs& inputs, bool refreshReport) {
  if (lastCompared_)
    Compare(inputs, refreshReport);
  else
    Read(inputs, refreshReport);
}

void CKorvathPlannerDlg::ShowComparisonWindow(const QString& what, const QString& settings) {
  if (!comparisonWindow_) comparisonWindow_ = new CComparisonWindow(this);
  comparisonWindow_->ShowFigures(comparedFigures_, what, settings);
  if (!comparisonWindow_->isVisible()) PlaceBesideDialog(comparisonWindow_, kComparisonMinimum);
  comparisonWindow_->show();
  comparisonWindow_->raise();
}

void CKorvathPlannerDlg::RefreshReportWindow() {
  if (!reportWindow_ || !lastReport_ || !lastPlotted_) return;
  const ReadInputs& run = *lastPlotted_;
  reportWindow_->ShowReport(*lastReport_, RunInput(run), RunSettings(run), run.program ? run.program->ignored : QString());
}

CMotionReportDlg* CKorvathPlannerDlg::ShowMotionReport() {
  if (!lastReport_) return nullptr;
  if (!reportWindow_) {
    reportWindow_ = new CMotionReportDlg(this);
    connect(reportWindow_, &CMotionReportDlg::sampleChosen, this, &CKorvathPlannerDlg::ShowSampleOf);
    RefreshReportWindow();
  }
  if (!reportWindow_->isVisible()) PlaceBesideDialog(reportWindow_, kReportMinimum);
  reportWindow_->show();
  reportWindow_->raise();
  reportWindow_->activateWindow();
  return reportWindow_;
}

// The plot and the column right of it (Read, the views, the program, Cancel), on the screen: what a
// window beside the dialog must never cover, the report's rows moving the plot's read-out and the
// user going on with Read and the views.
QRect CKorvathPlannerDlg::KeptClear() const {
  const QWidget* plot = m_graph.View();
  if (!plot) return frameGeometry();
  QRect clear = plot->geometry();
  for (const Anchored& a : anchored_)
    if (a.widget->isVisible() && a.widget->geometry().left() > plot->geometry().right())
      clear = clear.united(a.widget->geometry());
  return QRect(mapToGlobal(clear.topLeft()), clear.size());
}

// Beside the dialog where the screen has room, never over the plot and its buttons. A window the
// user moved stays where it is until it is closed.
void CKorvathPlannerDlg::PlaceBesideDialog(QWidget* window, QSize minimum) {
  const QRect frame = frameGeometry();
  const QMargins decoration(geometry().left() - frame.left(), geometry().top() - frame.top(),
                            frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
  const QRect keepClear = KeptClear();
  // No smaller than its layout allows: a window made larger than its place would cover what it avoids.
  minimum = minimum.expandedTo(window->minimumSizeHint());
  const QRect placed = PlaceBeside(frame, keepClear, window->size().grownBy(decoration), minimum.grownBy(decoration),
                                   screen()->availableGeometry());
  window->resize(placed.size().shrunkBy(decoration));
  window->move(placed.topLeft());
}

void CKorvathPlannerDlg::ShowSampleAt(double time) {
  if (m_graph.View()) m_graph.View()->MarkSample(SampleIndexAt(time, kCycleTime));
}

// The same run drawn again gives the same report: the window keeps its tables and the chosen row.
void CKorvathPlannerDlg::ShowSampleOf(double time, RowQuantity quantity) {
  if (lastPlotted_ && !busy_) {
    ReadInputs inputs = *lastPlotted_;
    inputs.extraView = ExtraView::kNone;
    if (quantity == RowQuantity::Velocity) inputs.plotMode = kVelocityView;
    if (quantity == RowQuantity::Accel) inputs.plotMode = kAccelView;
    if (quantity == RowQuantity::Jerk) inputs.extraView = ExtraView::kJerk;
    if (ViewOf(inputs) != ViewOf(*lastPlotted_)) {
      m_plotMode = inputs.plotMode;
      ExchangeRadio(false);
      extraView_ = inputs.extraView;
      DrawAgain(inputs, false);
    }
  }
  ShowSampleAt(time);
}

void CKorvathPlannerDlg::ChooseExtraView(ExtraView view) {
  extraView_ = (view == extraView_) ? ExtraView::kNone : view;
  if (!lastPlotted_) return;
  ReadInputs inputs = *lastPlotted_;
  inputs.extraView = extraView_;
  DrawAgain(inputs);
}

GcodePlane CKorvathPlannerDlg::PlaneInForce() const {
  if (planeChoice_) return *planeChoice_;
  return program_ ? program_->plane : GcodePlane::XY;
}

void CKorvathPlannerDlg::ChoosePlane(GcodePlane plane) {
  planeChoice_ = plane;
  if (!lastPlotted_ || ViewOf(*lastPlotted_) != ReadView::kPosition || lastPlotted_->plane == plane) return;
  ReadInputs inputs = *lastPlotted_;
  inputs.plane = plane;
  DrawAgain(inputs);
}

void CKorvathPlannerDlg::FillPlotMenu(QMenu& menu) {
  if (m_graph.View()) return m_graph.View()->FillContextMenu(menu);
  ExtendPlotMenu(menu);
}

void CKorvathPlannerDlg::ExtendPlotMenu(QMenu& menu) {
  const struct { const char* text; ExtraView view; } extras[] = {
      {"&Jerk View", ExtraView::kJerk}, {"Position over &Time View", ExtraView::kPositionOverTime}};
  for (const auto& extra : extras) {
    QAction* action = menu.addAction(extra.text, this, [this, view = extra.view] { ChooseExtraView(view); });
    action->setCheckable(true);
    action->setChecked(extraView_ == extra.view);
  }
  QMenu* planes = menu.addMenu("&Plane");
  auto* exclusive = new QActionGroup(planes);
  const struct { const char* text; GcodePlane plane; } planeItems[] = {
      {"&X\u2013Y (G17)", GcodePlane::XY}, {"&Z\u2013X (G18)", GcodePlane::ZX}, {"&Y\u2013Z (G19)", GcodePlane::YZ}};
  for (const auto& item : planeItems) {
    QAction* action =
        planes->addAction(QString::fromUtf8(item.text), this, [this, plane = item.plane] { ChoosePlane(plane); });
    action->setCheckable(true);
    action->setChecked(PlaneInForce() == item.plane);
    exclusive->addAction(action);
  }
  menu.addSeparator();
  QAction* report = menu.addAction(QString::fromUtf8("Motion &Report\u2026"), this, [this] { ShowMotionReport(); });
  report->setEnabled(lastReport_.has_value());
}

void CKorvathPlannerDlg::OnOK() {
  if (UpdateData(true)) accept();
}

namespace {

bool IsEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier);
}

}  // namespace

void CKorvathPlannerDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(*event)) return OnOK();
  QDialog::keyPressEvent(event);
}

// A focused push button takes Enter as a press, as dialog buttons do: a user who just clicked
// "Read" and presses Enter wants another Read, not the dialog closed.
bool CKorvathPlannerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (TakeFileDrop(event)) return true;
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button && event->type() == QEvent::KeyPress && IsEnter(*static_cast<QKeyEvent*>(event))) {
    button->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool CKorvathPlannerDlg::OpenProgram(const QString& path) {
  if (busy_) return false;
  busy_ = true;
  ProgramLoad load;
  {
    Progress progress(this, "Reading " + QFileInfo(path).fileName() + QString::fromUtf8("\u2026"));
    load = LoadProgram(path, [&](double share) {
      return progress.Update(
          [&] { return QString("Reading %1: %2 %").arg(QFileInfo(path).fileName()).arg(100.0 * share, 0, 'f', 0); });
    });
  }
  busy_ = false;
  if (!load.program) {
    if (!load.cancelled) showMessage_(this, load.error);
    return false;
  }
  program_ = load.program;
  planeChoice_.reset();
  ShowProgramState();
  TellWindowsOfProgram();
  return true;
}

void CKorvathPlannerDlg::OnOpenProgram() {
  const QString path = chooseFile_(this);
  if (!path.isEmpty()) OpenProgram(path);
}

void CKorvathPlannerDlg::BackToWaypoints() {
  const bool hadProgram = program_ != nullptr;
  program_.reset();
  planeChoice_.reset();
  ShowProgramState();
  if (hadProgram) TellWindowsOfProgram();
}

// A window about a run says what it shows: another program empties the sweep's curves and the
// comparison's table; another setting marks them as earlier.
void CKorvathPlannerDlg::OnSettingsEdited() {
  if (sweepWindow_) sweepWindow_->MarkSettingsChanged();
  if (comparisonWindow_) comparisonWindow_->MarkSettingsChanged();
}

void CKorvathPlannerDlg::TellWindowsOfProgram() {
  if (sweepWindow_) {
    ReadInputs inputs = sweepWindow_->Inputs();
    inputs.program = program_;
    sweepWindow_->SetInputs(inputs);
  }
  if (comparisonWindow_) comparisonWindow_->ProgramChanged(program_ ? program_->name : QString("the three waypoints"));
  if (reportWindow_) reportWindow_->MarkStale(program_ ? program_->name : QString("the three waypoints"));
}

// The waypoints grey out while a program stands in for them; their values stay.
void CKorvathPlannerDlg::ShowProgramState() {
  const bool open = program_ != nullptr;
  for (QLineEdit* field : waypointFields_) field->setEnabled(!open);
  waypointsButton_->setVisible(open);
  programLabel_->setEnabled(open);
  if (open)
    programLabel_->SetFullText(
        QString("Program:\n%1\n%2").arg(program_->name, program_->summary),
        QString("%1\n%2").arg(QDir::toNativeSeparators(program_->path), program_->summary) +
            (program_->ignored.isEmpty() ? QString() : QString("\nIgnored words: %1").arg(program_->ignored)));
  else
    programLabel_->SetFullText(kNoProgramHint);
  if (!open && waypointsButton_->hasFocus()) cancel_->setFocus();
}

namespace {

// The one local file a drag carries; empty for anything else.
QString DraggedFile(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  return urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
}

}  // namespace

void CKorvathPlannerDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedFile(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CKorvathPlannerDlg::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(*event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  OpenProgram(file);
}

// The plot and the fields take drops of their own and would refuse a file, or paste its name:
// a file dropped anywhere on the dialog opens as a program.
bool CKorvathPlannerDlg::TakeFileDrop(QEvent* event) {
  if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
    return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QString file = DraggedFile(*drop->mimeData());
  if (file.isEmpty()) return false;
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) OpenProgram(file);
  return true;
}

void CKorvathPlannerDlg::FillSystemMenu(QMenu& menu) {
  QAction* open = menu.addAction(kOpenProgramItem, this, &CKorvathPlannerDlg::OnOpenProgram);
  open->setShortcut(QKeySequence::Open);
  menu.addAction(kWaypointsItem, this, &CKorvathPlannerDlg::BackToWaypoints)->setEnabled(program_ != nullptr);
  menu.addSeparator();
  menu.addAction(kSweepItem, this, [this] { ShowSweepWindow(); });
  menu.addSeparator();
  menu.addAction("&Close", this, &QDialog::reject);
  menu.addSeparator();
  menu.addAction(kAboutItem, this, &CKorvathPlannerDlg::ShowAbout);
}

void CKorvathPlannerDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillSystemMenu(menu);
  menu.exec(event->globalPos());
  event->accept();
}

// The fields as they are when Run is pressed, the program included, are what each value of the
// sweep is put into.
CSweepWindow* CKorvathPlannerDlg::ShowSweepWindow() {
  UpdateData(true);
  ReadInputs inputs = InputsFromMembers();
  if (!sweepWindow_) {
    sweepWindow_ = new CSweepWindow(inputs, this);
    sweepWindow_->SetInputsSource([this] {
      UpdateData(true);
      return InputsFromMembers();
    });
  }
  sweepWindow_->SetInputs(inputs);
  if (!sweepWindow_->isVisible()) PlaceBesideDialog(sweepWindow_, kSweepMinimum);
  sweepWindow_->show();
  sweepWindow_->raise();
  sweepWindow_->activateWindow();
  return sweepWindow_;
}

void CKorvathPlannerDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

}  // namespace korvath
