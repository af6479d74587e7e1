#include "app/graph/plot_decimation.h"

#include <algorithm>
#include <cmath>

namespace korvath {
namespace {

using Iter = std::vector<QPointF>::const_iterator;

QList<QPointF> AllOf(const std::vector<QPointF>& points) { return QList<QPointF>(points.begin(), points.end()); }

// Adds the column [first, last) as first, min, max, last in their order, without repeats.
void KeepColumnExtremes(Iter first, Iter last, QList<QPointF>& out) {
  Iter low = first, high = first;
  for (Iter p = first; p != last; ++p) {
    if (p->y() < low->y()) low = p;
    if (p->y() > high->y()) high = p;
  }
  Iter picks[4] = {first, std::min(low, high), std::max(low, high), last - 1};
  Iter previous = last;
  for (Iter pick : picks) {
    if (pick != previous) out.append(*pick);
    previous = pick;
  }
}

QList<QPointF> DecimateSorted(const std::vector<QPointF>& points, const PlotWindow& window) {
  const double left = window.values.left(), width = window.values.width();
  auto byX = [](const QPointF& p, double x) { return p.x() < x; };
  // One point either side of the window keeps the line running to the edges.
  Iter begin = std::lower_bound(points.begin(), points.end(), left, byX);
  Iter end = std::lower_bound(begin, points.end(), window.values.right(), byX);
  if (begin != points.begin()) --begin;
  if (end != points.end()) ++end;

  QList<QPointF> out;
  out.reserve(window.columns * 4 + 4);
  auto columnOf = [&](const QPointF& p) {
    return static_cast<long long>(std::floor((p.x() - left) / width * window.columns));
  };
  for (Iter columnStart = begin; columnStart != end;) {
    const long long column = columnOf(*columnStart);
    Iter columnEnd = columnStart + 1;
    while (columnEnd != end && columnOf(*columnEnd) == column) ++columnEnd;
    KeepColumnExtremes(columnStart, columnEnd, out);
    columnStart = columnEnd;
  }
  return out;
}

QList<QPointF> DecimateByPixel(const std::vector<QPointF>& points, const PlotWindow& window) {
  const double cellWidth = window.values.width() / window.columns;
  const double cellHeight = window.values.height() / window.rows;
  auto cellOf = [&](const QPointF& p) {
    return std::pair{std::floor((p.x() - window.values.left()) / cellWidth),
                     std::floor((p.y() - window.values.top()) / cellHeight)};
  };
  QList<QPointF> out;
  out.append(points.front());
  auto lastCell = cellOf(points.front());
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const auto cell = cellOf(points[i]);
    if (cell == lastCell) continue;
    out.append(points[i]);
    lastCell = cell;
  }
  if (points.size() > 1) out.append(points.back());
  return out;
}

}  // namespace

bool IsSortedByX(const std::vector<QPointF>& points) {
  return std::is_sorted(points.begin(), points.end(),
                        [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

QList<QPointF> DecimateForDisplay(const std::vector<QPointF>& points, bool sortedByX, const PlotWindow& window) {
  const bool usableWindow = window.columns > 0 && window.rows > 0 && window.values.width() > 0.0 &&
                            window.values.height() > 0.0 && std::isfinite(window.values.width()) &&
                            std::isfinite(window.values.height());
  const auto keptWhole = static_cast<std::size_t>(kPointsPerColumnKeptWhole) * static_cast<std::size_t>(window.columns);
  if (!usableWindow || points.size() <= keptWhole) return AllOf(points);
  return sortedByX ? DecimateSorted(points, window) : DecimateByPixel(points, window);
}

namespace {

QList<QPointF> ThinnedList(const std::vector<QPointF>& points, bool sortedByX, std::size_t budget) {
  double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
  for (const QPointF& p : points) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  // A flat or single-x curve still gets a window the decimation accepts.
  const double width = right > left ? right - left : 1.0, height = bottom > top ? bottom - top : 1.0;
  // The last point's column lies just past the window: one more column than asked for.
  int columns = static_cast<int>(std::min<std::size_t>(budget / 8, 1 << 28));
  if (!sortedByX) {
    // A path keeps at most one point per cell it enters, and it enters about as many as its steps
    // across and up add up to in cells: start at the grid where that fits the budget rather than
    // halving down to it, a pass over every point each.
    double steps = 0.0;  // in widths and heights of the window
    for (std::size_t i = 1; i < points.size(); ++i)
      steps += std::fabs(points[i].x() - points[i - 1].x()) / width + std::fabs(points[i].y() - points[i - 1].y()) / height;
    const double fitting = static_cast<double>(budget / 2) / std::max(steps, 1.0);
    columns = std::clamp(static_cast<int>(fitting), 1, columns);
  }
  QList<QPointF> kept;
  for (;;) {
    const int rows = sortedByX ? 1 : columns;
    const PlotWindow window{QRectF(left, top, width, height), columns, rows};
    kept = sortedByX ? DecimateSorted(points, window) : DecimateByPixel(points, window);
    if (static_cast<std::size_t>(kept.size()) <= budget / 2 || columns < 2) break;
    columns /= 2;
  }
  return kept;
}

}  // namespace

void ThinStored(std::vector<QPointF>& points, bool sortedByX, std::size_t budget) {
  if (points.size() < 2 || budget < 16) return;
  const QList<QPointF> kept = ThinnedList(points, sortedByX, budget);
  points.assign(kept.begin(), kept.end());
}

std::vector<QPointF> ThinnedCopy(const std::vector<QPointF>& points, bool sortedByX, std::size_t budget) {
  if (points.size() <= budget || budget < 16) return points;
  const QList<QPointF> kept = ThinnedList(points, sortedByX, budget);
  return std::vector<QPointF>(kept.begin(), kept.end());
}

}  // namespace korvath
