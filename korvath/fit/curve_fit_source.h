#pragma once

// Between a program and a planner that runs curves: runs of short lines that trace a smooth shape
// become one cubic B-spline each (see spline_fit.h), so that the planner turns one curve instead of
// every chord's corner. Everything else passes through as it came.
//
// A run is a sequence of lines, each at most FitSettings::longestLine long, with the same feedrate
// (a rapid comes at the rapid feedrate, so it ends a run too) and the same path tolerance, whose
// further axes (A and on) stand still: a run that turns them is left unfitted, since a curve
// carries the further axes evenly with its length and the program's own pairing of tool
// orientation and point would be lost. A move that stops (exact stop, dwell) ends the run it
// closes; a move of no length (a program stop, a dwell), an arc and a longer line end it and pass
// through. A real corner ends it too. The rule: the turn θ between two pieces of lengths a and b
// is a corner when θ exceeds FitSettings::cornerAngle, or when the pieces lie further off any
// curve through their points than the fit's share of the tolerance: chords of a curve turning θ
// over (a + b) / 2 lie about max(a, b)²·θ / (4·(a + b)) off it (ℓ·θ / 8 for equal pieces). Within
// the share, a curve through the points also stays within it of the chords, as it must where a
// run's ends pin it to a programmed point; a coarser tessellation goes to the planner as lines.
//
// Runs of one or two moves pass through as lines; a run that will not fit is halved until its
// parts do or are that short. A run longer than FitSettings::maxRun moves is cut there, and the
// next curve starts with the first one's end, tangent and second derivative, so that memory stays
// bounded and the planner sees no corner at the cut.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <korvath/fit/spline_fit.h>
#include <korvath/motion/move_source.h>

namespace korvath {

struct FitStats {
  std::size_t moves = 0;   // read from the program
  std::size_t fitted = 0;  // of them, replaced by curves
  std::size_t curves = 0;  // that replaced them
};

// "314 moves into 1 curve".
std::string DescribeFitStats(const FitStats& stats);

class CurveFitSource final : public MoveSource {
 public:
  // `moves` must outlive the source; `start` is where its first move starts from.
  explicit CurveFitSource(MoveSource& moves, const FitSettings& settings = {}, const AxisPosition& start = {});

  bool Next(ProgramMove& move) override;
  std::string Error() const override { return moves_.Error(); }

  const FitStats& Stats() const { return stats_; }

 private:
  bool Fittable(const ProgramMove& move, const AxisPosition& from) const;
  bool Continues(const ProgramMove& move, const Vector3& piece) const;
  void Take(const ProgramMove& move);
  // Fits the collected run, or passes it through; `cut` keeps its end to continue from.
  void Flush(bool cut);
  // Fits moves [first, last) of the run, halving where it will not fit; the curve or the lines go
  // out. Returns whether the last part became a curve.
  bool FitOrPass(std::size_t first, std::size_t last, const FitStart* start, double allowed);

  MoveSource& moves_;
  FitSettings settings_;
  AxisPosition position_;  // where the last move read ends
  bool exhausted_ = false;
  FitStats stats_;
  std::deque<ProgramMove> out_;  // ready to hand out, in order

  // The run being collected: its moves, and its start followed by their targets.
  std::vector<ProgramMove> run_;
  std::vector<Vector3> points_;
  // What the next move must match to join it, kept over a cut.
  Vector3 lastPiece_;
  double feedrate_ = 0.0;
  std::optional<double> tolerance_;
  std::optional<FitStart> continuation_;  // set after a cut whose curve held
  FitStart lastEnd_;                      // of the last curve made
};

}  // namespace korvath
