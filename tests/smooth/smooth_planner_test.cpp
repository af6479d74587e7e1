// The smooth planner through the tour, with the motion report as the judge: every limit held on
// every sample, every sample within the tolerance of the programmed polyline, stops and ends
// exact, over generated paths and limits across decades.

#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

#include "smooth/smooth_tour_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace korvath {
namespace {

constexpr double kCycle = kCycleTime;

AxisPosition At(double x, double y = 0, double z = 0, double a = 0) { return AxisPosition{{x, y, z, a}}; }

double DistanceToSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a;
  const double squared = Dot(ab, ab);
  const double k = squared > 0.0 ? std::clamp(Dot(p - a, ab) / squared, 0.0, 1.0) : 0.0;
  const Vector3 d = p - (a + ab * k);
  return std::sqrt(Dot(d, d));
}

// The programmed polyline from the origin; zero-length moves add nothing.
std::vector<Vector3> Polyline(const std::vector<ProgramMove>& moves) {
  std::vector<Vector3> points = {Vector3{}};
  for (const ProgramMove& m : moves) points.push_back(ToVector3(m.target));
  return points;
}

double DistanceToPolyline(const Vector3& p, const std::vector<Vector3>& line) {
  double best = INFINITY;
  for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
  return best;
}

// Every invariant of a run: limits, the tolerance, the cycle grid, exact stops and the end.
void ExpectInvariants(const TourRun& run, const std::vector<ProgramMove>& moves, double tolerance,
                      const std::string& name) {
  ASSERT_TRUE(run.outcome.ok()) << name << ": " << run.outcome.error;
  ASSERT_FALSE(run.samples.empty()) << name;
  EXPECT_TRUE(run.report.limitsHeld()) << name << "\n" << FormatViolations(run.report);
  const std::vector<Vector3> line = Polyline(moves);
  double worst = 0.0;
  for (std::size_t k = 0; k < run.samples.size(); ++k) {
    const MotionSample& s = run.samples[k];
    worst = std::max(worst, DistanceToPolyline(ToVector3(s.position), line));
    // The clock counts whole cycles: any drift would show far below a microsecond.
    const double before = k == 0 ? 0.0 : run.samples[k - 1].time;
    ASSERT_NEAR(s.time - before, kCycle, 1e-9) << name << " sample " << k;
  }
  // Pieces are evaluated in doubles: 1e-9 units covers their rounding on paths of 1e3 units.
  EXPECT_LE(worst, tolerance + 1e-9) << name;
  // Ends and exact stops are sampled at the point itself; 1e-9 covers the coordinates' rounding.
  const AxisPosition& end = run.samples.back().position;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    EXPECT_NEAR(end[axis], moves.back().target[axis], 1e-9) << name << " axis " << axis;
  for (const ProgramMove& m : moves) {
    if (m.endCorner != CornerMode::ExactStop && m.dwell == 0.0) continue;
    const bool reached = std::any_of(run.samples.begin(), run.samples.end(), [&](const MotionSample& s) {
      for (std::size_t axis = 0; axis < kAxisCount; ++axis)
        if (std::abs(s.position[axis] - m.target[axis]) > 1e-9) return false;
      return true;
    });
    EXPECT_TRUE(reached) << name << ": the stop at line " << m.sourceLine << " is never sampled";
  }
}

// A path of `count` moves whose lengths are spread log-uniformly over [shortest, longest] and
// whose turns are drawn from `turns` (degrees) about random axes in X, Y, Z.
struct PathShape {
  const char* name;
  std::size_t count;
  double shortest, longest;
  std::vector<double> turns;
  double exactStops = 0.0;  // share of moves ending in an exact stop
  double dwells = 0.0;      // share ending in a dwell
  bool planar = false;
  bool furtherAxes = false;  // some moves turn A too, some turn A alone
};

std::vector<ProgramMove> Generate(const PathShape& shape, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<ProgramMove> moves;
  Vector3 position, heading{1, 0, 0};
  double a = 0.0;
  for (std::size_t i = 0; i < shape.count; ++i) {
    if (i > 0) {
      const double turn = shape.turns[random() % shape.turns.size()] * kPi / 180.0;
      // Rotate the heading by `turn` about an axis orthogonal to it.
      Vector3 axis =
          shape.planar ? Vector3{0, 0, 1} : Vector3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
      axis = axis - heading * Dot(axis, heading);
      const double n = std::sqrt(Dot(axis, axis));
      axis = n > 0.0 ? axis * (1.0 / n) : Vector3{0, 0, 1};
      const Vector3 side{axis.y * heading.z - axis.z * heading.y, axis.z * heading.x - axis.x * heading.z,
                         axis.x * heading.y - axis.y * heading.x};
      heading = heading * std::cos(turn) + side * std::sin(turn);
      heading = heading * (1.0 / std::sqrt(Dot(heading, heading)));
    }
    const double length = shape.shortest * std::pow(shape.longest / shape.shortest, unit(random));
    ProgramMove m;
    const bool aOnly = shape.furtherAxes && unit(random) < 0.15;
    if (!aOnly) position = position + heading * length;
    if (shape.furtherAxes && unit(random) < 0.4) a += (unit(random) - 0.3) * length;
    m.target = At(position.x, position.y, position.z, a);
    if (aOnly && m.target == (moves.empty() ? AxisPosition{} : moves.back().target)) m.target[3] += length;
    a = m.target[3];
    m.feedrate = 1e9;  // the limits' feedrate
    m.sourceLine = i + 1;
    if (unit(random) < shape.exactStops) m.endCorner = CornerMode::ExactStop;
    if (unit(random) < shape.dwells) m.dwell = 0.001 * std::floor(unit(random) * 30.0);
    moves.push_back(m);
  }
  return moves;
}

TEST(SmoothPlanner, GeneratedPathsKeepEveryLimitAndTheTolerance) {
  const std::vector<double> all = {0.5, 5, 30, 60, 90, 120, 150, 160, 179.9, 180};
  const PathShape shapes[] = {
      {"mixed corners", 24, 0.5, 50, all},
      {"gentle corners of short moves", 40, 0.01, 2, {0.5, 1, 3, 10}},
      {"sharp and reversing", 16, 1, 20, {150, 150.5, 170, 179.9, 180}},
      {"tiny to long segments", 16, 1e-4, 1e3, all},
      {"stops and dwells", 20, 0.5, 20, all, 0.3, 0.2},
      {"planar polygon", 30, 2, 10, {30, 45, 60, 90}, 0.0, 0.0, true},
      {"further axes", 20, 0.5, 20, {0.5, 30, 90}, 0.1, 0.1, false, true},
      {"arc as chords", 80, 1, 1, {2}, 0.0, 0.0, true},
  };
  const MotionLimits limits[] = {
      {200, 400, 1000}, {200, 1000, 1e6}, {5, 10, 100}, {3000, 20000, 1e7}, {50, 5, 1e4}, {10, 1e5, 1e3},
  };
  const double tolerances[] = {0.01, 0.5};
  std::uint32_t seed = 1;
  for (const PathShape& shape : shapes)
    for (const MotionLimits& l : limits)
      for (double tolerance : tolerances) {
        const std::vector<ProgramMove> moves = Generate(shape, seed++);
        for (std::size_t window : {std::size_t{0}, std::size_t{3}}) {
          SmoothPlanner planner({tolerance});
          const TourRun run = Stream(planner, l, moves, window);
          ExpectInvariants(run, moves, tolerance,
                           std::string(shape.name) + ", F " + std::to_string(l.feedrate) + " A " +
                               std::to_string(l.accel) + " J " + std::to_string(l.jerk) + ", tolerance " +
                               std::to_string(tolerance) + ", window " + std::to_string(window));
          if (::testing::Test::HasFailure()) return;
        }
      }
}

// Lines whose further axes change their rate at every join, straight on (a swarf cut: X in moves of
// one unit while A follows a curve) or at corners: no stop at any join, every limit of every axis
// held, the further axes within the tolerance of their programmed values where X, Y, Z pass each
// join, and the end exact, queued whole or streamed.
TEST(SmoothPlanner, FurtherAxesBlendThroughJoinsWithoutStopping) {
  constexpr std::size_t kC = 5;
  const auto swarf = [](double amplitude, double step) {
    std::vector<ProgramMove> moves = {{At(0, 0, 0, 15), 1e9}};  // A alone to its start, and a stop
    for (int k = 1; k <= 60; ++k) moves.push_back({At(k, 0, 0, 15 + amplitude * std::sin(step * k)), 1e9});
    return moves;
  };
  // Chords of a helix turning by `turn` rad each, A rocking and C turning `cRate` per unit of path.
  const auto corners = [](double turn, double chord, double rise, double cRate) {
    std::vector<ProgramMove> moves;
    const double radius = 0.5 * chord / std::sin(0.5 * turn);
    for (int k = 1; k <= 60; ++k) {
      ProgramMove m{At(radius * std::sin(turn * k), radius * (1 - std::cos(turn * k)), rise * k, 2 * std::sin(0.3 * k)),
                    1e9};
      m.target[kC] = cRate * chord * k;
      moves.push_back(m);
    }
    return moves;
  };
  struct Case {
    const char* name;
    std::vector<ProgramMove> moves;
    MotionLimits limits;
    double slowest;  // units/s, X, Y, Z keep between their first and last reaching it
  };
  const Case cases[] = {
      {"swarf, stiff machine", swarf(3, 0.1), {25, 400, 1e6}, 22.5},
      {"swarf, default jerk", swarf(3, 0.1), {25, 400, 1000}, 12.5},
      // A's rate changes by up to 0.5 a join: within the tolerance its turn takes about 0.2 units,
      // and A's acceleration there holds the path near 10 units/s.
      {"swarf, A rocking faster", swarf(2, 0.5), {25, 400, 1e6}, 8.5},
      {"planar corners of 10 degrees", corners(10 * kPi / 180, 2, 0, 0), {25, 400, 1e6}, 12.5},
      // C at 7 a unit of path leaves X, Y, Z about 180 / 7 units/s.
      {"helix corners, C faster than the path", corners(7 * kPi / 180, 1, 0.1, 7), {180, 400, 1e6}, 12.5},
  };
  for (const Case& c : cases) {
    double times[2] = {0.0, 0.0};
    for (std::size_t window : {std::size_t{0}, std::size_t{3}}) {
      SmoothPlanner planner;
      const TourRun run = Stream(planner, c.limits, c.moves, window);
      const std::string name = std::string(c.name) + ", window " + std::to_string(window);
      ExpectInvariants(run, c.moves, planner.Settings().tolerance, name);
      if (::testing::Test::HasFailure()) return;
      times[window == 0 ? 0 : 1] = run.samples.back().time;
      // Every single axis within the limits, as their vectors are; 0.1 % as the report allows.
      const double limit[3] = {c.limits.feedrate, c.limits.accel, c.limits.jerk};
      for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
        const AxisPeaks& p = run.report.axes[axis];
        const double peak[3] = {p.velocity.value, p.accel.value, p.jerk.value};
        for (int q = 0; q < 3; ++q) EXPECT_LE(peak[q], limit[q] * (1 + kLimitTolerance)) << name << " axis " << axis;
      }
      // No stop at a join: once up to speed, the path keeps a clear share of the feedrate until it
      // slows for the end.
      const auto speed = [&](std::size_t k) {  // of X, Y, Z
        const AxisValues& v = run.samples[k].velocity;
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      };
      const double floor = c.slowest;
      std::size_t first = run.samples.size(), last = 0;
      for (std::size_t k = 0; k < run.samples.size(); ++k)
        if (speed(k) >= floor) {
          first = std::min(first, k);
          last = k;
        }
      ASSERT_LT(first, last) << name;
      double slowest = INFINITY;
      for (std::size_t k = first; k <= last; ++k) slowest = std::min(slowest, speed(k));
      EXPECT_GE(slowest, floor) << name;
      // At each join, where the sampled X, Y, Z pass nearest it, the further axes lie within the
      // tolerance of its values. Between samples they are interpolated: their acceleration of at
      // most A bends them off the chord by A·dt²/8, 5e-5 units at the largest A here.
      for (std::size_t j = 1; j + 1 < c.moves.size(); ++j) {  // the first move may turn A alone
        const AxisPosition& joint = c.moves[j].target;
        const Vector3 point = ToVector3(joint);
        double nearest = INFINITY, miss = 0.0;
        for (std::size_t k = 1; k < run.samples.size(); ++k) {
          if (run.samples[k].move != j && run.samples[k].move != j + 1) continue;  // not another lap's
          const AxisPosition& p0 = run.samples[k - 1].position;
          const AxisPosition& p1 = run.samples[k].position;
          const Vector3 a = ToVector3(p0), ab = ToVector3(p1) - a;
          const double squared = Dot(ab, ab);
          const double t = squared > 0.0 ? std::clamp(Dot(point - a, ab) / squared, 0.0, 1.0) : 0.0;
          const Vector3 d = point - (a + ab * t);
          const double distance = std::sqrt(Dot(d, d));
          if (distance >= nearest) continue;
          nearest = distance;
          double sum = 0.0;
          for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
            const double value = p0[axis] + (p1[axis] - p0[axis]) * t - joint[axis];
            sum += value * value;
          }
          miss = std::sqrt(sum);
        }
        EXPECT_LE(miss, planner.Settings().tolerance + 5e-5) << name << ", join " << j;
      }
    }
    // Streamed, the planner sees as far ahead as it needs: the same time to within a cycle.
    EXPECT_NEAR(times[1], times[0], kCycle) << c.name;
  }
}

double StepTime(const std::vector<ProgramMove>& moves, const MotionLimits& limits, std::size_t window) {
  SmoothPlanner planner;
  const TourRun run = Stream(planner, limits, moves, window);
  EXPECT_TRUE(run.outcome.ok()) << run.outcome.error;
  EXPECT_TRUE(run.report.limitsHeld()) << FormatViolations(run.report);
  return run.samples.empty() ? 0.0 : run.samples.back().time;
}

TEST(SmoothPlanner, CollinearPiecesRunAsFastAsOneMove) {
  const MotionLimits cases[] = {{200, 1000, 1e6}, {}};
  for (const MotionLimits& l : cases) {
    std::vector<ProgramMove> pieces;
    for (int k = 1; k <= 500; ++k) pieces.push_back({At(0.2 * k), 1e9});
    const std::vector<ProgramMove> whole = {{At(100), 1e9}};
    const double one = StepTime(whole, l, 0);
    for (std::size_t window : {std::size_t{0}, std::size_t{10}}) {
      const double cut = StepTime(pieces, l, window);
      EXPECT_LE(cut, 1.01 * one) << "A " << l.accel << ", window " << window;
    }
  }
}

// An arc given as equal chords runs at the speed its corners allow, without slowing down at every
// chord: the pairs of equal corners run as one section.
TEST(SmoothPlanner, ArcsOfChordsRunAtTheirCornerSpeed) {
  struct Case {
    const char* name;
    double radius, step;  // units, rad per chord
    MotionLimits limits;
    double grid;  // the coordinates are rounded to it; 0: not rounded
  };
  // Rounded coordinates make the corners differ: they run together at the lowest corner's limits,
  // which the plans give as the corner speed limit.
  const Case cases[] = {
      {"1 unit chords, default limits", 100, 0.01, {}, 0.0},
      {"0.2 unit chords, stiff machine", 20, 0.01, {200, 1000, 1e6}, 0.0},
      {"5 unit chords, slow machine", 50, 0.1, {50, 20, 100}, 0.0},
      {"1 unit chords rounded to 0.001", 100, 0.01, {}, 0.001},
      {"0.5 unit chords rounded to 0.001, stiff machine", 50, 0.01, {200, 1000, 1e6}, 0.001},
  };
  for (const Case& c : cases) {
    std::vector<ProgramMove> moves;
    const auto round = [&](double v) {
      return c.grid > 0.0 ? std::round(v / c.grid) * c.grid : v;
    };
    for (int k = 1; k <= 600; ++k)
      moves.push_back({At(round(c.radius * std::sin(c.step * k)), round(c.radius * (1 - std::cos(c.step * k)))), 1e9});
    SmoothPlanner planner;
    const TourRun run = Stream(planner, c.limits, moves, 10);
    ExpectInvariants(run, moves, planner.Settings().tolerance, c.name);
    // Over the middle third the speed holds at the corners' speed limit, as each move's plan gives
    // it; 1 % covers a chord's worth of rounding in the difference quotients.
    double limit = INFINITY;
    for (const MovePlan& plan : run.plans)
      if (plan.move >= 200 && plan.move < 400) limit = std::min(limit, plan.rounded() ? plan.corner->speedLimit : 0.0);
    ASSERT_GT(limit, 0.0) << c.name;
    double slowest = INFINITY;
    for (const MotionSample& s : run.samples)
      if (s.move >= 200 && s.move < 400) slowest = std::min(slowest, s.pathSpeed);
    EXPECT_GE(slowest, 0.99 * limit) << c.name;
  }
}

// The stepped time line and the skipped one agree: every move's start and duration, the dwells,
// and the total, to within a cycle.
TEST(SmoothPlanner, SkippingAgreesWithStepping) {
  const PathShape shape{"stops and dwells", 30, 0.05, 30, {0.5, 30, 90, 120, 170}, 0.2, 0.2};
  for (std::uint32_t seed : {7u, 8u, 9u}) {
    const std::vector<ProgramMove> moves = Generate(shape, seed);
    TourRequest request;
    SmoothPlanner stepped;
    const TourRun run = Stream(stepped, request.limits, moves, 0);
    ASSERT_TRUE(run.outcome.ok());
    SmoothPlanner skipped;
    MoveList list(moves);
    std::vector<MoveTiming> timings;
    const TourOutcome outcome =
        TimeTour(skipped, request, list, 0, [&](const MoveTiming& timing) { timings.push_back(timing); });
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    ASSERT_EQ(timings.size(), moves.size());
    for (const MovePlan& plan : run.plans) {
      const MoveTiming& t = timings[plan.move];
      EXPECT_NEAR(t.start, plan.startTime, kCycle) << "move " << plan.move;
      EXPECT_NEAR(t.duration, plan.duration, kCycle) << "move " << plan.move;
    }
    EXPECT_NEAR(outcome.totalTime, run.samples.back().time, kCycle);
    EXPECT_NEAR(run.outcome.totalTime, run.samples.back().time, kCycle);
  }
}

// Dwells hold the target for their rounded number of cycles, flagged, between chains at rest.
TEST(SmoothPlanner, DwellsHoldTheTargetForTheirCycles) {
  struct Case {
    const char* name;
    double dwell;
    std::size_t cycles;
  };
  const Case cases[] = {{"a whole number", 0.25, 250}, {"rounded down", 0.0104, 10}, {"rounded up", 0.0106, 11}};
  for (const Case& c : cases) {
    std::vector<ProgramMove> moves = {{At(10), 1e9}, {At(10, 10), 1e9}, {At(0, 10), 1e9}};
    moves[1].dwell = c.dwell;
    SmoothPlanner planner;
    const TourRun run = Stream(planner, {}, moves, 0);
    ASSERT_TRUE(run.outcome.ok());
    std::size_t held = 0;
    for (const MotionSample& s : run.samples)
      if (s.dwell) {
        ++held;
        EXPECT_EQ(s.position, moves[1].target) << c.name;
      }
    EXPECT_EQ(held, c.cycles) << c.name;
    EXPECT_TRUE(run.report.limitsHeld()) << c.name;
  }
}

// Moves added while the planner runs never make the position jump, and what was sampled stays
// as it was: a run fed one move at a time keeps every limit.
TEST(SmoothPlanner, MovesAddedWhileRunningNeverJump) {
  const PathShape shape{"mixed", 40, 0.2, 30, {0.5, 20, 60, 90, 140}};
  for (std::uint32_t seed : {21u, 22u}) {
    const std::vector<ProgramMove> moves = Generate(shape, seed);
    for (int addEvery : {1, 7, 40}) {
      SmoothPlanner planner;
      MotionAnalysis analysis;
      TourRequest request;
      std::size_t next = 0;
      double worstStep = 0.0;
      AxisPosition previous;
      int cycle = 0;
      while (next < moves.size() || planner.Queued() > 0) {
        if (cycle++ % addEvery == 0 && next < moves.size()) planner.Add(RequestFor(request, moves[next++]));
        if (!planner.Step()) continue;
        if (planner.StartedMove()) analysis(planner.Plan());
        analysis(planner.Sample());
        const Vector3 d = ToVector3(planner.Sample().position) - ToVector3(previous);
        worstStep = std::max(worstStep, std::sqrt(Dot(d, d)));
        previous = planner.Sample().position;
        ASSERT_LT(cycle, 2'000'000);
      }
      const MotionReport report = analysis.Finish();
      EXPECT_TRUE(report.limitsHeld()) << "every " << addEvery << "\n" << FormatViolations(report);
      // A cycle never travels further than the feedrate allows; 1e-9 covers rounding.
      EXPECT_LE(worstStep, request.limits.feedrate * kCycle * (1 + 1e-9)) << "every " << addEvery;
      EXPECT_EQ(previous, moves.back().target);
    }
  }
}

TEST(SmoothPlanner, SquareIsTimedAndTurnsWithinTheTolerance) {
  SmoothPlanner planner;
  TourRequest request;
  request.targets = ClosedTourTargets(kDefaultWaypoints);
  MotionAnalysis analysis;
  const TourOutcome outcome = RunTour(planner, request, analysis);
  const MotionReport report = analysis.Finish();
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(report.limitsHeld());
  EXPECT_EQ(report.totals.blendedCorners, 3u);
  for (const CornerRow& corner : report.corners) {
    EXPECT_NEAR(corner.turn, kPi / 2, 1e-12);
    EXPECT_LE(corner.deviation, planner.Settings().tolerance);
    EXPECT_GT(corner.speed, 0.0);
  }
  // The planned time is the stepped one to within a cycle.
  EXPECT_NEAR(outcome.totalTime, report.totals.steppedTime, kCycle);
}

// The same moves give the same samples, bit for bit, on a fresh planner and on one reused after
// a reset.
TEST(SmoothPlanner, RunsAreDeterministic) {
  const PathShape shape{"mixed", 30, 0.01, 20, {0.5, 30, 90, 150, 170}, 0.1, 0.1, false, true};
  const std::vector<ProgramMove> moves = Generate(shape, 99);
  SmoothPlanner reused;
  const TourRun first = Stream(reused, {}, moves, 4);
  const TourRun again = Stream(reused, {}, moves, 4);
  SmoothPlanner fresh;
  const TourRun other = Stream(fresh, {}, moves, 4);
  ASSERT_EQ(first.samples.size(), again.samples.size());
  ASSERT_EQ(first.samples.size(), other.samples.size());
  for (std::size_t k = 0; k < first.samples.size(); ++k) {
    ASSERT_EQ(first.samples[k].position, again.samples[k].position) << k;
    ASSERT_EQ(first.samples[k].position, other.samples[k].position) << k;
    ASSERT_EQ(first.samples[k].move, other.samples[k].move) << k;
  }
}

TEST(SmoothPlanner, ChoiceChecksTheTolerance) {
  PlannerChoice choice;
  choice.kind = PlannerKind::Smooth;
  EXPECT_EQ(CheckPlannerChoice(choice), "");
  choice.smooth.tolerance = -1;
  EXPECT_EQ(CheckPlannerChoice(choice), "Tolerance must be a finite number greater than 0 (it is -1).");
  choice.smooth.tolerance = NAN;
  EXPECT_NE(CheckPlannerChoice(choice), "");
  choice.smooth = {};
  EXPECT_NE(dynamic_cast<SmoothPlanner*>(MakePlanner(choice).get()), nullptr);
}

}  // namespace
}  // namespace korvath
