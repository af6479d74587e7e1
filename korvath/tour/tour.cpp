#include <korvath/tour/tour.h>

#include <cmath>
#include <cstdio>

namespace korvath {
namespace {

std::string AxisName(std::size_t axis) {
  static constexpr const char* kNames[] = {"X", "Y", "Z", "A"};
  return axis < 4 ? kNames[axis] : "axis " + std::to_string(axis + 1);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string CheckPositiveLimit(const char* name, double value) {
  if (std::isfinite(value) && value > 0.0) return {};
  return std::string(name) + " must be a finite number greater than 0 (it is " + Number(value) + ").";
}

}  // namespace

std::vector<AxisPosition> ClosedTourTargets(const std::array<TourWaypoint, 3>& waypoints) {
  std::vector<AxisPosition> targets;
  for (const TourWaypoint& w : waypoints) {
    AxisPosition target;
    for (std::size_t axis = 0; axis < w.size(); ++axis) target[axis] = w[axis];
    targets.push_back(target);
  }
  targets.push_back(AxisPosition{});
  return targets;
}

std::string ValidateTourInputs(const TourRequest& request) {
  const TourLimits& limits = request.limits;
  for (const auto& error : {CheckPositiveLimit("Accel", limits.accel), CheckPositiveLimit("Jerk", limits.jerk),
                            CheckPositiveLimit("Feedrate", limits.feedrate)})
    if (!error.empty()) return error;
  if (!(std::isfinite(limits.cv) && limits.cv >= 0.0))
    return "CV must be a finite number, 0 or more (it is " + Number(limits.cv) + ").";
  AxisPosition from;  // every tour starts at the origin
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    const AxisPosition& target = request.targets[t];
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      if (!std::isfinite(target[axis]))
        return request.targetNoun + " " + std::to_string(t + 1) + ": " + AxisName(axis) +
               " must be a finite number (it is " + Number(target[axis]) + ").";
    if (!std::isfinite(AxisDistance(from, target)))
      return request.targetNoun + " " + std::to_string(t + 1) +
             " is too far from the position before it: the distance overflows.";
    from = target;
  }
  return {};
}

bool StartTour(TrajectoryPlanner& planner, const TourRequest& request, TourOutcome& outcome) {
  outcome.error = ValidateTourInputs(request);
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return false;
  }
  planner.Reset(AxisPosition{}, request.limits.jerk);
  planner.cycleTime = kTourCycleTime;
  planner.blendLength = request.limits.cv;
  planner.blendingEnabled = request.blending;
  return true;
}

TourOutcome QueueTour(TrajectoryPlanner& planner, const TourRequest& request) {
  TourOutcome outcome;
  if (!StartTour(planner, request, outcome)) return outcome;
  for (const AxisPosition& target : request.targets)
    planner.AddMove(target, request.limits.feedrate, request.limits.accel);
  outcome.movesQueued = planner.moves.size();
  outcome.totalTime = planner.GetTotalTime();

  const double cycles = std::ceil(outcome.totalTime / kTourCycleTime);
  if (!std::isfinite(outcome.totalTime)) {
    outcome.error = "The planned tour time is not finite (" + Number(outcome.totalTime) +
                    " s): the limits are too extreme for these moves.";
  } else if (cycles > static_cast<double>(request.maxSamples)) {
    outcome.error = "The tour needs " + Number(cycles) + " samples (" + Number(outcome.totalTime) +
                    " s of motion), more than the limit of " + std::to_string(request.maxSamples) + ".";
  }
  if (!outcome.ok()) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return outcome;
  }
  // The stepped time agrees with the planned time to within a cycle; one more covers rounding.
  outcome.sampleLimit = static_cast<std::size_t>(cycles) + 2;
  return outcome;
}

std::string SteppingOverrunMessage(const TourOutcome& outcome) {
  return "Stepping did not end within " + std::to_string(outcome.sampleLimit) + " samples of a tour planned for " +
         Number(outcome.totalTime) + " s.";
}

}  // namespace korvath
