/*
 * Decides whether a job may run and opens the moves it runs on. CheckJobSettings stops at the
 * first broken rule, CheckJob adds a list's targets unless QueuesWhole leaves them to the
 * planner's Add, and RunMoves then picks the source by the same two rules. Checks and source must
 * be given the same plannerTakesCurves, or a list could be streamed without its targets having
 * been checked here.
 */
#include <korvath/tour/job.h>

namespace korvath {

namespace {

class Borrowed final : public MoveSource {
 public:
  explicit Borrowed(MoveSource& moves) : moves_(moves) {}
  bool Next(ProgramMove& move) override { return moves_.Next(move); }
  std::string Error() const override { return moves_.Error(); }

 private:
  MoveSource& moves_;
};

}  // namespace

// The opener holds only a reference, so `moves` must outlive the opener, its copies and the
// streams it returns.
MoveOpener OnceFrom(MoveSource& moves) {
  return [&moves](bool) { return std::make_unique<Borrowed>(moves); };
}

bool FitsCurves(const Job& job, bool plannerTakesCurves) {
  return job.fitCurves && job.source != JobSource::Tour && job.request.blending && plannerTakesCurves;
}

JobCheck CheckJobSettings(const Job& job) {
  JobCheck check;
  if (check.tour = CheckTourLimits(job.request.limits); !check.tour.ok()) {
    check.subject = JobCheck::Subject::Limits;
  } else if (check.planner = CheckPlanner(job.planner); check.planner != PlannerCheck::Ok) {
    check.subject = JobCheck::Subject::Planner;
  } else if (job.source == JobSource::Moves && !job.openMoves) {
    // RunMoves calls openMoves without a test of its own, and calling an empty std::function
    // throws.
    check.subject = JobCheck::Subject::NoMoves;
  }
  return check;
}

// With window 0 in Sample mode, a Targets list is queued whole on a blend planner, but streams on
// one that takes curves if fitting and blending are on.
bool QueuesWhole(const Job& job, bool plannerTakesCurves) {
  return job.source != JobSource::Moves && job.window == 0 && job.mode != JobMode::TimeOnly &&
         !FitsCurves(job, plannerTakesCurves);
}

JobCheck CheckJob(const Job& job) { return CheckJob(job, TakesCurves(job.planner)); }

JobCheck CheckJob(const Job& job, bool plannerTakesCurves) {
  JobCheck check = CheckJobSettings(job);
  if (!check.ok() || job.source == JobSource::Moves || QueuesWhole(job, plannerTakesCurves)) return check;
  // The limits held, so only a target can break a rule here.
  if (check.tour = CheckTourInputs(job.request); !check.tour.ok()) check.subject = JobCheck::Subject::Target;
  return check;
}

std::string DescribeJobCheck(const Job& job, const JobCheck& check) {
  switch (check.subject) {
    case JobCheck::Subject::None:
      return {};
    case JobCheck::Subject::Limits:
    case JobCheck::Subject::Target:
      return DescribeTourCheck(check.tour, job.targetNoun);
    case JobCheck::Subject::Planner:
      return DescribePlannerCheck(job.planner, check.planner);
    case JobCheck::Subject::NoMoves:
      return "The job names a program but nothing to read its moves from.";
  }
  return {};
}

namespace job_detail {

RunMoves::RunMoves(const Job& job, bool plannerTakesCurves) {
  if (job.source == JobSource::Moves) {
    opened_ = job.openMoves(plannerTakesCurves);
    source_ = opened_.get();
  } else if (!QueuesWhole(job, plannerTakesCurves)) {
    source_ = &targets_.emplace(job.request);
  }
  if (source_ != nullptr && FitsCurves(job, plannerTakesCurves)) {
    FitSettings settings;
    settings.tolerance = job.planner.smooth.tolerance;
    // The fitter reads from the source chosen above and then takes its place. source_ can point
    // into this object's own members, so the object must stay put while it is read.
    source_ = &fit_.emplace(*source_, settings);
  }
}

// A set cancel flag wins, and progress is then not called. Relaxed order is enough because the
// flag guards no other data.
bool Watch::Asked(const JobPlace& place) {
  if (control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed))
    stopped_ = true;
  else if (control_.progress && !control_.progress(place))
    stopped_ = true;
  return stopped_;
}

}  // namespace job_detail
}  // namespace korvath
