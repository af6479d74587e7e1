/*
 * Rewrites one terminal line in place, limited by two waits: the delay from the start, then a
 * refresh interval between lines. Update in the header thins out the calls before Show reads the
 * clock.
 */
#include "tools/korvath_tour/progress_meter.h"

#include <cstdio>

namespace korvath {
namespace {

constexpr double kRefreshSeconds = 0.2;
// Back to the line's start, then erase to its end, so a shorter text leaves no rest of a longer
// one.
constexpr char kClearLine[] = "\r\033[K";

double SecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

ProgressMeter::ProgressMeter(std::ostream& err, ProgressSettings settings)
    : err_(err), settings_(settings), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

void ProgressMeter::Show(std::size_t line, std::size_t lines, std::size_t moves, double motionTime) {
  const auto now = std::chrono::steady_clock::now();
  if (SecondsBetween(start_, now) < settings_.delaySeconds) return;
  // The first line does not wait for the interval, since nothing has been shown yet.
  if (shown_ && SecondsBetween(lastShown_, now) < kRefreshSeconds) return;
  err_ << kClearLine << "korvath-tour: " << ProgressText(line, lines, moves, motionTime) << std::flush;
  lastShown_ = now;
  shown_ = true;
}

void ProgressMeter::Finish() {
  if (!shown_) return;
  err_ << kClearLine << std::flush;
  // Makes a second call do nothing, as when the destructor follows an explicit Finish.
  shown_ = false;
}

std::string ProgressText(std::size_t line, std::size_t lines, std::size_t moves, double motionTime) {
  char text[160];
  if (lines == 0) {
    std::snprintf(text, sizeof text, "%zu moves, %.1f s of motion", moves, motionTime);
    return text;
  }
  const double share = lines == 0 ? 0.0 : 100.0 * static_cast<double>(line) / static_cast<double>(lines);
  std::snprintf(text, sizeof text, "line %zu of %zu (%.0f%%), %zu moves, %.1f s of motion", line, lines, share, moves,
                motionTime);
  return text;
}

}  // namespace korvath
