#pragma once

// Progress of a long run on standard error, for a person at a terminal: nothing for the first
// second, then one line rewritten in place a few times a second, cleared at the end.

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace korvath {

struct ProgressSettings {
  bool show = false;          // standard error is a terminal
  double delaySeconds = 1.0;  // a run shorter than this shows nothing
};

class ProgressMeter {
 public:
  ProgressMeter(std::ostream& err, ProgressSettings settings);
  ~ProgressMeter() { Finish(); }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Cheap enough for every sample: the clock is read only every few hundred calls.
  void Update(std::size_t line, std::size_t lines, std::size_t moves, double motionTime) {
    if (!settings_.show || ++calls_ % kCallsPerClockRead != 0) return;
    Show(line, lines, moves, motionTime);
  }
  // Clears the progress line, if one was shown.
  void Finish();

 private:
  static constexpr std::size_t kCallsPerClockRead = 256;

  void Show(std::size_t line, std::size_t lines, std::size_t moves, double motionTime);

  std::ostream& err_;
  ProgressSettings settings_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  std::size_t calls_ = 0;
  bool shown_ = false;
};

// "line 1200 of 30000 (4%), 1180 moves, 12.3 s of motion"; without a program, the moves and time.
std::string ProgressText(std::size_t line, std::size_t lines, std::size_t moves, double motionTime);

}  // namespace korvath
