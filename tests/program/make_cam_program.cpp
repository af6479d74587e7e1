// Writes a CAM-style part program of the given number of lines to standard output, for measuring
// the reader and korvath-tour on long programs (scripts/gcode-memory): a 3-axis finishing raster,
// or with --five-axis a five-axis contour finish.

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "support/cam_program.h"

int main(int argc, char** argv) {
  const bool fiveAxis = argc == 3 && std::strcmp(argv[1], "--five-axis") == 0;
  const long lines = argc == 2 || fiveAxis ? std::strtol(argv[argc - 1], nullptr, 10) : 0;
  if (lines < 8) {
    std::cerr << "usage: korvath_cam_program [--five-axis] LINES (8 or more)\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  if (fiveAxis)
    korvath::testing::WriteFiveAxisCamProgram(std::cout, static_cast<std::size_t>(lines));
  else
    korvath::testing::WriteCamProgram(std::cout, static_cast<std::size_t>(lines));
}
