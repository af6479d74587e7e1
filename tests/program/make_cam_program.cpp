// Writes a CAM-style part program of the given number of lines to standard output, for measuring
// the reader and korvath-tour on long programs (scripts/gcode-memory).

#include <cstdlib>
#include <iostream>

#include "support/cam_program.h"

int main(int argc, char** argv) {
  const long lines = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (lines < 5) {
    std::cerr << "usage: korvath_cam_program LINES (5 or more)\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  korvath::testing::WriteCamProgram(std::cout, static_cast<std::size_t>(lines));
}
