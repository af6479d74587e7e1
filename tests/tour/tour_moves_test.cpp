// Moves pulled from a source: each at its own feedrate under the limit, exact stops, dwells held in
// the samples, source lines on every sample, and a window that keeps the source's reading lazy.

#include <korvath/planner/blend_planner.h>
#include <korvath/tour/tour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/distance.h"

namespace korvath {
namespace {

using korvath::testing::Distance;

AxisPosition At(double x, double y = 0, double z = 0, double a = 0) { return {{x, y, z, a, 0, 0, 0, 0, 0}}; }

ProgramMove Move(AxisPosition target, double feedrate, std::size_t line = 0) {
  ProgramMove move;
  move.target = target;
  move.feedrate = feedrate;
  move.sourceLine = line;
  return move;
}

struct Streamed {
  TourOutcome outcome;
  std::vector<MotionSample> samples;
};

Streamed Stream(const std::vector<ProgramMove>& moves, std::size_t window = 4, MotionLimits limits = {},
                bool blending = true) {
  TourRequest request;
  request.limits = limits;
  request.blending = blending;
  MoveList list(moves);
  BlendPlanner planner;
  Streamed run;
  run.outcome = StreamTour(planner, request, list, window, [&](const MotionSample& s) { run.samples.push_back(s); });
  return run;
}

// Slowest path speed while the position is within `radius` of `point`.
double SlowestNear(const std::vector<MotionSample>& samples, const AxisPosition& point, double radius) {
  double slowest = 1e300;
  for (const MotionSample& s : samples)
    if (Distance(s.position, point) < radius) slowest = std::min(slowest, std::abs(s.pathSpeed));
  return slowest;
}

// Every sample one cycle after the one before: no gap and no repeat, dwells included.
void ExpectEvenCycles(const std::vector<MotionSample>& samples, const char* name) {
  for (std::size_t i = 1; i < samples.size(); ++i)
    ASSERT_NEAR(samples[i].time - samples[i - 1].time, kCycleTime, 1e-9) << name << " at sample " << i;
}

TEST(TourMoves, TargetsAsMovesRunExactlyLikeTheTargets) {
  TourRequest request;
  request.targets = ClosedTourTargets({{{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}}});
  std::vector<ProgramMove> moves;
  for (const AxisPosition& t : request.targets) moves.push_back(Move(t, request.limits.feedrate));
  // Asking for more than the limit is the same as asking for the limit.
  moves[2].feedrate = 1e6;

  BlendPlanner planner;
  std::vector<MotionSample> fromTargets;
  const TourOutcome a = StreamTour(planner, request, 3, [&](const MotionSample& s) { fromTargets.push_back(s); });
  const Streamed fromMoves = Stream(moves, 3);
  ASSERT_TRUE(a.ok() && fromMoves.outcome.ok()) << a.error << fromMoves.outcome.error;
  ASSERT_EQ(fromMoves.samples.size(), fromTargets.size());
  for (std::size_t i = 0; i < fromTargets.size(); ++i) {
    ASSERT_EQ(fromMoves.samples[i].time, fromTargets[i].time);
    ASSERT_EQ(fromMoves.samples[i].position, fromTargets[i].position);
    ASSERT_EQ(fromMoves.samples[i].pathSpeed, fromTargets[i].pathSpeed);
  }
  EXPECT_EQ(fromMoves.outcome.totalTime, a.totalTime);
  EXPECT_EQ(fromMoves.outcome.movesQueued, a.movesQueued);
}

TEST(TourMoves, EachMoveKeepsToItsOwnFeedrate) {
  // Long straight moves on a line, so that each reaches its cruise: 150, then 40, then 120 units/s.
  const std::vector<ProgramMove> moves = {Move(At(300), 150, 1), Move(At(400), 40, 2), Move(At(700), 120, 3)};
  const Streamed run = Stream(moves);
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error;
  double peak[4] = {};
  for (const MotionSample& s : run.samples) {
    ASSERT_GE(s.sourceLine, 1u);
    ASSERT_LE(s.sourceLine, 3u);
    peak[s.sourceLine] = std::max(peak[s.sourceLine], std::abs(s.pathSpeed));
  }
  // Within a thousandth: the profile's cruise is the feedrate to rounding.
  EXPECT_NEAR(peak[1], 150, 0.15);
  EXPECT_NEAR(peak[3], 120, 0.12);
  // The slow move is entered no faster than its own feedrate, and holds it.
  EXPECT_LE(peak[2], 40.0 + 0.04);
  const MotionSample& middle =
      *std::find_if(run.samples.begin(), run.samples.end(), [](const MotionSample& s) { return s.position[0] >= 350; });
  EXPECT_NEAR(middle.pathSpeed, 40, 0.04);
  // The last sample lies within a cycle of the end's crawl from the target.
  EXPECT_LT(Distance(run.samples.back().position, At(700)), 1e-3);
}

TEST(TourMoves, ExactStopRunsTheCornerAfterItToAStop) {
  struct StopCase {
    const char* name;
    std::vector<ProgramMove> moves;
    bool blending;
    bool stops;  // at the corner (100, 0)
  };
  std::vector<ProgramMove> blended = {Move(At(100), 200), Move(At(100, 100), 200)};
  std::vector<ProgramMove> stopped = blended;
  stopped[0].endCorner = CornerMode::ExactStop;
  // A stop asked for by a move of no length at the corner (a program's pause) stops it too.
  std::vector<ProgramMove> pause = {blended[0], Move(At(100), 200), blended[1]};
  pause[1].endCorner = CornerMode::ExactStop;
  // The stop belongs to the corner after its move only.
  std::vector<ProgramMove> later = {blended[0], blended[1], Move(At(0, 100), 200)};
  later[1].endCorner = CornerMode::ExactStop;
  const StopCase cases[] = {
      {"blended", blended, true, false},          {"exact stop", stopped, true, true},
      {"pause at the corner", pause, true, true}, {"stop at the next corner", later, true, false},
      {"blending off", blended, false, true},
  };
  for (const StopCase& c : cases) {
    const Streamed run = Stream(c.moves, 4, {}, c.blending);
    ASSERT_TRUE(run.outcome.ok()) << c.name << ": " << run.outcome.error;
    ExpectEvenCycles(run.samples, c.name);
    // A stopped corner is passed at a crawl: at most one cycle of the ramp's acceleration.
    const double slowest = SlowestNear(run.samples, At(100), 0.5);
    if (c.stops)
      EXPECT_LT(slowest, 1.0) << c.name;
    else
      EXPECT_GT(slowest, 10.0) << c.name;
  }
}

TEST(TourMoves, DwellHoldsThePositionForItsTimeInTheSamples) {
  std::vector<ProgramMove> moves = {Move(At(50), 200, 1), Move(At(50), 200, 2), Move(At(50, 50), 200, 3)};
  moves[1].dwell = 0.25;  // a dwell at the corner, as a program's G4 gives it
  const Streamed run = Stream(moves);
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error;
  ExpectEvenCycles(run.samples, "dwell");

  const auto first =
      std::find_if(run.samples.begin(), run.samples.end(), [](const MotionSample& s) { return s.sourceLine == 2; });
  ASSERT_NE(first, run.samples.end());
  const auto after = std::find_if(first, run.samples.end(), [](const MotionSample& s) { return s.sourceLine != 2; });
  EXPECT_EQ(after - first, 250);  // 0.25 s of 0.001 s cycles
  for (auto s = first; s != after; ++s) {
    EXPECT_EQ(s->position, At(50));
    EXPECT_EQ(s->pathSpeed, 0.0);
    EXPECT_EQ(s->velocity, AxisValues{});
    EXPECT_TRUE(s->dwell);
  }
  // Only the held samples are flagged.
  EXPECT_FALSE((first - 1)->dwell);
  EXPECT_EQ(std::count_if(run.samples.begin(), run.samples.end(), [](const MotionSample& s) { return s.dwell; }),
            250);
  // Arriving and leaving are stops: the move before ends at rest, the one after starts from rest.
  EXPECT_LT(std::abs((first - 1)->pathSpeed), 1.0);
  ASSERT_NE(after, run.samples.end());
  EXPECT_EQ(after->sourceLine, 3u);
  EXPECT_LT(std::abs(after->pathSpeed), 1.0);
  EXPECT_LT(Distance(run.samples.back().position, At(50, 50)), 1e-3);
  // The moves keep their count across the drained queue: the one after the dwell is the second.
  EXPECT_EQ((first - 1)->move, 0u);
  EXPECT_EQ(after->move, 1u);
  EXPECT_EQ(run.outcome.movesQueued, 2u);
  EXPECT_DOUBLE_EQ(run.outcome.totalTime, run.samples.back().time + kCycleTime);
}

TEST(TourMoves, DwellsAtTheStartAndTheEnd) {
  std::vector<ProgramMove> moves = {Move(At(0), 200, 1), Move(At(10), 200, 2), Move(At(10), 200, 3)};
  moves[0].dwell = 0.01;
  moves[2].dwell = 0.02;
  const Streamed run = Stream(moves, 0);
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error;
  ExpectEvenCycles(run.samples, "dwells");
  ASSERT_GT(run.samples.size(), 30u);
  EXPECT_DOUBLE_EQ(run.samples.front().time, kCycleTime);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(run.samples[i].position, At(0));
    EXPECT_TRUE(run.samples[i].dwell);
  }
  EXPECT_FALSE(run.samples[10].dwell);
  for (std::size_t i = run.samples.size() - 20; i < run.samples.size(); ++i) {
    EXPECT_EQ(run.samples[i].position, At(10));
    EXPECT_EQ(run.samples[i].sourceLine, 3u);
    EXPECT_TRUE(run.samples[i].dwell);
  }
  EXPECT_EQ(run.outcome.samples, run.samples.size());
}

// Moves made on demand, counting how far the reading ran ahead of the stepping.
class CountingMoves final : public MoveSource {
 public:
  explicit CountingMoves(std::size_t count) : count_(count) {}
  bool Next(ProgramMove& move) override {
    if (given_ == count_) return false;
    ++given_;
    move = Move(At(static_cast<double>(given_ % 2) * 5.0, static_cast<double>(given_)), 200, given_);
    return true;
  }
  std::size_t given_ = 0;

 private:
  std::size_t count_;
};

TEST(TourMoves, WindowReadsTheSourceOnlyAsFarAsItQueues) {
  constexpr std::size_t kWindow = 5;
  CountingMoves source(400);
  TourRequest request;
  BlendPlanner planner;
  std::size_t mostAhead = 0;
  std::size_t lastLine = 0;
  bool linesInOrder = true;
  const TourOutcome outcome = StreamTour(planner, request, source, kWindow, [&](const MotionSample& s) {
    mostAhead = std::max(mostAhead, source.given_ - s.sourceLine);
    linesInOrder = linesInOrder && s.sourceLine >= lastLine && s.sourceLine == s.move + 1;
    lastLine = s.sourceLine;
  });
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(source.given_, 400u);
  EXPECT_EQ(lastLine, 400u);
  EXPECT_TRUE(linesInOrder);
  EXPECT_EQ(mostAhead, kWindow);  // the running move and the window behind it
}

class FailingMoves final : public MoveSource {
 public:
  bool Next(ProgramMove& move) override {
    if (given_ == 2) return false;
    ++given_;
    move = Move(At(10.0 * static_cast<double>(given_)), 200, given_);
    return true;
  }
  std::string Error() const override { return "part.ngc:3:1: G81 canned cycles are not supported"; }

 private:
  std::size_t given_ = 0;
};

TEST(TourMoves, RejectedMoveOrFailedSourceEndsTheTourWithItsReason) {
  std::vector<ProgramMove> moves = {Move(At(10), 200, 7), Move(At(20), 0, 8)};
  const Streamed bad = Stream(moves);
  EXPECT_EQ(bad.outcome.error, "Move 2 (line 8): the feedrate must be a finite number greater than 0 (it is 0).");
  moves[1] = Move(At(20), 200, 8);
  moves[1].dwell = -1;
  EXPECT_EQ(Stream(moves).outcome.error,
            "Move 2 (line 8): the dwell must be a finite number of seconds, 0 or more (it is -1).");
  moves[1] = Move(At(20, std::nan("")), 200);
  EXPECT_EQ(Stream(moves).outcome.error, "Move 2: Y must be a finite number (it is nan).");

  FailingMoves failing;
  BlendPlanner planner;
  std::size_t samples = 0;
  const TourOutcome outcome = StreamTour(planner, TourRequest{}, failing, 4, [&](const MotionSample&) { ++samples; });
  EXPECT_EQ(outcome.error, "part.ngc:3:1: G81 canned cycles are not supported");
  EXPECT_EQ(samples, 0u);  // the source failed while the first queue was filled
  EXPECT_EQ(planner.Queued(), 0u);
  EXPECT_FALSE(planner.Step());
}

TEST(TourMoves, SampleBoundCoversDwells) {
  std::vector<ProgramMove> moves = {Move(At(0), 200, 1)};
  moves[0].dwell = 10;
  TourRequest request;
  request.maxSamples = 500;
  MoveList list(moves);
  BlendPlanner planner;
  std::size_t samples = 0;
  const TourOutcome outcome = StreamTour(planner, request, list, 4, [&](const MotionSample&) { ++samples; });
  EXPECT_EQ(outcome.error.rfind("The tour needs more than 500 samples", 0), 0u) << outcome.error;
  EXPECT_EQ(samples, 500u);
}

}  // namespace
}  // namespace korvath
