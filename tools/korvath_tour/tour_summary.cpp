/*
 * Reduces a stream of motion samples to the last position and running peaks, then renders them as
 * text beside the run's counts. Each sample is folded into a summary the caller holds, so nothing
 * is stored per sample and a new run needs a fresh summary. Formatting only reads that summary and
 * can come at any point.
 */
#include "tools/korvath_tour/tour_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <korvath/motion/message_number.h>

namespace korvath {
namespace {

constexpr const char* kAxisNames[kSummaryAxes] = {"X", "Y", "Z", "A"};

std::string PerAxis(const std::array<double, kSummaryAxes>& values) {
  std::string text;
  for (std::size_t axis = 0; axis < kSummaryAxes; ++axis)
    text += std::string(axis == 0 ? "" : "  ") + kAxisNames[axis] + " " + MessageNumber(values[axis]);
  return text;
}

std::string Position(const AxisPosition& position) {
  std::string text;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) text += (axis == 0 ? "" : ", ") + MessageNumber(position[axis]);
  return text;
}

}  // namespace

void AddSample(TourSummary& summary, const MotionSample& sample) {
  summary.lastPosition = sample.position;
  // Only the first kSummaryAxes axes get peaks, while the position is kept whole. Magnitudes are
  // compared, so a peak of 3 followed by a velocity of -5 becomes 5.
  for (std::size_t axis = 0; axis < kSummaryAxes; ++axis) {
    summary.peakVelocity[axis] = std::max(summary.peakVelocity[axis], std::abs(sample.velocity[axis]));
    summary.peakAccel[axis] = std::max(summary.peakAccel[axis], std::abs(sample.accel[axis]));
  }
  summary.peakPathSpeed = std::max(summary.peakPathSpeed, std::abs(sample.pathSpeed));
}

std::string FormatSummary(const TourSummary& summary, const TourOutcome& outcome, bool streamed) {
  return "moves queued:        " + std::to_string(outcome.movesQueued) + "\n" +
         (streamed ? "stepped time:        " : "planned time:        ") + MessageNumber(outcome.totalTime) + " s\n" +
         "samples:             " + std::to_string(outcome.samples) + "\n" +
         "last position:       " + Position(summary.lastPosition) + "\n" +
         "peak |velocity|:     " + PerAxis(summary.peakVelocity) + "\n" +
         "peak |acceleration|: " + PerAxis(summary.peakAccel) + "\n" +
         "peak path speed:     " + MessageNumber(summary.peakPathSpeed) + "\n";
}

}  // namespace korvath
