#pragma once

// A series of millions of points cannot be drawn interactively, and a pixel column cannot show
// more than its lowest and highest point anyway: keep what the screen can show.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <cstddef>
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

// A curve keeps at most this many points however long the run: 32 MB a curve, and every sample of
// a run of up to 35 minutes kept whole for export, as before runs had no bound.
inline constexpr std::size_t kStoredPointsPerCurve = std::size_t{1} << 21;

// Thins a stored curve to at most half of `budget` points, each stretch of x keeping its first,
// lowest, highest and last point (a path: one point per cell of a grid as fine as the budget
// allows), so the line drawn at any zoom out to the whole run looks the same.
void ThinStored(std::vector<QPointF>& points, bool sortedByX, std::size_t budget = kStoredPointsPerCurve);

// A ghost is only drawn, never read out or saved: this many points a curve show it as the run's
// curve was shown, out to a zoom of about 20 times on a plot of a few hundred pixels, in 1 MB.
inline constexpr std::size_t kGhostPointsPerCurve = std::size_t{1} << 16;

// `points` whole when they fit in `budget`, else thinned as ThinStored does, in storage of their size.
std::vector<QPointF> ThinnedCopy(const std::vector<QPointF>& points, bool sortedByX, std::size_t budget);

}  // namespace korvath
