// The summary's peaks are of magnitudes, and the last position is the last sample's.

#include <gtest/gtest.h>

#include "tools/korvath_tour/tour_summary.h"

namespace korvath {
namespace {

TEST(TourSummary, PeaksAreLargestMagnitudes) {
  const AxisPosition first{{1, 2, 3, 4}}, second{{5, 6, 7, 8}};
  // The signs are mixed so that a signed maximum would fail: X velocity goes from -30 to 20 and
  // must give 30, and Y acceleration from -50 to 40 must give 50. The peaks also come from
  // different samples, Y velocity reaching its 40 only in the second.
  const AxisValues v1{-30, 10, 0, 2}, a1{5, -50, 1, 0};
  const AxisValues v2{20, -40, 0, -3}, a2{-8, 40, -2, 0};
  TourSummary summary;
  AddSample(summary, MotionSample{0.001, first, v1, a1, -90.0, 0.0});
  AddSample(summary, MotionSample{0.002, second, v2, a2, 60.0, 0.0});

  EXPECT_EQ(summary.lastPosition, second);
  EXPECT_EQ(summary.peakVelocity, (std::array<double, 4>{30, 40, 0, 3}));
  EXPECT_EQ(summary.peakAccel, (std::array<double, 4>{8, 50, 2, 0}));
  EXPECT_EQ(summary.peakPathSpeed, 90.0);
}

TEST(TourSummary, NamesEveryFigure) {
  TourOutcome outcome;
  outcome.movesQueued = 4;
  outcome.totalTime = 7.385;
  outcome.samples = 7385;
  // The summary is left at its defaults, so positions and peaks print as 0, while the counts and
  // the time come from the outcome. The expected lines include their padding, so a change in
  // column width fails here too.
  const std::string text = FormatSummary(TourSummary{}, outcome);
  for (const char* line : {"moves queued:        4\n", "planned time:        7.385 s\n", "samples:             7385\n",
                           "last position:       0, 0, 0, 0, 0, 0, 0, 0, 0\n",
                           "peak |velocity|:     X 0  Y 0  Z 0  A 0\n", "peak path speed:     0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
}

}  // namespace
}  // namespace korvath
