#pragma once

// korvath-tour --path-deviation: follows a run's samples along the programmed path, which it reads
// again on its own as the samples need it, and says where they strayed furthest from it.

#include <memory>
#include <string>
#include <vector>

#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/program/path_deviation.h>
#include "tools/korvath_tour/tour_command.h"

namespace korvath {

class PathDeviationMeter {
 public:
  // The path of the command's program, or of its targets from the origin.
  explicit PathDeviationMeter(const TourCommand& command);

  void operator()(const MotionSample& sample);

  // "largest path deviation: 0.00312 mm at t 1.234 s, line 17\n" ("move 4" without a program).
  std::string Summary() const;

 private:
  bool NextMotion(ProgramMotion& motion);

  std::unique_ptr<GcodeReader> reader_;      // for a program
  const std::vector<AxisPosition>* targets_;  // otherwise
  std::size_t nextTarget_ = 0;
  AxisPosition last_;
  PathDeviation deviation_;
};

}  // namespace korvath
