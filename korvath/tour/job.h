#pragma once

// One job, one run: where the moves come from, whether a program's runs of short lines become
// curves, which planner with which settings, the limits, how many moves are queued ahead and what
// the run hands back. The command line, its sweep, the bench, the examples and the benchmarks all
// describe a run as a Job, check it with CheckJob and run it with Run, so that the same job gives
// the same motion wherever it runs.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <korvath/fit/curve_fit_source.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

namespace korvath {

enum class JobSource : int {
  Tour,     // request.targets: a tour such as the bench's square, each target at the feedrate limit
  Targets,  // request.targets: a program's (a moves file's), run the same way
  Moves,    // openMoves: a program's moves, each at its own feedrate under the limit
};

enum class JobMode : int {
  Sample,    // every sample to the sink
  Report,    // every sample, and before a move's first its settled plan: what a motion report reads
  TimeOnly,  // planned without sampling: every move's timing to the sink
};

// Opens a program's moves afresh for one run, so that a job runs again, or on several threads at
// once; `curves` says whether the planner runs arcs as they are (MotionPlanner::TakesCurves).
using MoveOpener = std::function<std::unique_ptr<MoveSource>(bool curves)>;

// Any source of the caller's, for a job that runs once: every run reads on where the last stopped.
MoveOpener OnceFrom(MoveSource& moves);

struct Job {
  JobSource source = JobSource::Tour;
  // The limits, the corners (blending or exact stops), the sample bound, and a list's targets.
  TourRequest request;
  MoveOpener openMoves;               // a Moves source's
  std::string targetNoun = "Target";  // how messages name a target: "Waypoint" for the bench's square
  // False: a planner that runs curves gets a program's short lines as they are (see FitsCurves).
  bool fitCurves = true;
  PlannerChoice planner;
  std::size_t window = 0;  // moves queued behind the running one; 0 queues every move first
  JobMode mode = JobMode::Sample;
};

// A list of targets (a tour, a moves file) at window 0, sampled and unfitted, is queued whole
// before its first sample; everything else streams through the window or is timed move by move.
bool QueuesWhole(const Job& job, bool plannerTakesCurves);

// The one rule for when runs of short lines go to the planner as curves: a program's moves (a tour's
// are its own corners), blended corners (a curve would pass an exact stop), a planner that runs
// curves, and fitting not turned off. The curves keep within the planner's tolerance.
bool FitsCurves(const Job& job, bool plannerTakesCurves);
inline bool FitsCurves(const Job& job) { return FitsCurves(job, TakesCurves(job.planner)); }

// Which rule a job breaks, in the order the fields are named to a person: the limits, the
// planner's settings, then a list's targets one by one. Every move is checked once on its way in:
// the planner checks each as it is added (CheckMove), so CheckJob checks only what the planner
// would see too late to name before a sample. A list queued whole before its first sample (see
// QueuesWhole) and a program's moves, named with their line, are the planner's to check.
struct JobCheck {
  enum class Subject : int { None, Limits, Planner, Target, NoMoves };
  Subject subject = Subject::None;
  TourCheck tour;                           // for Limits and Target: the rule and the target's number
  PlannerCheck planner = PlannerCheck::Ok;  // for Planner

  bool ok() const { return subject == Subject::None; }
};

// What Run checks before it starts, for the planner the job chooses or, in the second form, one
// whose TakesCurves is given (a fitted list streams, so its targets are checked here).
JobCheck CheckJob(const Job& job);
JobCheck CheckJob(const Job& job, bool plannerTakesCurves);
// The limits and the planner's settings alone: what a caller checks before it prepares a run's
// output, and what two jobs that differ only in their planner check before either runs.
JobCheck CheckJobSettings(const Job& job);
// "Jerk must be a finite number greater than 0 (it is 0).", "Waypoint 2: Y must be a finite number
// (it is nan)."; empty when the check passed.
std::string DescribeJobCheck(const Job& job, const JobCheck& check);

// Where a run is, for a progress display.
struct JobPlace {
  double time = 0.0;           // s of motion stepped, or planned when timing
  std::uint64_t move = 0;      // from 0, as samples number them
  std::size_t sourceLine = 0;  // the program line, 0 where there is none
};

// Samples, or moves when timing, between two looks at `cancel` and `progress`: a few milliseconds
// of a run, so a stop answers at once while a sample costs only a count down. A run that nobody
// watches does not count at all.
inline constexpr std::size_t kJobPollEvery = 4096;

// How a caller stops a run: by setting `cancel` from any thread, or by returning false from
// `progress`. The run stops before the sample it was asked at, with the planner reset where it stood.
struct JobControl {
  const std::atomic<bool>* cancel = nullptr;
  std::function<bool(const JobPlace&)> progress;
  std::size_t every = kJobPollEvery;  // samples, or moves when timing, between two looks; at least 1

  bool watches() const { return cancel != nullptr || static_cast<bool>(progress); }
};

// Handed to a sink that takes it once the job is accepted and its first moves queued, before any
// sample or timing: `plannedTime` is the whole run's when every move was queued first (a tour at
// window 0), else 0, known only at the end.
struct JobStart {
  double plannedTime = 0.0;
};

struct JobOutcome {
  JobCheck check;                  // the job's broken rule; tour.error then describes it
  TourOutcome tour;                // error, moves queued, times and samples
  std::optional<FitStats> fitted;  // when runs of short lines went as curves
  bool cancelled = false;          // stopped by the caller: no error, but not the whole run

  bool ok() const { return tour.ok(); }
  const std::string& error() const { return tour.error; }
};

// Checks the job, makes its planner and runs it: the sink gets every sample (with the plans in
// Report mode) or every move's timing (TimeOnly), as its call operators take them, and a JobStart
// if it takes one. A rejected job reaches no sink.
template <class Sink>
JobOutcome Run(const Job& job, Sink&& sink, const JobControl& control = {});
// The same on a planner of the caller's, reset and reused; the job's planner choice is checked but
// not made, and the fit follows `planner`'s TakesCurves.
template <class Sink>
JobOutcome Run(MotionPlanner& planner, const Job& job, Sink&& sink, const JobControl& control = {});

namespace job_detail {

// A job's moves opened for one run: the program's, or the list's targets, fitted where the rule says.
class RunMoves {
 public:
  RunMoves(const Job& job, bool plannerTakesCurves);
  // Null where the job queues a list's targets whole before it samples them.
  MoveSource* Source() { return source_; }
  std::optional<FitStats> Fitted() const { return fit_ ? std::optional(fit_->Stats()) : std::nullopt; }

 private:
  std::unique_ptr<MoveSource> opened_;
  std::optional<TourTargetMoves> targets_;
  std::optional<CurveFitSource> fit_;
  MoveSource* source_ = nullptr;
};

// Counts down to the next look at the control.
class Watch {
 public:
  static constexpr bool kMayStop = true;
  explicit Watch(const JobControl& control) : control_(control), every_(std::max<std::size_t>(control.every, 1)) {}
  bool Stop(const MotionSample& sample) { return Due() && Asked({sample.time, sample.move, sample.sourceLine}); }
  bool Stop(const MoveTiming& timing) {
    return Due() && Asked({timing.start + timing.duration, timing.move, timing.sourceLine});
  }
  bool stopped() const { return stopped_; }

 private:
  bool Due() {
    if (--left_ != 0) return false;
    left_ = every_;
    return true;
  }
  bool Asked(const JobPlace& place);

  const JobControl& control_;
  std::size_t every_;
  std::size_t left_ = every_;
  bool stopped_ = false;
};

// Samples only, so that a sink that takes plans gets none outside Report mode; a sink that takes no
// samples gets nothing.
template <class Sink>
struct SamplesOnly {
  Sink& sink;
  void operator()(const MotionSample& sample) {
    if constexpr (std::is_invocable_v<Sink&, const MotionSample&>) sink(sample);
  }
};

// Timings to a sink that takes them; the time is planned all the same for one that does not.
template <class Sink>
struct TimingsOnly {
  Sink& sink;
  void operator()(const MoveTiming& timing) {
    if constexpr (std::is_invocable_v<Sink&, const MoveTiming&>) sink(timing);
  }
};

template <class Sink>
void Start(Sink& sink, double plannedTime) {
  if constexpr (std::is_invocable_v<Sink&, const JobStart&>) sink(JobStart{plannedTime});
}

// Steps the queued or streamed run, handing `sink` what the mode asks for.
template <class Sink, class StopWatch>
TourOutcome Step(MotionPlanner& planner, const Job& job, MoveSource* source, TourOutcome queued, Sink& sink,
                 StopWatch& watch) {
  if (source == nullptr) {
    SampleTour(planner, queued, sink, watch);
    return queued;
  }
  return StreamTour(planner, job.request, *source, job.window, sink, watch);
}

template <class Sink, class StopWatch>
void RunChecked(MotionPlanner& planner, const Job& job, Sink& sink, StopWatch& watch, JobOutcome& outcome) {
  RunMoves moves(job, planner.TakesCurves());
  MoveSource* source = moves.Source();
  if (job.mode == JobMode::TimeOnly) {
    Start(sink, 0.0);
    outcome.tour = TimeTour(planner, job.request, *source, job.window, TimingsOnly<Sink>{sink}, watch);
    outcome.fitted = moves.Fitted();
    return;
  }
  TourOutcome queued;
  if (source == nullptr) {
    planner.Reset(AxisPosition{});
    queued = QueueCheckedTour(planner, job.request);
    if (!queued.ok()) {
      outcome.tour = queued;
      if (queued.check.subject == TourCheck::Subject::Target) {
        outcome.check = {JobCheck::Subject::Target, queued.check, PlannerCheck::Ok};
        outcome.tour.error = DescribeJobCheck(job, outcome.check);
      }
      return;
    }
  }
  Start(sink, queued.totalTime);
  constexpr bool kTakesPlans = std::is_invocable_v<Sink&, const MovePlan&>;
  if constexpr (kTakesPlans && std::is_invocable_v<Sink&, const MotionSample&>) {
    if (job.mode == JobMode::Report) {
      outcome.tour = Step(planner, job, source, queued, sink, watch);
      outcome.fitted = moves.Fitted();
      return;
    }
  }
  SamplesOnly<Sink> samples{sink};
  outcome.tour = Step(planner, job, source, queued, samples, watch);
  outcome.fitted = moves.Fitted();
}

}  // namespace job_detail

template <class Sink>
JobOutcome Run(MotionPlanner& planner, const Job& job, Sink&& sink, const JobControl& control) {
  JobOutcome outcome;
  outcome.check = CheckJob(job, planner.TakesCurves());
  if (!outcome.check.ok()) {
    planner.Reset(AxisPosition{});
    outcome.tour.check = outcome.check.tour;
    outcome.tour.error = DescribeJobCheck(job, outcome.check);
    return outcome;
  }
  if (!control.watches()) {
    NeverStop never;
    job_detail::RunChecked(planner, job, sink, never, outcome);
  } else {
    job_detail::Watch watch(control);
    job_detail::RunChecked(planner, job, sink, watch, outcome);
    outcome.cancelled = watch.stopped();
  }
  return outcome;
}

template <class Sink>
JobOutcome Run(const Job& job, Sink&& sink, const JobControl& control) {
  if (const JobCheck check = CheckJobSettings(job); !check.ok()) {
    JobOutcome outcome;
    outcome.check = check;
    outcome.tour.check = check.tour;
    outcome.tour.error = DescribeJobCheck(job, check);
    return outcome;
  }
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(job.planner);
  return Run(*planner, job, sink, control);
}

}  // namespace korvath
