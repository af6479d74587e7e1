#pragma once

// Programs of lines, arcs and runs of short lines (the chords of smooth shapes, coarse ones and
// corners, with noise), decoded from fuzz bytes, for the fitting stage and for the smooth planner
// that runs what it makes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <korvath/fit/spline_fit.h>
#include <korvath/motion/defaults.h>
#include <korvath/motion/move_source.h>

namespace korvath::fuzzing {

// Moves of one fit input at most: a run of that many is fitted in one piece of work.
inline constexpr std::size_t kMaxFitMoves = 2000;

// Moves of one planner input at most, so that an input runs in well under a second.
inline constexpr std::size_t kMaxCurveMoves = 400;

struct FitCase {
  FitSettings settings;
  std::vector<ProgramMove> moves;  // from the origin
};

struct CurveCase {
  MotionLimits limits;
  double tolerance = 0.01;   // the smooth planner's, and the fit's for moves that carry none
  std::size_t window = 0;    // streamed this many moves ahead besides queued whole
  std::vector<ProgramMove> moves;  // from the origin, fitted before they reach the planner
};

FitCase DecodeFitCase(const std::uint8_t* data, std::size_t size);
CurveCase DecodeCurveCase(const std::uint8_t* data, std::size_t size);

// The moves one a line, with every value to the last digit, to rebuild a finding from.
std::string DescribeMoves(const std::vector<ProgramMove>& moves);
std::string DescribeFitSettings(const FitSettings& settings);

}  // namespace korvath::fuzzing
