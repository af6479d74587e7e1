#pragma once

// What a person wants to see after a run: the counts, where the tour ended, and the peaks of the
// four named axes and of the path speed.

#include <array>
#include <string>

#include <korvath/tour/tour.h>

namespace korvath {

inline constexpr std::size_t kSummaryAxes = 4;  // X, Y, Z, A

struct TourSummary {
  AxisPosition lastPosition;  // the origin until a sample arrives
  std::array<double, kSummaryAxes> peakVelocity{};  // largest |velocity| per axis
  std::array<double, kSummaryAxes> peakAccel{};     // largest |acceleration| per axis
  double peakPathSpeed = 0.0;                       // largest |path speed|
};

void AddSample(TourSummary& summary, const MotionSample& sample);

// A few labelled lines ending in a newline. A streamed run reports the time it stepped, since its
// total was never planned in one piece.
std::string FormatSummary(const TourSummary& summary, const TourOutcome& outcome, bool streamed = false);

}  // namespace korvath
