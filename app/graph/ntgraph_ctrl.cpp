/*
 * Forwards the graph operations to the attached PlotView through a QPointer, which turns null when
 * the view is destroyed, so a view deleted early is handled like one never attached. Calls dropped
 * meanwhile are not replayed to a view attached later.
 */
#include "app/graph/ntgraph_ctrl.h"

namespace korvath {

void CNtgraphctrl1::ResetPlot() {
  if (view_) view_->ResetPlot();
}

void CNtgraphctrl1::SetAxisRanges(double xMin, double xMax, double yMin, double yMax) {
  if (view_) view_->SetAxisRanges(xMin, xMax, yMin, yMax);
}

void CNtgraphctrl1::AppendCurve() {
  if (view_) view_->AppendCurve();
}

void CNtgraphctrl1::AddPoint(double x, double y, std::int16_t curve) {
  if (view_) view_->AddPoint(x, y, curve);
}

// Passed on whole instead of through the base class's loop, so the view schedules its commit once
// per sample.
void CNtgraphctrl1::AddPoints(double x, const double* ys, std::int16_t count) {
  if (view_) view_->AddPoints(x, ys, count);
}

void CNtgraphctrl1::ActiveCurve(std::int16_t curve) {
  if (view_) view_->ActiveCurve(curve);
}

void CNtgraphctrl1::CurveColour(CurveColourValue colour) {
  if (view_) view_->CurveColour(colour);
}

void CNtgraphctrl1::SetHorizontalCaption(QString caption) {
  if (view_) view_->SetHorizontalCaption(caption);
}

void CNtgraphctrl1::SetVerticalCaption(QString caption) {
  if (view_) view_->SetVerticalCaption(caption);
}

}  // namespace korvath
