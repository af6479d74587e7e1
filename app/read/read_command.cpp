#include "app/read/read_command.h"

#include <cmath>

namespace korvath {
namespace {

TourRequest RequestFor(const ReadInputs& inputs) {
  TourRequest request;
  request.limits = {inputs.feedrate, inputs.accel, inputs.jerk, inputs.cv};
  request.targets = ClosedTourTargets(inputs.waypoints);
  request.targetNoun = "Waypoint";
  return request;
}

void SetUpGraph(GraphControl& graph, const ReadInputs& inputs, double totalTime) {
  graph.ResetPlot();
  graph.SetVerticalCaption("vel");
  graph.SetHorizontalCaption("Time");
  switch (inputs.plotMode) {
    case kVelocityView:
      graph.SetAxisRanges(0.0, totalTime, kVelocityFloor, kHeadroom * inputs.feedrate);
      break;
    case kAccelView:
      graph.SetAxisRanges(0.0, totalTime, -kHeadroom * inputs.accel, kHeadroom * inputs.accel);
      break;
    default:
      graph.SetAxisRanges(kPositionMin, kPositionMax, kPositionMin, kPositionMax);
      break;
  }
  for (int k = 1; k < kCurveCount; ++k) graph.AppendCurve();
  for (int k = 0; k < kCurveCount; ++k) {
    graph.ActiveCurve(static_cast<std::int16_t>(k));
    graph.CurveColour(kCurveColours[k]);
  }
}

// Curve order: X, Y, path, Z, A.
void PlotSample(GraphControl& graph, int plotMode, const TourSample& s) {
  if (plotMode == kVelocityView) {
    const double values[kCurveCount] = {std::fabs(s.velocity[0]), std::fabs(s.velocity[1]),
                                        std::fabs(s.pathSpeed), std::fabs(s.velocity[2]),
                                        std::fabs(s.velocity[3])};
    for (int k = 0; k < kCurveCount; ++k) graph.AddPoint(s.time, values[k], static_cast<std::int16_t>(k));
  } else if (plotMode == kAccelView) {
    const double values[kCurveCount] = {s.accel[0], s.accel[1], s.pathAccel, s.accel[2], s.accel[3]};
    for (int k = 0; k < kCurveCount; ++k) graph.AddPoint(s.time, values[k], static_cast<std::int16_t>(k));
  } else if (plotMode == kPositionView) {
    graph.AddPoint(s.position[0], s.position[1], 0);
  }
}

}  // namespace

ReadOutcome RunReadCommand(TrajectoryPlanner& planner, const ReadInputs& inputs, GraphControl& graph) {
  ReadOutcome outcome;
  outcome.tour = QueueTour(planner, RequestFor(inputs));
  if (!outcome.tour.ok()) return outcome;

  SetUpGraph(graph, inputs, outcome.tour.totalTime);
  outcome.plotted = true;
  SampleTour(planner, outcome.tour, [&](const TourSample& sample) {
    outcome.peakPathSpeed = std::fmax(outcome.peakPathSpeed, std::fabs(sample.pathSpeed));
    PlotSample(graph, inputs.plotMode, sample);
  });
  return outcome;
}

QStringList CurveNamesFor(int plotMode) {
  if (plotMode == kVelocityView || plotMode == kAccelView) return {"X", "Y", "path", "Z", "A"};
  return {"X-Y path"};
}

}  // namespace korvath
