#pragma once

// A graph that passes every operation on to another and, once that one was reset, calls a hook:
// the dialog dresses its plot for the Read that has just begun, while the run is still drawing.

#include <functional>
#include <utility>

#include "app/graph/graph_control.h"

namespace korvath {

class GraphResetHook : public GraphControl {
 public:
  GraphResetHook(GraphControl& graph, std::function<void()> afterReset)
      : graph_(graph), afterReset_(std::move(afterReset)) {}

  void ResetPlot() override {
    graph_.ResetPlot();
    if (afterReset_) afterReset_();
  }
  void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) override {
    graph_.SetAxisRanges(xMin, xMax, yMin, yMax);
  }
  void AppendCurve() override { graph_.AppendCurve(); }
  void AddPoint(double x, double y, std::int16_t curve) override { graph_.AddPoint(x, y, curve); }
  void AddPoints(double x, const double* ys, std::int16_t count) override { graph_.AddPoints(x, ys, count); }
  void ActiveCurve(std::int16_t curve) override { graph_.ActiveCurve(curve); }
  void CurveColour(CurveColourValue colour) override { graph_.CurveColour(colour); }
  void SetHorizontalCaption(QString caption) override { graph_.SetHorizontalCaption(std::move(caption)); }
  void SetVerticalCaption(QString caption) override { graph_.SetVerticalCaption(std::move(caption)); }

 private:
  GraphControl& graph_;
  std::function<void()> afterReset_;
};

}  // namespace korvath
