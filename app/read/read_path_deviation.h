#pragma once

// How far a Read's samples stray from the path as programmed: a program's lines and true arcs, or
// the straight sides of the square from the origin.

#include <cstddef>
#include <vector>

#include <korvath/program/path_deviation.h>

#include "app/read/read_command.h"

namespace korvath {

class ReadPathDeviation {
 public:
  // `inputs` (its program) must outlive the meter.
  explicit ReadPathDeviation(const ReadInputs& inputs);

  void operator()(const MotionSample& sample);
  double Largest() const { return deviation_.Samples() > 0 ? deviation_.Largest().distance : 0.0; }

 private:
  const std::vector<ProgramMotion>* motions_;
  std::vector<ProgramMotion> tourMotions_;  // the square's, or a moves file's
  std::size_t next_ = 0;
  PathDeviation deviation_;
};

// Straight motions through `targets` from the origin.
std::vector<ProgramMotion> StraightMotions(const std::vector<AxisPosition>& targets);

}  // namespace korvath
