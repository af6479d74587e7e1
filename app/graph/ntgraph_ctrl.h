#pragma once

// The dialog's graph: the graph operations drawn by a PlotView once one is attached. While none
// is, every call does nothing.

#include <QPointer>

#include "app/graph/graph_control.h"
#include "app/graph/plot_view.h"

namespace korvath {

class CNtgraphctrl1 : public GraphControl {
 public:
  void Attach(PlotView* view) { view_ = view; }
  PlotView* View() const { return view_; }

  void ResetPlot() override;
  void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) override;
  void AppendCurve() override;
  void AddPoint(double x, double y, std::int16_t curve) override;
  void AddPoints(double x, const double* ys, std::int16_t count) override;
  void ActiveCurve(std::int16_t curve) override;
  void CurveColour(CurveColourValue colour) override;
  void SetHorizontalCaption(QString caption) override;
  void SetVerticalCaption(QString caption) override;

 private:
  QPointer<PlotView> view_;
};

}  // namespace korvath
