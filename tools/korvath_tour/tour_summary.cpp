#include "tools/korvath_tour/tour_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvath {
namespace {

constexpr const char* kAxisNames[kSummaryAxes] = {"X", "Y", "Z", "A"};

// Enough digits to read, few enough to scan; the CSV holds the exact values.
std::string Readable(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string PerAxis(const std::array<double, kSummaryAxes>& values) {
  std::string text;
  for (std::size_t axis = 0; axis < kSummaryAxes; ++axis)
    text += std::string(axis == 0 ? "" : "  ") + kAxisNames[axis] + " " + Readable(values[axis]);
  return text;
}

std::string Position(const AxisPosition& position) {
  std::string text;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) text += (axis == 0 ? "" : ", ") + Readable(position[axis]);
  return text;
}

}  // namespace

void AddSample(TourSummary& summary, const MotionSample& sample) {
  summary.lastPosition = sample.position;
  for (std::size_t axis = 0; axis < kSummaryAxes; ++axis) {
    summary.peakVelocity[axis] = std::max(summary.peakVelocity[axis], std::abs(sample.velocity[axis]));
    summary.peakAccel[axis] = std::max(summary.peakAccel[axis], std::abs(sample.accel[axis]));
  }
  summary.peakPathSpeed = std::max(summary.peakPathSpeed, std::abs(sample.pathSpeed));
}

std::string FormatSummary(const TourSummary& summary, const TourOutcome& outcome, bool streamed) {
  return "moves queued:        " + std::to_string(outcome.movesQueued) + "\n" +
         (streamed ? "stepped time:        " : "planned time:        ") + Readable(outcome.totalTime) + " s\n" +
         "samples:             " + std::to_string(outcome.samples) + "\n" +
         "last position:       " + Position(summary.lastPosition) + "\n" +
         "peak |velocity|:     " + PerAxis(summary.peakVelocity) + "\n" +
         "peak |acceleration|: " + PerAxis(summary.peakAccel) + "\n" +
         "peak path speed:     " + Readable(summary.peakPathSpeed) + "\n";
}

}  // namespace korvath
