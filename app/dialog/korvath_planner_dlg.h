#pragma once

// The test bench's main dialog: the limits, the blend length, three waypoints, the view and the
// graph; "Read" plans the tour and plots it. Beside the limits, the planner a Read runs and the
// smooth one's tolerance, and "Compare Planners", which runs both.

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/compare/planner_comparison.h"
#include "app/graph/ntgraph_ctrl.h"
#include "app/read/read_command.h"
#include "app/report/report_text.h"
#include <korvath/motion/motion_planner.h>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace korvath {

class CComparisonWindow;
class CMotionReportDlg;
class CSweepWindow;
class ElidedLabel;

class CKorvathPlannerDlg : public QDialog {
  Q_OBJECT

 public:
  // Shows a message with an OK button; tests put a recorder in its place.
  using MessageFunction = std::function<void(QWidget* parent, const QString& text)>;
  // Asks for a program file; an empty string when the user declined.
  using ChooseFileFunction = std::function<QString(QWidget* parent)>;

  explicit CKorvathPlannerDlg(QWidget* parent = nullptr);

  // Copies the members into the controls (false) or the controls into the members (true). A field
  // that is not a number stops the copy there with "Enter a number."; the result says whether
  // every control was copied.
  bool UpdateData(bool saveAndValidate);

  void OnRead();
  void OnOK();
  // "Compare Planners": both planners on the fields as they are, the chosen one drawn over the other
  // as its ghost, and their figures in a table beside the dialog. Choosing another view or plane
  // draws both again until the next Read.
  void OnComparePlanners();
  // The last comparison's figures, the other planner first; empty when the plot shows a Read.
  const std::vector<PlannerFigures>& ComparedFigures() const { return comparedFigures_; }
  CComparisonWindow* ComparisonWindow() const { return comparisonWindow_; }

  // The extra view drawn in place of the radio buttons' view until one of them is clicked;
  // choosing the one in force goes back. The last plot is drawn again in the new view.
  void ChooseExtraView(ExtraView view);
  ExtraView ChosenExtraView() const { return extraView_; }
  // The plane the position view draws: the open program's (X–Y for the square) unless one was
  // chosen from the plot's menu since it was opened. Choosing one draws the last Read again when
  // it is a position view.
  GcodePlane PlaneInForce() const;
  void ChoosePlane(GcodePlane plane);
  // The plot's own menu entries and the dialog's views, plane and report.
  void FillPlotMenu(QMenu& menu);
  // Opens the report window on the last Read's report, or raises it; null before a Read.
  CMotionReportDlg* ShowMotionReport();
  CMotionReportDlg* MotionReportWindow() const { return reportWindow_; }
  // The dialog menu's "Sweep…": opens the sweep window on the fields as they are, or raises it.
  CSweepWindow* ShowSweepWindow();
  // The motion report of what the plot shows.
  const std::optional<MotionReport>& LastReport() const { return lastReport_; }
  // Moves the plot's read-out to the sample nearest `time`.
  void ShowSampleAt(double time);
  // A report row's sample: the last Read drawn first in the view of the row's quantity when
  // another view shows, so that the read-out gives that quantity's values.
  void ShowSampleOf(double time, RowQuantity quantity);

  void SetMessageFunction(MessageFunction show) { showMessage_ = std::move(show); }
  void SetChooseFileFunction(ChooseFileFunction choose) { chooseFile_ = std::move(choose); }

  // A program runs in place of the three waypoints from the next Read on. A file that cannot be
  // read shows its message and leaves what was open.
  bool OpenProgram(const QString& path);
  void OnOpenProgram();  // asks for the file
  void BackToWaypoints();
  const std::shared_ptr<const BenchProgram>& Program() const { return program_; }
  // The graph the Read command draws on; m_graph unless a stand-in is given.
  void UseGraph(GraphControl* graph) { graph_ = graph ? graph : &m_graph; }
  // The entries that stand in for the window's system menu, the About item last.
  void FillSystemMenu(QMenu& menu);

  QIcon m_hIcon;
  CNtgraphctrl1 m_graph;
  double m_accel = 400.0;
  double m_jerk = 1000.0;
  double m_feedrate = 200.0;
  int m_plotMode = kVelocityView;
  double m_waypoint[3][3] = {{100.0, 100.0, 0.0}, {0.0, 100.0, 100.0}, {0.0, 0.0, 0.0}};  // [X, Y, Z][waypoint]
  double m_cv = 10.0;
  std::unique_ptr<MotionPlanner> m_planner;  // made at each Read with the settings of its fields
  double m_waypointA[3] = {0.0, 0.0, 0.0};
  // The planner a Read runs: the blending one, whose corners take CV, or the smooth one, whose
  // corners stay within the tolerance (mm).
  PlannerKind m_plannerKind = PlannerKind::Blend;
  double m_tolerance = SmoothSettings{}.tolerance;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct NumberField {
    QLineEdit* edit;
    double* member;
  };
  // A control's place at the smallest size, and which way it moves or grows as the dialog grows.
  struct Anchored {
    QWidget* widget;
    QRect place;
    Qt::Orientations follows = {};  // moves with the right or bottom edge
    Qt::Orientations grows = {};    // stretches with it
  };

  void CreateControls();
  void AnchorControls(QWidget* plot);
  QLineEdit* AddEdit(const char* name, int x, int y);
  bool ExchangeNumbers(const std::vector<NumberField>& fields, bool save);
  bool ExchangeRadio(bool save);
  bool ExchangePlanner(bool save);
  bool UsedByPlanner(const QLineEdit* field) const;
  void ShowPlannerFields();
  ReadInputs InputsFromMembers() const;
  void Read(const ReadInputs& inputs, bool refreshReport = true);
  void Compare(const ReadInputs& chosen, bool refreshReport = true);
  void DrawAgain(const ReadInputs& inputs, bool refreshReport = true);  // a Read or a comparison, as last time
  ReadOutcome RunOnGraph(const ReadInputs& inputs, const QString& stage);
  void ShowComparisonWindow(const QString& what, const QString& settings);
  void ExtendPlotMenu(QMenu& menu);
  void ShowProgramState();
  void OnSettingsEdited();
  void RefreshReportWindow();
  static QString ChangedSettingsLead(const ReadInputs& before, const ReadInputs& after);
  void TellWindowsOfProgram();
  void PlaceBesideDialog(QWidget* window, QSize minimum);
  QRect KeptClear() const;
  bool TakeFileDrop(QEvent* event);
  void ShowAbout();

  MessageFunction showMessage_;
  ChooseFileFunction chooseFile_;
  GraphControl* graph_ = &m_graph;
  QButtonGroup* views_ = nullptr;
  QPushButton* cancel_ = nullptr;
  ElidedLabel* summary_ = nullptr;  // one line under the plot about the last Read
  ElidedLabel* programLabel_ = nullptr;
  QPushButton* waypointsButton_ = nullptr;  // back from a program to the three waypoints
  std::vector<QLineEdit*> waypointFields_;  // unused while a program is open
  QComboBox* plannerBox_ = nullptr;
  QLineEdit* cvField_ = nullptr;         // the blending planner's only
  QLineEdit* toleranceField_ = nullptr;  // the smooth planner's only
  std::shared_ptr<const BenchProgram> program_;
  bool busy_ = false;  // a Read or an opening runs: no second one from the progress's event loop
  ExtraView extraView_ = ExtraView::kNone;
  std::optional<GcodePlane> planeChoice_;  // from the plot's menu, until another program opens
  std::optional<ReadInputs> lastPlotted_;  // what the plot shows, to draw it again in another view
  std::optional<MotionReport> lastReport_;
  CMotionReportDlg* reportWindow_ = nullptr;  // made when first asked for
  CSweepWindow* sweepWindow_ = nullptr;       // likewise
  CComparisonWindow* comparisonWindow_ = nullptr;  // likewise
  bool lastCompared_ = false;  // the plot shows both planners
  std::vector<PlannerFigures> comparedFigures_;
  std::vector<NumberField> leadingFields_;   // exchanged before the radio group
  std::vector<NumberField> trailingFields_;  // exchanged after it
  std::vector<Anchored> anchored_;
};

}  // namespace korvath
