/*
 * Reads a sweep from a form, plans it on background threads and draws total time and limit share
 * as curves. Start checks the form, snapshots the request in running_ and hands a job list to a
 * SweepBatch; the poll_ timer then calls Poll on the window's own event loop until the batch is
 * done and OnFinished takes the points. A non-null batch_ is what marks a sweep as running. Only a
 * sweep that was not cancelled moves running_ into swept_, which the plot, the title and the
 * subject line describe.
 */
#include "app/sweep/sweep_window.h"

#include "app/compare/planner_comparison.h"
#include "app/read/run_text.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <thread>

namespace korvath {
namespace {

// Over the range first suggested, a factor of 100, 13 logarithmic values make 12 steps, each about
// 1.47 times the one before.
inline constexpr int kDefaultCount = 13;
inline constexpr int kMaxCount = 1000;
inline constexpr int kPollMs = 25;  // the progress and a Cancel's end show this often, with room under 100 ms
inline constexpr int kProgressSteps = 10000;   // of the progress bar: a long value moves it at every poll
const QColor kTimeColour(0x00, 0x00, 0xC0);
const QColor kShareColour(0xC0, 0x00, 0x00);

// The setting's field in the dialog, for the form's first range.
double CurrentValue(const ReadInputs& inputs, SweptSetting setting) {
  switch (setting) {
    case SweptSetting::Accel:
      return inputs.accel;
    case SweptSetting::Jerk:
      return inputs.jerk;
    case SweptSetting::Feedrate:
      return inputs.feedrate;
    case SweptSetting::Cv:
      return inputs.cv;
    case SweptSetting::Tolerance:
      return inputs.tolerance;
  }
  // Each named setting returns above; this answers only for an integer cast to the enum that names
  // none of them.
  return 0.0;
}

// The colour tells time from share, as the axes do; the smooth planner's lines are dashed and
// lighter, which the legend's markers show too.
QPen PenOf(const QColor& colour, PlannerKind planner) {
  if (planner != PlannerKind::Smooth) return QPen(colour, 2.0);
  return QPen(colour.lighter(170), 2.0, Qt::DashLine);
}

// The chart gives up ownership of an axis when it is removed, so it has to be deleted here. The
// loop walks the list returned by axes(), not the chart's own, so removing inside it does not
// disturb the iteration.
void RemoveAxes(QChart& chart) {
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    delete axis;
  }
}

}  // namespace

// The widgets are created without a parent and pass to the dialog when their layouts are installed
// on it. The lists are filled before anything looks an entry up in them, and the timer stays idle
// until Start.
CSweepWindow::CSweepWindow(const ReadInputs& inputs, QWidget* parent)
    : QDialog(parent), inputs_(inputs), setting_(new QComboBox), planners_(new QComboBox), from_(new QLineEdit),
      to_(new QLineEdit),
      count_(new QSpinBox), logarithmic_(new QCheckBox("&Logarithmic")), run_(new QPushButton("&Run")),
      cancel_(new QPushButton("Cancel")), progress_(new QProgressBar), status_(new QLabel), subject_(new QLabel),
      chart_(new QChart) {
  setWindowTitle("Sweep");
  setObjectName("sweepWindow");
  // Each entry carries its enum value as item data. Start and Choose go by that data, so neither
  // the order nor the wording of the list matters to them.
  for (SweptSetting s : kSweptSettings) setting_->addItem(SweptSettingName(s), static_cast<int>(s));
  setting_->setObjectName("sweepSetting");
  planners_->setObjectName("sweepPlanners");
  planners_->addItem("Blend", static_cast<int>(SweptPlanners::Blend));
  planners_->addItem("Smooth", static_cast<int>(SweptPlanners::Smooth));
  planners_->addItem("Both", static_cast<int>(SweptPlanners::Both));
  // Has to follow the addItem calls, because it finds the entry by its data.
  ChoosePlanners(inputs.planner == PlannerKind::Smooth ? SweptPlanners::Smooth : SweptPlanners::Blend);
  from_->setObjectName("sweepFrom");
  to_->setObjectName("sweepTo");
  count_->setObjectName("sweepCount");
  count_->setRange(1, kMaxCount);
  count_->setValue(kDefaultCount);
  logarithmic_->setObjectName("sweepLog");
  run_->setObjectName("sweepRun");
  cancel_->setObjectName("sweepCancel");
  cancel_->setEnabled(false);
  progress_->setObjectName("sweepProgress");
  status_->setObjectName("sweepStatus");
  status_->setWordWrap(true);
  subject_->setObjectName("sweepSubject");
  subject_->setWordWrap(true);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  poll_.setInterval(kPollMs);
  // The range starts around the field's value: a tenth to ten times it.
  const auto suggest = [this] {
    // A field of 200 suggests 20 to 2000. A field of 0 suggests 0 to 0, which Start refuses for a
    // logarithmic sweep.
    const double value = CurrentValue(inputs_, static_cast<SweptSetting>(setting_->currentData().toInt()));
    from_->setText(QString::number(value / 10.0, 'g', 6));
    to_->setText(QString::number(value * 10.0, 'g', 6));
  };
  // Connected only after the list is filled, so filling it does not trigger this; the direct call
  // below sets the first range.
  connect(setting_, &QComboBox::currentIndexChanged, this, suggest);
  suggest();

  auto* form = new QFormLayout;
  form->addRow("&Planner:", planners_);
  form->addRow("&Setting:", setting_);
  form->addRow("&From:", from_);
  form->addRow("&To:", to_);
  form->addRow("&Values:", count_);
  form->addRow("", logarithmic_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(progress_, 1);
  buttons->addWidget(run_);
  buttons->addWidget(cancel_);

  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setTitle("Sweep");
  // The view takes ownership of the chart; chart_ stays as a plain pointer to it.
  auto* view = new QChartView(chart_);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(480, 320);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(subject_);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  layout->addWidget(view, 1);

  connect(run_, &QPushButton::clicked, this, &CSweepWindow::Start);
  connect(cancel_, &QPushButton::clicked, this, &CSweepWindow::Cancel);
  connect(&poll_, &QTimer::timeout, this, &CSweepWindow::Poll);
  ShowSubject();
}

CSweepWindow::~CSweepWindow() = default;  // the batch cancels and waits for its threads

void CSweepWindow::SetInputs(const ReadInputs& inputs) {
  inputs_ = inputs;
  if (Running()) return;  // the sweep's curves come first; the next Start takes these
  // Only a change of program drops the curves. With the same program and other settings they stay,
  // and swept_ still holds the settings they were made with.
  if (swept_ && swept_->inputs.program != inputs.program) {
    swept_.reset();
    points_.clear();
    ClearPlot("Sweep");
    status_->setText(QString("%1 is open: Run sweeps it.").arg(RunInput(inputs)));
  }
  ShowSubject();
}

void CSweepWindow::MarkSettingsChanged() {
  // While a sweep runs, Poll rewrites the status line at each tick, so a note put there would not
  // last.
  if (!swept_ || Running()) return;
  status_->setText("The dialog's settings have changed since this sweep: Run sweeps them.");
}

// The title and the line above the form name the program; the line names the settings the curves
// were swept with, or, before a sweep, those the next one starts from.
void CSweepWindow::ShowSubject() {
  const ReadInputs& shown = swept_ ? swept_->inputs : inputs_;
  setWindowTitle(QString("Sweep \u2014 %1").arg(RunInput(shown)));
  if (!swept_) {
    subject_->setText(QString("Sweeps %1 from %2").arg(RunInput(shown), RunSettings(shown)));
    return;
  }
  const std::vector<PlannerKind> planners = PlannersOf(swept_->planners);
  const bool blend = std::count(planners.begin(), planners.end(), PlannerKind::Blend) > 0;
  const bool smooth = std::count(planners.begin(), planners.end(), PlannerKind::Smooth) > 0;
  subject_->setText(QString("Swept %1 with the %2: %3 from %4 to %5 in %6 values; %7")
                        .arg(RunInput(shown), blend && smooth ? QString("blend and smooth planners")
                                                              : QString("%1 planner").arg(PlannerName(planners[0])))
                        .arg(SweptSettingName(swept_->setting))
                        .arg(swept_->from, 0, 'g', 6)
                        .arg(swept_->to, 0, 'g', 6)
                        .arg(swept_->values)
                        .arg(SettingsFor(shown, blend, smooth, SweptSettingName(swept_->setting))));
}

void CSweepWindow::Choose(SweptSetting setting, double from, double to, int count, bool logarithmic) {
  // Must come before the range is set: changing the index fires the suggestion, which overwrites
  // both From and To.
  setting_->setCurrentIndex(setting_->findData(static_cast<int>(setting)));
  // Start parses this text back, and 17 significant digits are enough to recover exactly the same
  // double.
  from_->setText(QString::number(from, 'g', 17));
  to_->setText(QString::number(to, 'g', 17));
  // The spin box holds the count within 1 to kMaxCount, whatever is passed.
  count_->setValue(count);
  logarithmic_->setChecked(logarithmic);
}

void CSweepWindow::ChoosePlanners(SweptPlanners planners) {
  planners_->setCurrentIndex(planners_->findData(static_cast<int>(planners)));
}

// Stays true after Cancel until Poll sees the batch done and OnFinished takes it.
bool CSweepWindow::Running() const { return batch_ != nullptr; }

void CSweepWindow::Start() {
  if (Running()) return;
  // Refreshes the inputs before anything is checked, so another program clears the old curves even
  // if the form is then refused.
  if (inputsSource_) SetInputs(inputsSource_());
  bool fromOk = false, toOk = false;
  const double from = from_->text().toDouble(&fromOk), to = to_->text().toDouble(&toOk);
  const bool log = logarithmic_->isChecked();
  if (!fromOk || !toOk || !std::isfinite(from) || !std::isfinite(to) || (log && !(from > 0.0 && to > 0.0))) {
    status_->setText(log ? "From and To must be numbers greater than 0 for a logarithmic sweep."
                         : "From and To must be finite numbers.");
    return;
  }
  const auto setting = static_cast<SweptSetting>(setting_->currentData().toInt());
  const auto planners = static_cast<SweptPlanners>(planners_->currentData().toInt());
  if (const std::string error = CheckSweptSetting(planners, setting); !error.empty()) {
    status_->setText(QString::fromStdString(error));
    return;
  }
  const std::vector<double> values = SweptValues(from, to, static_cast<std::size_t>(count_->value()), log);
  std::vector<SweepJob> jobs;
  // The planner is the outer loop, so each planner's values lie together, as Plot needs to build
  // one pair of lines per planner. Both planners with 13 values make 26 jobs.
  for (PlannerKind planner : PlannersOf(planners))
    for (double value : values) jobs.push_back({planner, value});
  plottedLog_ = log;
  points_.clear();
  // A copy of the request, since SetInputs may replace inputs_ while the threads work. The count
  // is per planner, not the number of jobs.
  running_ = {inputs_, setting, planners, from, to, values.size()};
  // hardware_concurrency may return 0 when the number is unknown; the batch is still asked for one
  // thread.
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  batch_ = std::make_unique<SweepBatch>(inputs_, setting, std::move(jobs), threads);
  status_->setText(QString("Planning %1 values of %2 on %3 threads\u2026")
                       .arg(batch_->Size())
                       .arg(SweptSettingName(setting))
                       .arg(batch_->Threads()));
  progress_->setValue(0);
  run_->setEnabled(false);
  cancel_->setEnabled(true);
  poll_.start();
}

void CSweepWindow::Cancel() {
  if (!batch_) return;
  // This only asks for the stop. batch_ stays until Poll finds it done, so Run remains disabled in
  // the meantime.
  batch_->Cancel();
  cancel_->setEnabled(false);
  status_->setText("Cancelling\u2026");
}

void CSweepWindow::Poll() {
  if (!batch_) return poll_.stop();
  // A share of 0.37 puts the bar at 3700 of its 10000 steps.
  progress_->setValue(static_cast<int>(std::lround(kProgressSteps * batch_->Share())));
  // Once cancelled, the "Cancelling" text is left standing.
  if (!batch_->Cancelled())
    status_->setText(QString("Planning %1 values of %2 on %3 threads: %4 done\u2026")
                         .arg(batch_->Size())
                         .arg(SweptSettingName(running_.setting))
                         .arg(batch_->Threads())
                         .arg(batch_->Finished()));
  // Kept last because OnFinished empties batch_, which the lines above use.
  if (batch_->Done()) OnFinished();
}

void CSweepWindow::OnFinished() {
  poll_.stop();
  // Moving the batch out makes Running() false before finished is emitted, so a slot may call
  // Start again. The old batch lives until this function returns.
  const std::unique_ptr<SweepBatch> batch = std::move(batch_);
  run_->setEnabled(true);
  cancel_->setEnabled(false);
  if (batch->Cancelled()) {
    status_->setText("Cancelled.");
    progress_->setValue(0);
  } else {
    points_ = batch->Points();
    // Set before Plot, which takes the program's name for its title from swept_. A cancelled sweep
    // leaves swept_ as it was.
    swept_ = running_;
    // Only the first failure in job order is reported, even if several values broke a rule.
    const auto failed =
        std::find_if(points_.begin(), points_.end(), [](const SweepPoint& p) { return !p.error.empty(); });
    status_->setText(failed == points_.end()
                         ? QString("%1 values planned.").arg(points_.size())
                         : QString("At %1 (%2 planner): %3")
                               .arg(failed->value)
                               .arg(PlannerName(failed->planner))
                               .arg(QString::fromStdString(failed->error)));
    progress_->setValue(kProgressSteps);
    Plot();
    // SetInputs only stores a program opened during the sweep, so the change is announced here, in
    // place of the result.
    if (inputs_.program != swept_->inputs.program)
      status_->setText(QString("%1 is open since this sweep began: Run sweeps it.").arg(RunInput(inputs_)));
  }
  ShowSubject();
  emit finished();
}

void CSweepWindow::ClearPlot(const QString& title) {
  chart_->removeAllSeries();
  RemoveAxes(*chart_);
  chart_->setTitle(title);
}

void CSweepWindow::Plot() {
  ClearPlot(QString());
  double timeMax = 0.0, shareMax = 0.0;
  std::vector<std::pair<QLineSeries*, QLineSeries*>> lines;  // time and share of each planner
  std::vector<PlannerKind> planners;
  for (const SweepPoint& p : points_) {
    // A change of planner from one point to the next starts a new pair of lines.
    if (planners.empty() || planners.back() != p.planner) {
      planners.push_back(p.planner);
      auto* time = new QLineSeries;
      auto* share = new QLineSeries;
      time->setName(QString("%1 time").arg(PlannerName(p.planner)));
      share->setName(QString("%1 share").arg(PlannerName(p.planner)));
      time->setPen(PenOf(kTimeColour, p.planner));
      share->setPen(PenOf(kShareColour, p.planner));
      chart_->addSeries(time);
      chart_->addSeries(share);
      lines.emplace_back(time, share);
    }
    // A failed value has no time or share to draw. The line joins its neighbours directly, and a
    // planner whose values all failed keeps its empty lines.
    if (!p.error.empty()) continue;
    lines.back().first->append(p.value, p.time);
    lines.back().second->append(p.value, 100.0 * p.worstShare);
    timeMax = std::max(timeMax, p.time);
    shareMax = std::max(shareMax, 100.0 * p.worstShare);
  }
  QAbstractAxis* x = nullptr;
  const QString caption = setting_->currentText();
  // Uses the choice Start recorded, as the check box may have changed since. Start has made sure
  // both ends are positive, which a logarithmic axis requires.
  if (plottedLog_) {
    auto* axis = new QLogValueAxis;
    axis->setBase(10.0);
    axis->setLabelFormat("%g");
    // -1 lets Qt work out the number of minor ticks itself.
    axis->setMinorTickCount(-1);
    x = axis;
  } else {
    auto* axis = new QValueAxis;
    axis->setLabelFormat("%g");
    x = axis;
  }
  x->setTitleText(caption);
  chart_->addAxis(x, Qt::AlignBottom);
  auto* timeAxis = new QValueAxis;
  timeAxis->setTitleText("total time (s)");
  // Leaves a tenth of headroom, so 8 s gives 0 to 8.8. With nothing above 0 to plot, the range
  // falls back to 1 rather than being empty.
  timeAxis->setRange(0.0, timeMax > 0.0 ? 1.1 * timeMax : 1.0);
  timeAxis->setLinePenColor(kTimeColour);
  timeAxis->setLabelsColor(kTimeColour);
  auto* shareAxis = new QValueAxis;
  shareAxis->setTitleText("worst limit share (%)");
  shareAxis->setRange(0.0, shareMax > 0.0 ? 1.1 * shareMax : 1.0);
  shareAxis->setLinePenColor(kShareColour);
  shareAxis->setLabelsColor(kShareColour);
  // Rounds the range and ticks to readable numbers, so it has to follow setRange.
  timeAxis->applyNiceNumbers();
  shareAxis->applyNiceNumbers();
  chart_->addAxis(timeAxis, Qt::AlignLeft);
  chart_->addAxis(shareAxis, Qt::AlignRight);
  // A series can be attached only to an axis already added to the same chart, so this comes after
  // the addAxis calls. Both kinds of line share the value axis, and each has its own vertical one.
  for (const auto& [time, share] : lines) {
    time->attachAxis(x);
    time->attachAxis(timeAxis);
    share->attachAxis(x);
    share->attachAxis(shareAxis);
  }
  chart_->setTitle(QString("Sweep of %1 on %2").arg(caption, RunInput(swept_->inputs)));
}

}  // namespace korvath
