#include <algorithm>

#include <korvath/smooth/internal/sections.h>

namespace korvath::smooth {

std::size_t Section::PieceAt(double s) const {
  // Positions are asked for in order while stepping: the cursor moves on from where it was.
  if (cursor >= pieces.size() || s < pieces[cursor].start) cursor = 0;
  while (cursor + 1 < pieces.size() && s > pieces[cursor + 1].start) ++cursor;
  return cursor;
}

void Section::PositionAt(double s, AxisPosition& position) const {
  if (curve) {
    if (s >= length)
      position = line.to;
    else
      curve->PositionAt(curveStart + s, position);
    return;
  }
  if (!turn) {
    PositionOn(line, s, position);
    return;
  }
  const RunPiece& piece = pieces[PieceAt(s)];
  const double on = std::min(s - piece.start, piece.Length());
  if (piece.turn)
    PositionOn(piece.corner, on, position);
  else
    PositionOn(piece.line, on, position);
}

}  // namespace korvath::smooth
