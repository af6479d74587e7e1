#pragma once

// A graph stand-in that records what the Read command sends: every set-up call in order, and the
// points per curve as a graph with the same curve rules would hold them.

#include <QPointF>
#include <QString>
#include <vector>

#include "app/graph/graph_control.h"

namespace korvath::testing {

struct GraphCall {
  QString op;
  std::vector<double> args;
  QString text;
  bool operator==(const GraphCall&) const = default;
};

class RecordingGraph : public GraphControl {
 public:
  std::vector<GraphCall> calls;              // everything but AddPoint
  std::size_t callsBeforeFirstPoint = 0;     // calls.size() when the first point came
  std::size_t callsAfterFirstPoint = 0;      // set-up calls that came after a point
  std::vector<std::vector<QPointF>> curves;  // points of each existing curve
  std::vector<CurveColourValue> colours;
  std::size_t strayPoints = 0;  // points sent to a curve that does not exist
  std::size_t pointCount = 0;

  void ResetPlot() override {
    Record({"ResetPlot", {}, {}});
    curves.assign(1, {});
    colours.assign(1, 0);
  }
  void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) override {
    Record({"SetAxisRanges", {xMin, xMax, yMin, yMax}, {}});
  }
  void AppendCurve() override {
    Record({"AppendCurve", {}, {}});
    curves.emplace_back();
    colours.push_back(0);
  }
  void AddPoint(double x, double y, std::int16_t curve) override {
    if (pointCount++ == 0) callsBeforeFirstPoint = calls.size();
    if (curve < 0 || static_cast<std::size_t>(curve) >= curves.size()) {
      ++strayPoints;
      return;
    }
    curves[static_cast<std::size_t>(curve)].emplace_back(x, y);
  }
  void ActiveCurve(std::int16_t curve) override {
    Record({"ActiveCurve", {static_cast<double>(curve)}, {}});
    active_ = curve;
  }
  void CurveColour(CurveColourValue colour) override {
    Record({"CurveColour", {static_cast<double>(colour)}, {}});
    if (active_ >= 0 && static_cast<std::size_t>(active_) < colours.size())
      colours[static_cast<std::size_t>(active_)] = colour;
  }
  void SetHorizontalCaption(QString caption) override { Record({"SetHorizontalCaption", {}, caption}); }
  void SetVerticalCaption(QString caption) override { Record({"SetVerticalCaption", {}, caption}); }

 private:
  void Record(GraphCall call) {
    if (pointCount > 0) ++callsAfterFirstPoint;
    calls.push_back(std::move(call));
  }
  int active_ = 0;
};

}  // namespace korvath::testing
