// Pinned results: the stepped samples of a handful of tours, each reduced to a digest of every bit
// of every value, compared exactly. A change that moves any sample by one ulp fails here.
//
// A deliberate change of results updates the digests in the same commit and says why in its
// message; the failure message prints the new digest.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <korvath/fit/curve_fit_source.h>
#include <korvath/planner/blending/blend_moves.h>
#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/blend_planner.h>
#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/tour.h>

#include "support/tours.h"

namespace korvath {
namespace {

using korvath::testing::At;
using korvath::testing::Cascade;
using korvath::testing::Request;
using korvath::testing::Square;

// FNV-1a over the bytes of every double a sample carries: exact, and the same on every build that
// gives the same bits.
class SampleDigest {
 public:
  void Add(const MotionSample& s) {
    AddValue(s.time);
    for (double v : s.position.value) AddValue(v);
    for (double v : s.velocity) AddValue(v);
    for (double v : s.accel) AddValue(v);
    AddValue(s.pathSpeed);
    AddValue(s.pathAccel);
    AddWord(s.move);
    ++samples_;
  }
  std::uint64_t value() const { return hash_; }
  std::size_t samples() const { return samples_; }

 private:
  void AddValue(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    AddWord(bits);
  }
  void AddWord(std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      hash_ ^= (word >> (8 * byte)) & 0xFF;
      hash_ *= 0x100000001B3ULL;
    }
  }
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
  std::size_t samples_ = 0;
};

// Short moves of 0.0001 to 0.5 with small sideways steps, so that blends are capped by the moves.
std::vector<AxisPosition> MicroMoves() {
  std::vector<AxisPosition> targets;
  const double steps[] = {1e-4, 1e-3, 0.01, 0.5, 0.003};
  double x = 0.0;
  for (int k = 0; k < 60; ++k) {
    x += steps[k % 5];
    targets.push_back(At(x, (k % 3) * 0.002));
  }
  targets.push_back(At(0));
  return targets;
}

// Corners of many angles under a low acceleration and a high jerk limit: a star whose points turn
// by different amounts.
std::vector<AxisPosition> AccelBoundTour() {
  std::vector<AxisPosition> targets;
  for (int k = 1; k <= 12; ++k) {
    const double angle = k * 2.399963229728653;  // the golden angle, so no two turns are alike
    const double reach = k % 2 == 0 ? 30.0 : 70.0 + k;
    targets.push_back(At(reach * std::cos(angle), reach * std::sin(angle), k % 3));
  }
  targets.push_back(At(0));
  return targets;
}

struct PinnedTour {
  const char* name;
  TourRequest request;
  double blendLength;
  std::size_t window;  // 0: queued before it runs
  std::size_t samples;
  std::uint64_t digest;
};

std::vector<PinnedTour> PinnedTours() {
  return {
      {"default square",
       Request(Square()), 10, 0, 7385, 0x8805d0ab80d58e5eULL},
      {"square without blending",
       Request(Square(), {}, false), 10, 0, 6851, 0x9daef1b054df6072ULL},
      {"synchronised: A takes 0.89 of a side",
       Request({At(100, 0, 0, 70), At(100, 100, 0, 70), At(0)}), 10, 0, 5690, 0xac96629b8d75833eULL},
      {"auxiliary-dominated, B too",
       Request({At(10, 0, 0, 300, 40), At(10, 10, 0, 0, 0), At(0, 0, 0, 90)}), 10, 0, 6310, 0x23414baf91bfd0e2ULL},
      {"micro-moves",
       Request(MicroMoves(), {200, 400, 1000}), 1, 0, 6344, 0x560e8eaa2b0f451dULL},
      {"corners bound by the acceleration",
       Request(AccelBoundTour(), {200, 37.1, 20000}), 100, 0, 37780, 0x60436d2bdd2962bbULL},
      {"look-ahead cascade",
       Request(Cascade(), {200, 400, 1000}), 10, 0, 4154, 0x5a5d8558b656ec08ULL},
      {"cascade streamed two moves ahead",
       Request(Cascade(), {200, 400, 1000}), 10, 2, 3990, 0xac48f482a7888a70ULL},
  };
}

struct Stepped {
  SampleDigest digest;
  TourOutcome outcome;
};

Stepped StepTour(const PinnedTour& tour) {
  Stepped run;
  BlendPlanner planner({.blendLength = tour.blendLength});
  run.outcome = StreamTour(planner, tour.request, tour.window, [&](const MotionSample& s) { run.digest.Add(s); });
  return run;
}

TEST(PinnedTours, SamplesKeepEveryBit) {
  for (const PinnedTour& tour : PinnedTours()) {
    const Stepped run = StepTour(tour);
    ASSERT_TRUE(run.outcome.ok()) << tour.name << ": " << run.outcome.error;
    char found[64];
    std::snprintf(found, sizeof found, "%zu, 0x%016llxULL", run.digest.samples(),
                  static_cast<unsigned long long>(run.digest.value()));
    EXPECT_EQ(run.digest.samples(), tour.samples) << tour.name << ": now " << found;
    EXPECT_EQ(run.digest.value(), tour.digest) << tour.name << ": now " << found;
  }
}

struct PlanSink {
  std::vector<MovePlan>& plans;
  void operator()(const MovePlan& plan) { plans.push_back(plan); }
  void operator()(const MotionSample&) {}
};

// The settled plans of a tour queued whole, one for every move; a move that ends inside the cycle
// it starts in has no sample, and so no plan.
std::vector<MovePlan> Plans(const TourRequest& request, double blendLength) {
  BlendPlanner planner({.blendLength = blendLength});
  TourOutcome outcome = QueueTour(planner, request);
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  std::vector<MovePlan> plans;
  SampleTour(planner, outcome, PlanSink{plans});
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(plans.size(), outcome.movesQueued) << "every move has a plan";
  return plans;
}

// The tours above stand for shapes only while they have them.
TEST(PinnedTours, EachTourHasItsShape) {
  const std::vector<MovePlan> sync = Plans(Request({At(100, 0, 0, 70), At(100, 100, 0, 70), At(0)}), 10);
  ASSERT_FALSE(sync.empty());
  EXPECT_TRUE(sync[0].synchronised);

  // The further axes' motion alone takes longer than the path of the move they belong to.
  const std::vector<MovePlan> aux = Plans(Request({At(10, 0, 0, 300, 40), At(10, 10, 0, 0, 0), At(0, 0, 0, 90)}), 10);
  const std::vector<MovePlan> auxAlone = Plans(Request({At(0, 0, 0, 300, 40)}), 10);
  ASSERT_FALSE(aux.empty());
  ASSERT_EQ(auxAlone.size(), 1u);
  ASSERT_EQ(auxAlone[0].length, 0.0);
  EXPECT_EQ(auxAlone[0].auxLength, aux[0].auxLength);
  EXPECT_GT(auxAlone[0].duration, aux[0].lineTime) << "the further axes set the pace";

  const std::vector<MovePlan> micro = Plans(Request(MicroMoves(), {200, 400, 1000}), 1);
  std::size_t capped = 0;
  for (const MovePlan& plan : micro) capped += plan.rounded() && plan.corner->reach < 1.0 ? 1 : 0;
  EXPECT_GE(capped, 20u) << "blends shortened to a third of a micro-move";

  const std::vector<AxisPosition> star = AccelBoundTour();
  const std::vector<MovePlan> bound = Plans(Request(star, {200, 37.1, 20000}), 100);
  ASSERT_EQ(bound.size(), star.size());
  for (std::size_t i = 0; i + 1 < bound.size(); ++i) {
    const MovePlan& plan = bound[i];
    ASSERT_TRUE(plan.rounded()) << "corner " << i;
    const MoveCorner& corner = *plan.corner;
    const Vector3 start = i == 0 ? Vector3{} : ToVector3(star[i - 1]);
    const double theta = AngleAt(ToVector3(plan.request.target), start, ToVector3(star[i + 1]));
    const double accelBound =
        std::sqrt(kCornerAccelShare * 37.1 * corner.reach / std::sqrt((1.0 + std::cos(theta)) / 2.0));
    EXPECT_DOUBLE_EQ(corner.speedLimit, accelBound) << "corner " << i;
  }

  const std::vector<MovePlan> cascade = Plans(Request(Cascade(), {200, 400, 1000}), 10);
  std::size_t lowered = 0;
  for (std::size_t i = 0; i + 2 < cascade.size(); ++i)
    lowered += cascade[i].rounded() && cascade[i].corner->speed < cascade[i].corner->speedLimit ? 1 : 0;
  EXPECT_GE(lowered, 3u) << "the look-ahead lowers a chain of corners";
}


// The limit-keeping planner's results, pinned the same way: lines with corners and collinear pieces,
// an arc and a helix kept whole with a curvature-continuous join, and a fitted curve.
struct PinnedSmoothRun {
  const char* name;
  std::vector<ProgramMove> moves;
  MotionLimits limits;
  std::size_t window;
  bool fit;  // runs of short lines become curves on the way in
  std::size_t samples;
  std::uint64_t digest;
};

ProgramMove LineTo(const AxisPosition& target, double feedrate = 200.0) {
  ProgramMove move;
  move.target = target;
  move.feedrate = feedrate;
  return move;
}

// From (10, 0): a half circle about the origin in X-Y to (-10, 0), rising 2 in Z as a helix.
ProgramMove HelixTo() {
  ProgramMove move = LineTo(At(-10, 0, 2), 50.0);
  move.path.shape = PathShape::Arc;
  move.path.arc.sweep = 3.14159265358979323846;
  return move;
}

// From (-10, 0, 2): an S of four control points to (-30, 0, 2).
ProgramMove SplineTo() {
  auto spline = std::make_shared<SplinePath>();
  spline->points = {{-10, 0, 2}, {-10, -8, 2}, {-30, 8, 2}, {-30, 0, 2}};
  spline->knots = {0, 0, 0, 0, 1, 1, 1, 1};
  ProgramMove move = LineTo(At(-30, 0, 2), 50.0);
  move.path.shape = PathShape::Spline;
  move.path.spline = spline;
  return move;
}

// From where it stands: a whole circle about (cx, cy) in X-Y, as one arc.
ProgramMove CircleTo(const AxisPosition& target, double turns = 1.0) {
  ProgramMove move = LineTo(target, 100.0);
  move.path.shape = PathShape::Arc;
  move.path.arc.sweep = 2.0 * 3.14159265358979323846 * turns;
  return move;
}

// A 20 mm circle about (0, 0) as 0.2 mm chords rounded to 0.001, from (10, 0): what CAM writes.
std::vector<ProgramMove> CircleChords() {
  std::vector<ProgramMove> chords = {LineTo(At(10, 0), 100.0)};
  for (int k = 1; k <= 314; ++k) {
    const double a = k * 0.02;
    chords.push_back(LineTo(At(std::round(10000 * std::cos(a)) / 1000, std::round(10000 * std::sin(a)) / 1000), 100.0));
  }
  chords.push_back(LineTo(At(0), 100.0));
  return chords;
}

std::vector<PinnedSmoothRun> PinnedSmoothRuns() {
  std::vector<ProgramMove> square;
  for (const AxisPosition& target : Square()) square.push_back(LineTo(target));
  std::vector<ProgramMove> pieces;  // 20 mm along X in 0.2 mm pieces, then a corner back
  for (int k = 1; k <= 100; ++k) pieces.push_back(LineTo(At(0.2 * k), 100.0));
  pieces.push_back(LineTo(At(0, 10), 100.0));
  std::vector<ProgramMove> curves = {LineTo(At(10, 0, 0), 50.0), HelixTo(), SplineTo(), LineTo(At(0), 50.0)};
  // From (10, 0): a whole circle about the origin, then a line on.
  const ProgramMove circle = CircleTo(At(10, 0));
  std::vector<ProgramMove> arcs = {LineTo(At(10, 0), 100.0), circle, LineTo(At(20, 5), 100.0)};
  // The further axes turn with X, Y, Z through corners and joins, and alone.
  std::vector<ProgramMove> further = {LineTo(At(10, 0, 0, 10), 100.0), LineTo(At(20, 5, 0, 25, 5), 100.0),
                                      LineTo(At(20, 5, 0, 60, 5), 100.0), LineTo(At(30, 0, 1, 60, 0), 100.0),
                                      HelixTo(), LineTo(At(0, 0, 0, 0), 100.0)};
  further[4].target = At(10, 0, 1, 60, 0);
  further[4].path.arc.sweep = -3.14159265358979323846;
  further[4].path.arc.centreFirst = 20.0;
  // Dwells and exact stops between corners.
  std::vector<ProgramMove> stops = {LineTo(At(10)), LineTo(At(10, 10)), LineTo(At(0, 10)), LineTo(At(0, 0, 1)),
                                    LineTo(At(5, 5, 1))};
  stops[0].dwell = 0.25;
  stops[1].endCorner = CornerMode::ExactStop;
  stops[3].dwell = 0.0105;
  return {
      {"default square", square, {}, kDefaultWindow, false, 6180, 0xfe49ea188b1e65d9ULL},
      {"collinear pieces and a corner", pieces, {200, 400, 1000}, kDefaultWindow, false, 1757, 0xa1b19d715caca016ULL},
      {"a helix and a spline among lines", curves, {200, 400, 1000}, kDefaultWindow, false, 10556,
       0x764b775761d44574ULL},
      {"a whole circle", arcs, {200, 400, 1000}, kDefaultWindow, false, 12845, 0x8221bd22feb39316ULL},
      {"circle chords", CircleChords(), {200, 400, 1000}, kDefaultWindow, false, 11770, 0x05256544ebdadf0eULL},
      {"circle chords fitted", CircleChords(), {200, 400, 1000}, kDefaultWindow, true, 4528, 0x312e0491c5ef5e7cULL},
      {"circle chords fitted, window 5", CircleChords(), {200, 400, 1000}, 5, true, 4528, 0x312e0491c5ef5e7cULL},
      {"circle chords, window 1", CircleChords(), {200, 400, 1000}, 1, false, 11770, 0x05256544ebdadf0eULL},
      {"further axes through corners and joins", further, {200, 400, 1000}, kDefaultWindow, false, 12928, 0xa8e1ea8ace1b511dULL},
      {"further axes, window 1", further, {200, 400, 1000}, 1, false, 12928, 0xa8e1ea8ace1b511dULL},
      {"dwells and exact stops", stops, {200, 400, 1000}, kDefaultWindow, false, 3695, 0x9e8f20e3abef8b11ULL},
      {"dwells and exact stops, window 5", stops, {200, 400, 1000}, 5, false, 3695, 0x9e8f20e3abef8b11ULL},
      {"collinear pieces, window 5", pieces, {200, 400, 1000}, 5, false, 1757, 0xa1b19d715caca016ULL},
  };
}

TEST(PinnedSmoothRuns, SamplesKeepEveryBit) {
  for (const PinnedSmoothRun& run : PinnedSmoothRuns()) {
    SmoothPlanner planner;
    TourRequest request;
    request.limits = run.limits;
    MoveList moves(run.moves);
    CurveFitSource fitted(moves);
    MoveSource& source = run.fit ? static_cast<MoveSource&>(fitted) : moves;
    SampleDigest digest;
    const TourOutcome outcome =
        StreamTour(planner, request, source, run.window, [&](const MotionSample& s) { digest.Add(s); });
    ASSERT_TRUE(outcome.ok()) << run.name << ": " << outcome.error;
    if (run.fit) {
      EXPECT_GT(fitted.Stats().fitted, 0u) << run.name << ": nothing was fitted";
    }
    char found[64];
    std::snprintf(found, sizeof found, "%zu, 0x%016llxULL", digest.samples(),
                  static_cast<unsigned long long>(digest.value()));
    EXPECT_EQ(digest.samples(), run.samples) << run.name << ": now " << found;
    EXPECT_EQ(digest.value(), run.digest) << run.name << ": now " << found;
  }
}

}  // namespace
}  // namespace korvath
