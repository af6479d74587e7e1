#pragma once

// The bench's Sweep window: one of the dialog's settings stepped over a range, each value planned in
// the background on every core by one planner or both, total time and worst limit share plotted
// against the value. It names the program and the settings it swept, clears its curves when
// another program opens and says when the dialog's settings changed since.

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/sweep/sweep_batch.h"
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

  // The run the next Start sweeps; another program than the one swept clears the curves.
  void SetInputs(const ReadInputs& inputs);
  // Where Start takes the dialog's fields as they are then; without one it sweeps the last inputs set.
  void SetInputsSource(std::function<ReadInputs()> source) { inputsSource_ = std::move(source); }
  // The dialog's settings changed after the sweep shown: its curves stay, marked as earlier.
  void MarkSettingsChanged();
  const ReadInputs& Inputs() const { return inputs_; }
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
  void Poll();
  void OnFinished();
  void Plot();
  void ClearPlot(const QString& title);
  void ShowSubject();

  ReadInputs inputs_;
  std::function<ReadInputs()> inputsSource_;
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
  QLabel* subject_;  // the program and settings swept, or to be swept
  QChart* chart_;
  std::unique_ptr<SweepBatch> batch_;  // while a sweep runs
  QTimer poll_;                        // follows the batch from the event loop
  std::vector<SweepPoint> points_;
  bool plottedLog_ = false;
  struct Range {
    ReadInputs inputs;  // the run each value was put into
    SweptSetting setting = SweptSetting::Accel;
    SweptPlanners planners = SweptPlanners::Blend;
    double from = 0.0, to = 0.0;
    std::size_t values = 0;
  };
  Range running_;               // the sweep that runs
  std::optional<Range> swept_;  // the one whose curves show
};

}  // namespace korvath
