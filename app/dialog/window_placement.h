#pragma once

// Where a window opens beside another: in the room the screen leaves next to it, and never over
// the part that must stay in view, such as the plot whose read-out the report's rows move.

#include <QRect>
#include <QSize>

namespace korvath {

// The frame for a window of frame size `size` beside the frame `anchor`, inside `available`:
// right of it, else left, below or above, the first side it fits at full size, aligned with the
// anchor's top or left edge. Where none fits, the side with the most room, the window made smaller
// down to `minimum`; where no side has that much, beside `keepClear` instead, over the anchor; where
// not even that has room, the smallest window in the corner of the screen that covers least of
// `keepClear`.
QRect PlaceBeside(const QRect& anchor, const QRect& keepClear, QSize size, QSize minimum, const QRect& available);

}  // namespace korvath
