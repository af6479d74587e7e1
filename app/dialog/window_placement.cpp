#include "app/dialog/window_placement.h"

#include <algorithm>
#include <array>

namespace korvath {
namespace {

inline constexpr int kGap = 8;  // pixels between the two windows

enum class Side { Right, Left, Below, Above };
constexpr std::array<Side, 4> kSides = {Side::Right, Side::Left, Side::Below, Side::Above};

// The part of `available` on `side` of `rect`, `gap` away from it; empty when there is none.
QRect RoomBeside(const QRect& rect, Side side, int gap, const QRect& available) {
  QRect room = available;
  switch (side) {
    case Side::Right:
      room.setLeft(rect.right() + 1 + gap);
      break;
    case Side::Left:
      room.setRight(rect.left() - 1 - gap);
      break;
    case Side::Below:
      room.setTop(rect.bottom() + 1 + gap);
      break;
    case Side::Above:
      room.setBottom(rect.top() - 1 - gap);
      break;
  }
  return room.isValid() ? room : QRect();
}

// The window as large as the room lets it be, up to `size`, against the edge it shares with
// `rect` and lined up with `rect` along it as far as the room allows.
QRect PlaceIn(const QRect& room, Side side, const QRect& rect, QSize size) {
  const QSize fitted = size.boundedTo(room.size());
  const int x = (side == Side::Left)    ? room.right() + 1 - fitted.width()
                : (side == Side::Right) ? room.left()
                                        : std::clamp(rect.left(), room.left(), room.right() + 1 - fitted.width());
  const int y = (side == Side::Above)   ? room.bottom() + 1 - fitted.height()
                : (side == Side::Below) ? room.top()
                                        : std::clamp(rect.top(), room.top(), room.bottom() + 1 - fitted.height());
  return QRect(QPoint(x, y), fitted);
}

int Area(QSize size) { return size.width() * size.height(); }

// Of the sides of `rect` with room for at least `minimum`, the one where the window is largest.
bool LargestBeside(const QRect& rect, int gap, QSize size, QSize minimum, const QRect& available, QRect& placed) {
  bool found = false;
  for (Side side : kSides) {
    const QRect room = RoomBeside(rect, side, gap, available);
    if (room.width() < minimum.width() || room.height() < minimum.height()) continue;
    const QRect candidate = PlaceIn(room, side, rect, size);
    if (!found || Area(candidate.size()) > Area(placed.size())) placed = candidate;
    found = true;
  }
  return found;
}

}  // namespace

QRect PlaceBeside(const QRect& anchor, const QRect& keepClear, QSize size, QSize minimum, const QRect& available) {
  minimum = minimum.boundedTo(size);
  for (Side side : kSides) {
    const QRect room = RoomBeside(anchor, side, kGap, available);
    if (room.width() >= size.width() && room.height() >= size.height()) return PlaceIn(room, side, anchor, size);
  }
  QRect placed;
  if (LargestBeside(anchor, kGap, size, minimum, available, placed)) return placed;
  if (LargestBeside(keepClear, kGap, size, minimum, available, placed)) return placed;
  // A dialog that fills the screen: the smallest window, in the corner where it hides least of what
  // must stay in view (the right-hand one when two hide as little).
  const QSize smallest = minimum.boundedTo(available.size());
  QRect best;
  int hidden = 0;
  for (const QPoint& corner : {available.topRight(), available.bottomRight(), available.topLeft(), available.bottomLeft()}) {
    QRect candidate(QPoint(), smallest);
    if (corner.x() == available.right()) candidate.moveRight(corner.x());
    else candidate.moveLeft(corner.x());
    if (corner.y() == available.bottom()) candidate.moveBottom(corner.y());
    else candidate.moveTop(corner.y());
    const int area = Area(candidate.intersected(keepClear).size());
    if (best.isNull() || area < hidden) {
      best = candidate;
      hidden = area;
    }
  }
  return best;
}

}  // namespace korvath
