#pragma once

// What the dialog's plot shows after a Read beyond what the Read command sends: the legend's
// names, the plane's axes as captions and equal scales for the path, dashed lines at the limits,
// and the jerk view widened to its peaks.

#include "app/graph/plot_view.h"
#include "app/read/read_command.h"

namespace korvath {

// The limits a view can be held against, with the legend's name for them; none for positions.
struct ViewLimits {
  std::vector<double> values;
  QString name;
};
ViewLimits LimitsOf(ReadView view, const ReadInputs& inputs);

void DressPlot(PlotView& plot, const ReadInputs& inputs);

// The programmed path under the planned one in the position view, or none: set as soon as a Read
// resets the plot, so that a run never draws over the path of the program before.
void DrawProgrammedPath(PlotView& plot, const ReadInputs& inputs);

}  // namespace korvath
