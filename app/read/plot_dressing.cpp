#include "app/read/plot_dressing.h"

#include "app/program/program_plane.h"

namespace korvath {
namespace {

inline constexpr double kPeakMargin = 0.05;  // share of the span left above the highest peak and below the lowest

}  // namespace

ViewLimits LimitsOf(ReadView view, const ReadInputs& inputs) {
  switch (view) {
    case ReadView::kVelocity: return {{inputs.feedrate}, "feedrate"};
    case ReadView::kAccel: return {{inputs.accel, -inputs.accel}, QString::fromUtf8("\u00B1accel")};
    case ReadView::kJerk: return {{inputs.jerk, -inputs.jerk}, QString::fromUtf8("\u00B1jerk")};
    default: return {};
  }
}

void DressPlot(PlotView& plot, const ReadInputs& inputs) {
  const ReadView view = ViewOf(inputs);
  const bool path = view == ReadView::kPosition;
  plot.SetCurveNames(path ? QStringList{PlaneName(inputs.plane) + " path"} : CurveNamesFor(view, FurtherAxesOf(inputs)));
  if (path) {
    plot.SetHorizontalCaption(AcrossAxisName(inputs.plane));
    plot.SetVerticalCaption(UpAxisName(inputs.plane));
  }
  plot.SetEqualScales(path);
  DrawProgrammedPath(plot, inputs);
  const ViewLimits limits = LimitsOf(view, inputs);
  plot.SetLimitLines(limits.values, limits.name);
  // The jerk view exists to show where the difference quotient jumps past the limit: its peaks
  // must be in the range, not cut at ±1.1 × Jerk.
  if (view == ReadView::kJerk) plot.WidenRangeToPeaks(kPeakMargin);
}

// The programmed path under the planned one shows what the blends cut.
void DrawProgrammedPath(PlotView& plot, const ReadInputs& inputs) {
  if (ViewOf(inputs) == ReadView::kPosition && inputs.program)
    plot.SetReferencePath(PathInPlane(inputs.program->programmedPath, inputs.plane), "programmed");
  else
    plot.SetReferencePath({}, {});
}

}  // namespace korvath
