#include <unistd.h>

#include <iostream>

#include "tools/korvath_tour/tour_command.h"

int main(int argc, char** argv) {
  // The CSV can run to millions of rows; the C streams' synchronisation would slow every write.
  std::ios::sync_with_stdio(false);
  return korvath::RunTourCommand(argc, argv, std::cout, std::cerr, {isatty(STDERR_FILENO) == 1});
}
