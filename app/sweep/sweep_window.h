#pragma once

// The bench's Sweep window: one of the dialog's settings stepped over a range, each value planned in
// the background on every core by one planner or both, total time and worst limit share plotted
// against the value.

#include <QDialog>
#include <QFutureWatcher>
#include <vector>

#include "app/sweep/sweep_run.h"

class QAbstractAxis;
class QCheckBox;
class QChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace korvath {

class CSweepWindow : public QDialog {
  Q_OBJECT

 public:
  // `inputs` is the run the values are put into: the dialog's fields and program at the time.
  explicit CSweepWindow(const ReadInputs& inputs, QWidget* parent = nullptr);
  ~CSweepWindow() override;

  void SetInputs(const ReadInputs& inputs) { inputs_ = inputs; }
  // Sets the form as a person would; Start runs it.
  void Choose(SweptSetting setting, double from, double to, int count, bool logarithmic);
  void ChoosePlanners(SweptPlanners planners);
  void Start();
  void Cancel();
  bool Running() const;

  // Every value's point, a planner's after another's when both ran.
  const std::vector<SweepPoint>& Points() const { return points_; }
  QChart* Chart() const { return chart_; }

 signals:
  void finished();  // the sweep ended, whole or cancelled

 private:
  void OnFinished();
  void Plot();

  ReadInputs inputs_;
  QComboBox* setting_;
  QComboBox* planners_;
  QLineEdit* from_;
  QLineEdit* to_;
  QSpinBox* count_;
  QCheckBox* logarithmic_;
  QPushButton* run_;
  QPushButton* cancel_;
  QProgressBar* progress_;
  QLabel* status_;
  QChart* chart_;
  QFutureWatcher<SweepPoint> watcher_;
  std::vector<SweepPoint> points_;
  bool plottedLog_ = false;
};

}  // namespace korvath
