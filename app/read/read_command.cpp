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

// The extra views name their quantity; the three keep their captions.
const char* VerticalCaptionOf(ReadView view) {
  switch (view) {
    case ReadView::kJerk: return "jerk";
    case ReadView::kPositionOverTime: return "position";
    default: return "vel";
  }
}

void SetUpGraph(GraphControl& graph, const ReadInputs& inputs, double totalTime) {
  const ReadView view = ViewOf(inputs);
  graph.ResetPlot();
  graph.SetVerticalCaption(VerticalCaptionOf(view));
  graph.SetHorizontalCaption("Time");
  switch (view) {
    case ReadView::kVelocity:
      graph.SetAxisRanges(0.0, totalTime, kVelocityFloor, kHeadroom * inputs.feedrate);
      break;
    case ReadView::kAccel:
      graph.SetAxisRanges(0.0, totalTime, -kHeadroom * inputs.accel, kHeadroom * inputs.accel);
      break;
    case ReadView::kJerk:
      graph.SetAxisRanges(0.0, totalTime, -kHeadroom * inputs.jerk, kHeadroom * inputs.jerk);
      break;
    case ReadView::kPositionOverTime:
      graph.SetAxisRanges(0.0, totalTime, kPositionMin, kPositionMax);
      break;
    case ReadView::kPosition:
      graph.SetAxisRanges(kPositionMin, kPositionMax, kPositionMin, kPositionMax);
      break;
  }
  for (int k = 1; k < kCurveCount; ++k) graph.AppendCurve();
  for (int k = 0; k < kCurveCount; ++k) {
    graph.ActiveCurve(static_cast<std::int16_t>(k));
    graph.CurveColour(kCurveColours[k]);
  }
}

void PlotValues(GraphControl& graph, double t, const double (&values)[kCurveCount]) {
  for (int k = 0; k < kCurveCount; ++k) graph.AddPoint(t, values[k], static_cast<std::int16_t>(k));
}

// Curve order: X, Y, path, Z, A. Over time the path has no position of its own: its curve stays empty.
void PlotSample(GraphControl& graph, const ReadInputs& inputs, const TourSample& s) {
  switch (ViewOf(inputs)) {
    case ReadView::kVelocity:
      return PlotValues(graph, s.time, {std::fabs(s.velocity[0]), std::fabs(s.velocity[1]), std::fabs(s.pathSpeed),
                                        std::fabs(s.velocity[2]), std::fabs(s.velocity[3])});
    case ReadView::kAccel:
      return PlotValues(graph, s.time, {s.accel[0], s.accel[1], s.pathAccel, s.accel[2], s.accel[3]});
    case ReadView::kJerk:
      return;
    case ReadView::kPositionOverTime:
      for (int k : {0, 1, 3, 4})
        graph.AddPoint(s.time, s.position[static_cast<std::size_t>(k < 2 ? k : k - 1)], static_cast<std::int16_t>(k));
      return;
    case ReadView::kPosition:
      // Only a selected Position button draws the path; with none selected the plot stays empty.
      if (inputs.plotMode == kPositionView) graph.AddPoint(s.position[0], s.position[1], 0);
      return;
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
    PlotSample(graph, inputs, sample);
  });
  return outcome;
}

ReadView ViewOf(const ReadInputs& inputs) {
  switch (inputs.extraView) {
    case ExtraView::kJerk: return ReadView::kJerk;
    case ExtraView::kPositionOverTime: return ReadView::kPositionOverTime;
    case ExtraView::kNone: break;
  }
  if (inputs.plotMode == kVelocityView) return ReadView::kVelocity;
  if (inputs.plotMode == kAccelView) return ReadView::kAccel;
  return ReadView::kPosition;
}

QStringList CurveNamesFor(ReadView view) {
  if (view == ReadView::kPosition) return {"X-Y path"};
  return {"X", "Y", "path", "Z", "A"};
}

}  // namespace korvath
