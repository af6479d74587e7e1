// Arcs and fitted curves run as they are: on the programmed curve within the tolerance, every
// limit held on every sample as the motion report measures it, at the feed wherever the curve
// allows it, and through curvature-continuous joins where lines meet arcs.

#include <korvath/program/gcode/program_motion.h>
#include <korvath/program/path_deviation.h>
#include <korvath/smooth/path/curves.h>
#include <korvath/smooth/smooth_planner.h>

#include "smooth/smooth_tour_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace korvath {
namespace {


AxisPosition At(double x, double y = 0, double z = 0, double a = 0) { return AxisPosition{{x, y, z, a}}; }

ProgramMove Line(const AxisPosition& target, double feed) {
  ProgramMove m;
  m.target = target;
  m.feedrate = feed;
  return m;
}

ProgramMove Arc(const AxisPosition& target, double feed, GcodePlane plane, double centreFirst, double centreSecond,
                double sweep) {
  ProgramMove m = Line(target, feed);
  const PlaneAxes axes = AxesOf(plane);
  m.path.shape = PathShape::Arc;
  m.path.arc = {axes.first, axes.second, axes.normal, centreFirst, centreSecond, sweep};
  return m;
}

// The program's own record of a move, for the path deviation: lines and true arcs.
std::vector<ProgramMotion> Motions(const std::vector<ProgramMove>& moves) {
  std::vector<ProgramMotion> motions;
  AxisPosition from;
  for (const ProgramMove& m : moves) {
    ProgramMotion motion;
    motion.start = from;
    motion.end = m.target;
    if (m.path.shape == PathShape::Arc) {
      const ArcPath& a = m.path.arc;
      motion.kind = MotionKind::Arc;
      motion.arc.plane = a.first == 0 ? GcodePlane::XY : a.first == 2 ? GcodePlane::ZX : GcodePlane::YZ;
      motion.arc.centreFirst = a.centreFirst;
      motion.arc.centreSecond = a.centreSecond;
      motion.arc.startRadius = std::hypot(from[a.first] - a.centreFirst, from[a.second] - a.centreSecond);
      motion.arc.endRadius = std::hypot(m.target[a.first] - a.centreFirst, m.target[a.second] - a.centreSecond);
      motion.arc.startAngle = std::atan2(from[a.second] - a.centreSecond, from[a.first] - a.centreFirst);
      motion.arc.sweep = a.sweep;
    }
    motions.push_back(motion);
    from = m.target;
  }
  return motions;
}

// Distance of each sample from the programmed motions about its own move (no move here has zero
// length, so the samples' move numbers are the motions' places): the join it may lie on belongs
// to a neighbour. Programs drawn at random cross themselves, so the nearest motion of all would
// say too little.
double LargestDeviation(const TourRun& run, const std::vector<ProgramMove>& moves) {
  const std::vector<ProgramMotion> motions = Motions(moves);
  double worst = 0.0;
  for (const MotionSample& s : run.samples) {
    const std::size_t move = static_cast<std::size_t>(s.move);
    double best = INFINITY;
    for (std::size_t m = move > 2 ? move - 2 : 0; m <= move + 2 && m < motions.size(); ++m)
      best = std::min(best, DistanceFromMotion(motions[m], ToVector3(s.position)));
    worst = std::max(worst, best);
  }
  return worst;
}

// Limits held on every sample, the end exact, and the largest distance from the programmed path.
void ExpectRuns(const TourRun& run, const std::vector<ProgramMove>& moves, double tolerance, double deviation,
                const std::string& name) {
  ASSERT_TRUE(run.outcome.ok()) << name << ": " << run.outcome.error;
  ASSERT_FALSE(run.samples.empty()) << name;
  EXPECT_TRUE(run.report.limitsHeld()) << name << "\n" << FormatViolations(run.report);
  // Curves are evaluated in doubles: 1e-9 covers their rounding on paths of 1e4 units.
  EXPECT_LE(deviation, tolerance + 1e-9) << name;
  // Joins pass the point where their pieces meet within the tolerance too, as corners do; the
  // report keeps the corners that pass furthest from it.
  for (const CornerRow& corner : run.report.corners)
    if (corner.blended) {
      EXPECT_LE(corner.deviation, tolerance) << name << ", corner at line " << corner.sourceLine;
    }
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    EXPECT_NEAR(run.samples.back().position[axis], moves.back().target[axis], 1e-9) << name << " axis " << axis;
}

// Share of the path run at the feed (to 0.5 %, a cycle's rounding of the difference quotients).
double ShareAtFeed(const TourRun& run, double feed) {
  double total = 0.0, fast = 0.0;
  for (const MotionSample& s : run.samples) {
    const double step = s.pathSpeed * kCycleTime;
    total += step;
    if (s.pathSpeed >= 0.995 * feed) fast += step;
  }
  return total > 0.0 ? fast / total : 0.0;
}

struct ArcCase {
  const char* name;
  GcodePlane plane;
  double radius, sweep;  // a circle about (−radius, 0) of the plane from the origin
  double rise;           // along the normal axis: a helix
  MotionLimits limits;
  double feed;
};

TEST(SmoothCurves, ArcsRunOnTheArcAtTheirFeed) {
  const ArcCase cases[] = {
      {"G2 circle", GcodePlane::XY, 20, -2 * kPi, 0, {200, 1000, 1e5}, 50},
      {"G3 circle, two turns", GcodePlane::XY, 10, 4 * kPi, 0, {200, 400, 1000}, 15},
      {"G2 helix", GcodePlane::XY, 15, -4 * kPi, 6, {200, 1000, 1e5}, 60},
      {"G18 arc", GcodePlane::ZX, 25, 1.5 * kPi, 0, {200, 1000, 1e5}, 80},
      {"G19 helix", GcodePlane::YZ, 8, -3 * kPi, -4, {200, 2000, 1e6}, 100},
      {"radius 1e-3", GcodePlane::XY, 1e-3, 40 * kPi, 0, {200, 1000, 1e6}, 0.5},
      {"radius 1e4, a tenth of a radian", GcodePlane::XY, 1e4, -0.1, 0, {200, 400, 1000}, 60},
      {"radius 1e4, the feed above what the arc allows", GcodePlane::XY, 1e4, -0.1, 0, {3000, 100, 1e4}, 3000},
  };
  for (const ArcCase& c : cases) {
    // The arc from A, between lines along its tangents that are long enough to reach the feed
    // on: the share at the feed is the arc's own.
    const PlaneAxes axes = AxesOf(c.plane);
    const double turn = c.sweep < 0.0 ? -1.0 : 1.0;
    const double pitch = c.rise / std::abs(c.sweep);
    const auto tangent = [&](double angle) {
      AxisPosition t;
      t[axes.first] = -turn * c.radius * std::sin(angle);
      t[axes.second] = turn * c.radius * std::cos(angle);
      t[axes.normal] = pitch;
      const double n = std::sqrt(Dot(ToVector3(t), ToVector3(t)));
      for (std::size_t axis = 0; axis < kPathAxes; ++axis) t[axis] /= n;
      return t;
    };
    const double v = c.feed, lead = 3.0 * (v * v / c.limits.accel + v * c.limits.accel / c.limits.jerk);
    AxisPosition start = tangent(0.0), end = start, out = tangent(c.sweep), away;
    for (std::size_t axis = 0; axis < kPathAxes; ++axis) start[axis] *= lead;
    end[axes.first] += -c.radius + c.radius * std::cos(c.sweep);
    end[axes.second] += c.radius * std::sin(c.sweep);
    end[axes.normal] += c.rise;
    for (std::size_t axis = 0; axis < kPathAxes; ++axis) {
      end[axis] += start[axis] - tangent(0.0)[axis];
      away[axis] = end[axis] + lead * out[axis];
    }
    const std::vector<ProgramMove> moves = {
        Line(start, c.feed), Arc(end, c.feed, c.plane, start[axes.first] - c.radius, start[axes.second], c.sweep),
        Line(away, c.feed)};
    for (std::size_t window : {std::size_t{0}, std::size_t{2}}) {
      SmoothPlanner planner;
      const TourRun run = Stream(planner, c.limits, moves, window);
      const double tolerance = planner.Settings().tolerance;
      ExpectRuns(run, moves, tolerance, LargestDeviation(run, moves), c.name);
      // A helix bends by κ and twists by τ: at a steady speed its jerk is v³·κ·sqrt(κ² + τ²).
      const double curvature = c.radius / (c.radius * c.radius + pitch * pitch);
      const double torsion = pitch / (c.radius * c.radius + pitch * pitch);
      if (v * v * curvature <= c.limits.accel &&
          v * v * v * curvature * std::hypot(curvature, torsion) <= c.limits.jerk) {
        TourRun arc = run;
        arc.samples.clear();
        for (const MotionSample& s : run.samples)
          if (s.move == 1) arc.samples.push_back(s);
        // The samples measure the chord of a cycle's arc, shorter by sin(θ/2)/(θ/2).
        const double half = 0.5 * v * kCycleTime * curvature;
        EXPECT_GE(ShareAtFeed(arc, v * std::sin(half) / half), 0.95) << c.name << ", window " << window;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A slot: lines that meet half circles on their tangents, over and over. The joins change
// curvature continuously, so that the motion passes them at speed with no jerk spike.
TEST(SmoothCurves, TangentLinesAndArcsJoinWithoutStopping) {
  struct Case {
    const char* name;
    double radius, length;
    MotionLimits limits;
    double feed;
  };
  const Case cases[] = {
      {"slot R5, default limits", 5, 30, {}, 15},
      {"slot R2, stiff machine", 2, 10, {200, 2000, 1e5}, 40},
      {"slot R50, fast", 50, 100, {500, 5000, 1e6}, 300},
  };
  for (const Case& c : cases) {
    std::vector<ProgramMove> moves;
    for (int lap = 0; lap < 2; ++lap) {
      moves.push_back(Line(At(c.length, 0), c.feed));
      moves.push_back(Arc(At(c.length, 2 * c.radius), c.feed, GcodePlane::XY, c.length, c.radius, kPi));
      moves.push_back(Line(At(0, 2 * c.radius), c.feed));
      moves.push_back(Arc(At(0, 0), c.feed, GcodePlane::XY, 0, c.radius, kPi));
    }
    for (std::size_t window : {std::size_t{0}, std::size_t{3}}) {
      SmoothPlanner planner;
      const TourRun run = Stream(planner, c.limits, moves, window);
      ExpectRuns(run, moves, planner.Settings().tolerance, LargestDeviation(run, moves), c.name);
      // Between the first and the last move the motion never comes near rest.
      double slowest = INFINITY;
      for (const MotionSample& s : run.samples)
        if (s.move > 0 && s.move + 1 < moves.size()) slowest = std::min(slowest, s.pathSpeed);
      EXPECT_GE(slowest, 0.5 * c.feed) << c.name << ", window " << window;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Arcs that meet lines at corners, and arcs of the other hand: turned by quintics within the
// tolerance, or stopped at where they turn too sharply.
TEST(SmoothCurves, CornersBetweenLinesAndArcsKeepEveryLimit) {
  std::vector<ProgramMove> moves = {
      Line(At(10, 0), 100),
      Arc(At(20, 0), 100, GcodePlane::XY, 15, 0, -kPi),              // off the line at a right angle
      Arc(At(30, 0), 100, GcodePlane::XY, 25, 0, kPi),               // the other hand, tangent
      Line(At(30, -10), 100),                                        // a right angle again
      Arc(At(30, -10), 100, GcodePlane::XY, 30, -5, 2 * kPi),        // a full circle from a sharp corner
      Line(At(25, -5, 3), 100),                                      // off the plane
      Arc(At(25.0001, 5.0002, 3), 100, GcodePlane::XY, 25, 0, kPi),  // end a rounding off its circle
      Line(At(0, 5, 3), 100),
  };
  for (double tolerance : {0.01, 0.001}) {
    for (const MotionLimits& limits : {MotionLimits{}, MotionLimits{200, 2000, 1e5}}) {
      SmoothPlanner planner({tolerance});
      const TourRun run = Stream(planner, limits, moves, 2);
      ExpectRuns(run, moves, tolerance, LargestDeviation(run, moves), "tolerance " + std::to_string(tolerance));
    }
  }
}

// A clamped cubic B-spline by hand: uniform knots, clamped ends.
SplinePath UniformSpline(const std::vector<Vector3>& points) {
  SplinePath spline;
  spline.points = points;
  const std::size_t spans = points.size() - 3;
  for (int i = 0; i < 3; ++i) spline.knots.push_back(0.0);
  for (std::size_t k = 0; k <= spans; ++k) spline.knots.push_back(static_cast<double>(k));
  for (int i = 0; i < 3; ++i) spline.knots.push_back(static_cast<double>(spans));
  return spline;
}

// Inserts knot t once (Boehm): the same curve, one more control point.
void InsertKnot(SplinePath& spline, double t) {
  std::size_t k = 3;
  while (k + 1 < spline.knots.size() && !(spline.knots[k] <= t && t < spline.knots[k + 1])) ++k;
  std::vector<Vector3> points;
  for (std::size_t i = 0; i <= spline.points.size(); ++i) {
    if (i + 3 <= k) {
      points.push_back(spline.points[i]);
    } else if (i <= k) {
      const double alpha = (t - spline.knots[i]) / (spline.knots[i + 3] - spline.knots[i]);
      points.push_back(spline.points[i - 1] * (1.0 - alpha) + spline.points[i] * alpha);
    } else {
      points.push_back(spline.points[i - 1]);
    }
  }
  spline.points = points;
  spline.knots.insert(spline.knots.begin() + static_cast<std::ptrdiff_t>(k) + 1, t);
}

ProgramMove SplineMove(const SplinePath& spline, double feed) {
  ProgramMove m;
  m.target = ToAxisPosition(spline.points.back());
  m.feedrate = feed;
  m.path.shape = PathShape::Spline;
  m.path.spline = std::make_shared<const SplinePath>(spline);
  return m;
}

// The spline's points at a fine step of its parameter, as a polyline.
std::vector<Vector3> SplinePolyline(const SplinePath& spline, int perSpan) {
  std::vector<Vector3> line;
  AxisPosition from = ToAxisPosition(spline.points.front());
  const smooth::Curve curve = smooth::Curve::OfSpline(spline, from, ToAxisPosition(spline.points.back()));
  const int count = perSpan * static_cast<int>(spline.points.size());
  for (int i = 0; i <= count; ++i) {
    AxisPosition p;
    curve.PositionAt(curve.Length() * i / count, p);
    line.push_back(ToVector3(p));
  }
  return line;
}

double ToPolyline(const Vector3& p, const std::vector<Vector3>& line) {
  double best = INFINITY;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Vector3 ab = line[i] - line[i - 1];
    const double k = std::clamp(Dot(p - line[i - 1], ab) / Dot(ab, ab), 0.0, 1.0);
    const Vector3 d = p - (line[i - 1] + ab * k);
    best = std::max(0.0, std::min(best, std::sqrt(Dot(d, d))));
  }
  return best;
}

TEST(SmoothCurves, SplinesRunOnTheirCurveAndThroughSmoothJoins) {
  // An S-curve, and a closed-looking loop of a dozen points round a circle of radius 20.
  std::vector<Vector3> loop;
  for (int k = 0; k <= 12; ++k)
    loop.push_back({20 * std::sin(2 * kPi * k / 12.5), 20 * (1 - std::cos(2 * kPi * k / 12.5)), 0.1 * k});
  const std::vector<Vector3> shapes[] = {
      {{0, 0, 0}, {10, 0, 0}, {20, 10, 0}, {30, 10, 0}, {40, 0, 0}, {50, 0, 0}},
      loop,
  };
  const MotionLimits limits[] = {{}, {200, 2000, 1e5}};
  for (const auto& points : shapes)
    for (const MotionLimits& l : limits) {
      const SplinePath whole = UniformSpline(points);
      // The same curve as two splines joined C2 at a knot: insert it twice more and cut there.
      SplinePath cut = whole;
      const double middle = std::floor(0.5 * static_cast<double>(points.size() - 3));
      InsertKnot(cut, middle);
      InsertKnot(cut, middle);
      std::size_t join = 0;
      while (cut.knots[join] < middle) ++join;  // the first of its three
      SplinePath first, second;
      first.knots.assign(cut.knots.begin(), cut.knots.begin() + static_cast<std::ptrdiff_t>(join) + 3);
      first.knots.push_back(middle);
      first.points.assign(cut.points.begin(), cut.points.begin() + static_cast<std::ptrdiff_t>(first.knots.size()) - 4);
      second.knots.push_back(middle);
      second.knots.insert(second.knots.end(), cut.knots.begin() + static_cast<std::ptrdiff_t>(join), cut.knots.end());
      second.points.assign(cut.points.begin() + static_cast<std::ptrdiff_t>(first.points.size()) - 1, cut.points.end());
      ASSERT_EQ(second.knots.size(), second.points.size() + 4);

      const std::vector<Vector3> polyline = SplinePolyline(whole, 400);
      const std::vector<ProgramMove> one = {SplineMove(whole, 100)};
      const std::vector<ProgramMove> two = {SplineMove(first, 100), SplineMove(second, 100)};
      SmoothPlanner planner;
      const TourRun a = Stream(planner, l, one, 0);
      const TourRun b = Stream(planner, l, two, 1);
      for (const TourRun* run : {&a, &b}) {
        double worst = 0.0;
        for (const MotionSample& s : run->samples) worst = std::max(worst, ToPolyline(ToVector3(s.position), polyline));
        // The polyline's chords lie inside the curve by κ·h²/8, about 1e-6 here.
        ExpectRuns(*run, run == &a ? one : two, planner.Settings().tolerance, worst - 1e-5,
                   run == &a ? "one spline" : "two splines");
        EXPECT_LE(worst, 1e-5) << "a spline is run as it is";
      }
      // Through the join at about the speed the one spline has there: no stop. Sections are cut
      // differently on the two, so the times differ by a few per cent.
      EXPECT_LE(b.samples.back().time, 1.05 * a.samples.back().time);
      std::size_t k = 0;
      while (k < b.samples.size() && b.samples[k].move == 0) ++k;
      ASSERT_LT(k, b.samples.size());
      const Vector3 at = ToVector3(b.samples[k].position);
      double nearest = INFINITY, speed = 0.0;
      for (const MotionSample& s : a.samples) {
        const Vector3 d = ToVector3(s.position) - at;
        if (Dot(d, d) < nearest) {
          nearest = Dot(d, d);
          speed = s.pathSpeed;
        }
      }
      EXPECT_GE(b.samples[k].pathSpeed, 0.5 * speed);
    }
}

// Lines and arcs of a slot with a corner and a stop: the skipped time line is the stepped one to
// within a cycle, move by move; and moves added while the planner runs, one every few cycles,
// never make the position jump and keep every limit.
TEST(SmoothCurves, SkippingAndAddingWhileRunningAgreeWithStepping) {
  std::vector<ProgramMove> moves;
  for (int lap = 0; lap < 3; ++lap) {
    moves.push_back(Line(At(20, 0), 100));
    moves.push_back(Arc(At(20, 8), 100, GcodePlane::XY, 20, 4, kPi));
    moves.push_back(Line(At(0, 8), 100));
    moves.push_back(Arc(At(0, 0), 100, GcodePlane::XY, 0, 4, kPi));
  }
  moves[5].endCorner = CornerMode::ExactStop;
  moves[6].target = At(0, 12);  // a corner off the arc
  moves[7].path.arc.centreSecond = 6;
  moves[7].path.arc.sweep = kPi;
  moves[7].target = At(0, 0);
  const MotionLimits limits{200, 1000, 1e5};
  SmoothPlanner stepped;
  const TourRun run = Stream(stepped, limits, moves, 0);
  ExpectRuns(run, moves, stepped.Settings().tolerance, LargestDeviation(run, moves), "stepped");
  SmoothPlanner skipped;
  MoveList list(moves);
  TourRequest request;
  request.limits = limits;
  std::vector<MoveTiming> timings;
  const TourOutcome outcome =
      TimeTour(skipped, request, list, 0, [&](const MoveTiming& timing) { timings.push_back(timing); });
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  ASSERT_EQ(timings.size(), moves.size());
  for (const MovePlan& plan : run.plans) {
    EXPECT_NEAR(timings[plan.move].start, plan.startTime, kCycleTime) << "move " << plan.move;
    EXPECT_NEAR(timings[plan.move].duration, plan.duration, kCycleTime) << "move " << plan.move;
  }
  EXPECT_NEAR(outcome.totalTime, run.samples.back().time, kCycleTime);

  for (int addEvery : {1, 50, 400}) {
    SmoothPlanner planner;
    MotionAnalysis analysis;
    std::size_t next = 0;
    int cycle = 0;
    double worstStep = 0.0;
    AxisPosition previous;
    while (next < moves.size() || planner.Queued() > 0) {
      if (cycle++ % addEvery == 0 && next < moves.size()) planner.Add(RequestFor(request, moves[next++]));
      if (!planner.Step()) continue;
      if (planner.StartedMove()) analysis(planner.Plan());
      analysis(planner.Sample());
      const Vector3 d = ToVector3(planner.Sample().position) - ToVector3(previous);
      worstStep = std::max(worstStep, std::sqrt(Dot(d, d)));
      previous = planner.Sample().position;
      ASSERT_LT(cycle, 1'000'000);
    }
    const MotionReport report = analysis.Finish();
    EXPECT_TRUE(report.limitsHeld()) << "every " << addEvery << "\n" << FormatViolations(report);
    // A cycle never travels further than the feed allows; 1e-9 covers rounding.
    EXPECT_LE(worstStep, 100 * kCycleTime * (1 + 1e-9)) << "every " << addEvery;
    EXPECT_EQ(previous, moves.back().target);
  }
}

// Programs of lines and arcs drawn at random: tangent joins and corners, arcs of either hand in
// every plane, helices, radii over decades, exact stops; every limit and the tolerance hold.
TEST(SmoothCurves, GeneratedLinesAndArcsKeepEveryLimitAndTheTolerance) {
  const MotionLimits limits[] = {{}, {200, 1000, 1e6}, {50, 20, 100}, {3000, 20000, 1e7}};
  std::uint32_t seed = 11;
  for (const MotionLimits& l : limits)
    for (double tolerance : {0.01, 0.2})
      for (int program = 0; program < 3; ++program) {
        std::mt19937 random(seed++);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<ProgramMove> moves;
        AxisPosition at;
        Vector3 heading{1, 0, 0};
        for (int k = 0; k < 24; ++k) {
          const double size = std::pow(10.0, -1.0 + 3.0 * unit(random));
          const bool tangent = unit(random) < 0.6;
          if (!tangent) {
            const double turn = (unit(random) - 0.5) * kPi;
            heading = {heading.x * std::cos(turn) - heading.y * std::sin(turn),
                       heading.x * std::sin(turn) + heading.y * std::cos(turn), 0};
          }
          if (unit(random) < 0.5) {
            AxisPosition target = at;
            target[0] += heading.x * size;
            target[1] += heading.y * size;
            if (unit(random) < 0.2) target[2] += 0.3 * size;
            moves.push_back(Line(target, l.feedrate));
            at = target;
          } else {
            // An arc in X, Y leaving along the heading, of either hand; sometimes a helix.
            const double hand = unit(random) < 0.5 ? -1.0 : 1.0;
            const double radius = size * (0.2 + unit(random));
            const double sweep = hand * (0.1 + 1.9 * kPi * unit(random));
            const double cx = at[0] - hand * heading.y * radius, cy = at[1] + hand * heading.x * radius;
            const double start = std::atan2(at[1] - cy, at[0] - cx);
            AxisPosition target = at;
            target[0] = cx + radius * std::cos(start + sweep);
            target[1] = cy + radius * std::sin(start + sweep);
            if (unit(random) < 0.3) target[2] += 0.2 * radius;
            moves.push_back(Arc(target, l.feedrate, GcodePlane::XY, cx, cy, sweep));
            heading = {-hand * std::sin(start + sweep), hand * std::cos(start + sweep), 0};
            at = target;
          }
          if (unit(random) < 0.1) moves.back().endCorner = CornerMode::ExactStop;
        }
        for (std::size_t window : {std::size_t{0}, std::size_t{2}}) {
          SmoothPlanner planner({tolerance});
          const TourRun run = Stream(planner, l, moves, window);
          ExpectRuns(run, moves, tolerance, LargestDeviation(run, moves),
                     "seed " + std::to_string(seed - 1) + ", F " + std::to_string(l.feedrate) + ", tolerance " +
                         std::to_string(tolerance) + ", window " + std::to_string(window));
          if (::testing::Test::HasFailure()) return;
        }
      }
}

// Splines meet lines at corners and on their tangents, an arc turns A as it goes and a spline moves
// it evenly with its length: joins turn within the tolerance, those with further axes moving stop,
// and every limit holds, the further axes' too.
TEST(SmoothCurves, SplinesAndArcsAmongLinesAndFurtherAxesKeepEveryLimit) {
  const SplinePath bend = UniformSpline({{10, 0, 0}, {15, 0, 0}, {20, 5, 0}, {20, 10, 0}, {25, 15, 0}});
  SplinePath rising = UniformSpline({{30, 15, 0}, {35, 15, 1}, {40, 20, 2}, {45, 20, 2}});
  std::vector<ProgramMove> moves = {
      Line(At(10, 0), 150),
      SplineMove(bend, 150),  // along the line's heading
      Line(At(30, 15), 150),  // off the spline's end at an angle
      SplineMove(rising, 150),
      Arc(At(45, 30, 2, 90), 150, GcodePlane::XY, 45, 25, kPi),  // turns A by 90 on the way
      Line(At(30, 30, 2, 90), 150),
  };
  ProgramMove withA = SplineMove(UniformSpline({{30, 30, 2}, {25, 30, 2}, {20, 35, 2}, {15, 30, 2}}), 150);
  withA.target[3] = 150;
  moves.push_back(withA);
  moves.push_back(Line(At(0, 30, 2, 150), 150));
  const std::vector<ProgramMotion> motions = Motions(moves);
  std::vector<std::vector<Vector3>> polylines(moves.size());
  for (std::size_t m = 0; m < moves.size(); ++m)
    if (moves[m].path.shape == PathShape::Spline) polylines[m] = SplinePolyline(*moves[m].path.spline, 400);
  for (const MotionLimits& limits : {MotionLimits{}, MotionLimits{300, 3000, 1e5}})
    for (std::size_t window : {std::size_t{0}, std::size_t{2}}) {
      SmoothPlanner planner;
      const TourRun run = Stream(planner, limits, moves, window);
      double worst = 0.0;
      for (const MotionSample& s : run.samples) {
        double best = INFINITY;
        for (std::size_t m = s.move > 2 ? s.move - 2 : 0; m <= s.move + 2 && m < moves.size(); ++m)
          best = std::min(best, polylines[m].empty() ? DistanceFromMotion(motions[m], ToVector3(s.position))
                                                     : ToPolyline(ToVector3(s.position), polylines[m]));
        worst = std::max(worst, best);
      }
      // The splines' polylines lie inside them by κ·h²/8, below 1e-5 here.
      ExpectRuns(run, moves, planner.Settings().tolerance, worst - 1e-5, "window " + std::to_string(window));
    }
}

// The pieces themselves: an arc's points are the program's for the same share of the angle, its
// length is the helix's, and positions along s are smooth to far below what a cycle's third
// difference reads.
TEST(SmoothCurves, ArcPieceFollowsTheProgramsArcSmoothly) {
  const double radius = 7, sweep = -2.5 * kPi, rise = 3;
  ProgramMotion motion;
  motion.kind = MotionKind::Arc;
  motion.start = At(radius, 0, 0, 10);
  motion.end = At(radius * std::cos(sweep), radius * std::sin(sweep), rise, 40);
  motion.arc = {GcodePlane::XY, 0, 0, radius, radius, 0, sweep, 0};
  const ArcPath path{0, 1, 2, 0, 0, sweep};
  const smooth::Curve curve = smooth::Curve::OfArc(path, motion.start, motion.end);
  ASSERT_TRUE(curve.Runs());
  const double length = std::hypot(radius * std::abs(sweep), rise);
  EXPECT_NEAR(curve.Length(), length, 1e-12 * length);
  for (double share : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0}) {
    AxisPosition p;
    curve.PositionAt(share * curve.Length(), p);
    const AxisPosition q = PointOnArc(motion, share);
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) EXPECT_NEAR(p[axis], q[axis], 1e-11) << share;
  }
  // Third differences at a 1 ms step of 100 units/s: the helix's own jerk v³·|P'''| plus noise.
  const double h = 0.1;
  const double expected = std::pow(100.0, 3) * radius / (radius * radius + std::pow(rise / sweep, 2)) /
                          std::sqrt(radius * radius + std::pow(rise / sweep, 2));
  for (double s = 1.0; s + 3 * h < curve.Length(); s += 1.3) {
    AxisPosition p[4];
    for (int i = 0; i < 4; ++i) curve.PositionAt(s + i * h, p[i]);
    const Vector3 third = (ToVector3(p[3]) - ToVector3(p[2]) * 3.0 + ToVector3(p[1]) * 3.0 - ToVector3(p[0])) * 1e9;
    EXPECT_NEAR(std::sqrt(Dot(third, third)), expected, 1e-3 * expected) << s;
  }
}

// A spline piece ends exactly on its end points, and between its knots its positions follow s
// so smoothly that third differences at a cycle's step read the curve's own P''' (a cubic's third
// derivative jumps at its knots, where no such window is taken).
TEST(SmoothCurves, SplinePieceIsSmoothBetweenItsKnotsAndEndsExactly) {
  const SplinePath spline = UniformSpline({{0, 0, 0}, {10, 0, 1}, {20, 10, 2}, {30, 10, 2}, {40, 0, 1}, {50, 0, 0}});
  const AxisPosition from = At(0, 0, 0, 5), to = At(50, 0, 0, 25);
  const smooth::Curve curve = smooth::Curve::OfSpline(spline, from, to);
  ASSERT_TRUE(curve.Runs());
  AxisPosition p;
  curve.PositionAt(0.0, p);
  EXPECT_EQ(p, from);
  curve.PositionAt(curve.Length(), p);
  EXPECT_EQ(p, to);
  // The further axes go evenly with s.
  curve.PositionAt(0.25 * curve.Length(), p);
  EXPECT_NEAR(p[3], 10.0, 1e-12);
  const std::vector<double> knots = curve.SpanEnds();
  ASSERT_EQ(knots.size(), 2u);
  const double v = 100, h = v * kCycleTime;
  double largest = 0.0, worst = 0.0;
  for (double s = 0.0; s + 3 * h <= curve.Length(); s += 0.01) {
    if (std::any_of(knots.begin(), knots.end(), [&](double k) { return k >= s && k <= s + 3 * h; })) continue;
    Vector3 q[4];
    for (int i = 0; i < 4; ++i) {
      curve.PositionAt(s + i * h, p);
      q[i] = ToVector3(p);
    }
    const Vector3 third = (q[3] - q[2] * 3.0 + q[1] * 3.0 - q[0]) * (1.0 / (h * h * h));
    const Vector3 expected = curve.FrameAt(s + 1.5 * h).third;
    const Vector3 d = third - expected;
    worst = std::max(worst, std::sqrt(Dot(d, d)));
    largest = std::max(largest, std::sqrt(Dot(expected, expected)));
  }
  // The difference's own truncation, of order h²·|P⁽⁵⁾|, stays below a quarter of the bound here
  // (6e-6 of 2.4e-5); noise ε in the positions reads as 8ε/h³, so the bound leaves room for about
  // 2e-9 units of it.
  EXPECT_LE(worst, 1e-3 * largest) << "largest " << largest;
}

}  // namespace
}  // namespace korvath
