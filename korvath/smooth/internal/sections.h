#pragma once

// The records the stages hand on, data flowing one way: intake appends moves and the sections of
// path they run on; path/ shapes a section (with the caps limits/ works out for it); the
// look-ahead (schedule/) alone writes its speeds; the stepper (run/) alone marks it running and
// drops it when it has run. Each group of fields below names the one stage that writes it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>
#include <korvath/smooth/internal/path/curves.h>
#include <korvath/smooth/internal/path/pieces.h>
#include <korvath/smooth/internal/schedule/speed_change.h>

namespace korvath::smooth {

inline constexpr std::uint64_t kNoSection = UINT64_MAX;

// A piece of a section of pairs, from `start` on the section.
struct RunPiece {
  bool turn = true;
  TurnPiece corner;
  LinePiece line;
  double start = 0.0;

  double Length() const { return turn ? corner.length : line.length; }
  const AxisPosition& End() const { return turn ? corner.to : line.to; }
};

// A stretch of path with constant limits, and its speeds: the largest it may start with
// (backward pass) and those it starts and ends with (forward pass).
struct Section {
  // The path (path/).
  bool turn = false;  // clothoid pairs, else a line or a stretch of a curve
  // A stretch of `curve` from `curveStart` on, `length` long; `line` then holds its end points.
  std::shared_ptr<const Curve> curve;
  double curveStart = 0.0;
  // Of a quintic join: how far it cut back either side, and how close it passes the point
  // where the programmed pieces meet.
  double joinReach = 0.0, joinDeviation = 0.0;
  LinePiece line;
  // Pairs of equal limits, with the short lines left between them: one section, so that the
  // speed may change over all of them at once.
  std::vector<RunPiece> pieces;
  mutable std::size_t cursor = 0;  // the piece the last position was on (PieceAt alone)
  double length = 0.0;
  // What a collinear move needs to continue the line.
  Vector3 direction;  // unit, of X, Y, Z (of the further axes when X, Y, Z stand)
  AxisValues rate{};  // change of every axis per unit of s
  double programmed = 0.0;  // the line's length between its corner points

  // The limits (path/, as limits/ works them out from the piece and the moves either side).
  double cap = 0.0, accel = 0.0, jerk = 0.0;
  double startCap = 0.0;  // at the junction before it; 0 where a chain starts from rest
  double feedrate = 0.0, moveAccel = 0.0, moveJerk = 0.0;  // the moves' own
  double mergeLimit = 0.0;  // longer than this, it takes no more moves (a line) or pairs

  // Where the motion rests (intake).
  bool stopAfter = false;      // comes to rest at its end: an exact stop, a dwell, a join it cannot blend
  std::size_t holdCycles = 0;  // of dwells after its end
  std::size_t dwells = 0;
  std::size_t holdLine = 0;

  // The speeds (schedule/, the look-ahead alone). A section not walked yet starts at no known
  // speed, so that the backward pass never takes it as settled.
  double maxStart = std::numeric_limits<double>::quiet_NaN();
  double v0 = 0.0, v1 = 0.0;
  mutable SectionProfile profile;
  mutable bool profiled = false;

  // Running (run/): its speeds never change again.
  bool fixed = false;

  std::size_t PieceAt(double s) const;  // the piece on which s lies
  void PositionAt(double s, AxisPosition& position) const;
  const AxisPosition& End() const { return turn ? pieces.back().End() : line.to; }
  bool IsLine() const { return !turn && !curve; }
};

// A queued move, and where on the sections it starts and ends. Intake makes it; its places move
// with the sections only through the queue's remap.
struct Move {
  MoveRequest request;
  std::uint64_t serial = 0;
  std::uint64_t startSection = 0, endSection = 0, lineSection = 0;
  double startS = 0.0, endS = 0.0;
  double length = 0.0, auxLength = 0.0;
  Vector3 direction;
  Vector3 endDirection;  // where it reaches its target
  bool turnOut = false;  // ends in a clothoid pair, in endSection
  bool joinOut = false;  // ends in a quintic join, in endSection
};

// Stepping asks for a position every cycle: these stay where the stepper can inline them.
inline std::size_t Section::PieceAt(double s) const {
  // Positions are asked for in order while stepping: the cursor moves on from where it was.
  if (cursor >= pieces.size() || s < pieces[cursor].start) cursor = 0;
  while (cursor + 1 < pieces.size() && s > pieces[cursor + 1].start) ++cursor;
  return cursor;
}

inline void Section::PositionAt(double s, AxisPosition& position) const {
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

// Lexicographic place on the sections: (section serial, s).
inline bool Before(std::uint64_t sectionA, double sA, std::uint64_t sectionB, double sB) {
  return sectionA < sectionB || (sectionA == sectionB && sA < sB);
}

}  // namespace korvath::smooth
