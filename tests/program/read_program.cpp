// Reads a part program through GcodeReader as korvath-tour streams it, and prints its lines, its
// moves and the seconds the reading took: the reading's share of a korvath-tour run, measured on
// the same file (scripts/gcode-memory).

#include <chrono>
#include <cstdio>

#include <korvath/program/gcode/gcode_reader.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvath_read_program FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  korvath::GcodeReader reader(argv[1]);
  korvath::ProgramMove move;
  std::size_t moves = 0;
  while (reader.Next(move)) ++moves;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!reader.Error().empty()) {
    std::fprintf(stderr, "korvath_read_program: %s\n", reader.Error().c_str());
    return 2;
  }
  std::printf("%zu lines, %zu moves, read in %.3f s\n", reader.Stats().lines, moves, seconds.count());
  return 0;
}
