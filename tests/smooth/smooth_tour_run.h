#pragma once

// A run of moves streamed through a planner by the tour, everything it handed over kept, and the
// motion report over it: what the smooth planner's tests judge.

#include <korvath/analysis/motion_report.h>
#include <korvath/tour/tour.h>

#include <cstddef>
#include <deque>
#include <vector>

namespace korvath {

struct TourRun {
  TourOutcome outcome;
  // A deque: a long run grows in blocks, where a vector copies and faults in its whole storage at
  // every doubling, which took a third of the longest runs' time under the sanitizers.
  std::deque<MotionSample> samples;
  std::vector<MovePlan> plans;
  MotionReport report;
};

struct CollectRun {
  MotionAnalysis& analysis;
  TourRun& run;
  void operator()(const MovePlan& plan) {
    analysis(plan);
    run.plans.push_back(plan);
  }
  void operator()(const MotionSample& sample) {
    analysis(sample);
    run.samples.push_back(sample);
  }
};

// Streams the moves through the planner; a window of 0 queues them all first.
inline TourRun Stream(MotionPlanner& planner, const MotionLimits& limits, const std::vector<ProgramMove>& moves,
                      std::size_t window) {
  TourRun run;
  MotionAnalysis analysis;
  TourRequest request;
  request.limits = limits;
  MoveList list(moves);
  run.outcome = StreamTour(planner, request, list, window, CollectRun{analysis, run});
  run.report = analysis.Finish();
  return run;
}

}  // namespace korvath
