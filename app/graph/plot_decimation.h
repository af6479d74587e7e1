#pragma once

// A series of millions of points cannot be drawn interactively, and a pixel column cannot show
// more than its lowest and highest point anyway: keep what the screen can show.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace korvath {

// The visible plot: its value window and its size in pixels.
struct PlotWindow {
  QRectF values;  // x from left(), y from top(); width and height positive
  int columns = 1;
  int rows = 1;
};

// Below this many points per pixel column a series is drawn as it is.
inline constexpr int kPointsPerColumnKeptWhole = 4;

bool IsSortedByX(const std::vector<QPointF>& points);

// The points worth drawing in `window`. For a series sorted by x, each pixel column keeps its
// first, lowest, highest and last point in their order, which draws the same line; otherwise a
// point is kept when it lands in another pixel than the point kept before it.
QList<QPointF> DecimateForDisplay(const std::vector<QPointF>& points, bool sortedByX, const PlotWindow& window);

}  // namespace korvath
