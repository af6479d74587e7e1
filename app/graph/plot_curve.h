#pragma once

// One curve of the plot: every point it was given (kept whole for export) and how it is drawn.

#include <QPointF>
#include <vector>

#include "app/graph/graph_control.h"

class QLineSeries;

namespace korvath {

inline constexpr CurveColourValue kDefaultCurveColour = 0x00000000;  // black

struct PlotCurve {
  std::vector<QPointF> points;
  CurveColourValue colour = kDefaultCurveColour;
  bool sortedByX = true;      // decides how the curve is thinned for display
  bool pending = false;       // has points the series does not show yet
  QLineSeries* series = nullptr;  // owned by the chart
};

}  // namespace korvath
