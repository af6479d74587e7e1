#include <korvath/fit/curve_fit_source.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fit_checks.h"

namespace korvath {
namespace {

using fit_test::FitAll;
using fit_test::FixtureMoves;
using fit_test::MeasureDeviation;


double Turn(const Vector3& a, const Vector3& b) { return std::atan2(Length(Cross(a, b)), Dot(a, b)); }

Vector3 Rotated(const Vector3& v, const Vector3& unitAxis, double angle) {
  // Rodrigues' rotation formula.
  const double c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(unitAxis, v) * s + unitAxis * (Dot(unitAxis, v) * (1.0 - c));
}

ProgramMove LineTo(const Vector3& target, std::size_t line, double feedrate = 20.0) {
  ProgramMove move;
  move.target = ToAxisPosition(target);
  move.feedrate = feedrate;
  move.sourceLine = line;
  return move;
}

// What became of the moves: every output checked against the inputs it stands for. Returns the
// input index each output ends after (exclusive), for checks of where runs end.
struct Walk {
  std::vector<std::size_t> ends;
  std::vector<const ProgramMove*> curves;
  std::vector<std::size_t> curveFirst;  // input index of each curve's first move
};

Walk CheckOutputs(const std::vector<ProgramMove>& in, const std::vector<ProgramMove>& out, const FitSettings& settings,
                  const AxisPosition& origin = {}) {
  Walk walk;
  std::size_t next = 0;
  AxisPosition from = origin;
  for (const ProgramMove& move : out) {
    if (move.path.shape != PathShape::Spline) {
      EXPECT_LT(next, in.size());
      if (next >= in.size()) break;
      EXPECT_EQ(move.target, in[next].target) << "move " << next << " passes through unchanged";
      EXPECT_EQ(move.path.shape, in[next].path.shape);
      from = move.target;
      walk.ends.push_back(++next);
      continue;
    }
    const SplinePath& curve = *move.path.spline;
    EXPECT_GE(curve.moves, 3u);
    EXPECT_LE(curve.moves, settings.maxRun);
    EXPECT_LE(next + curve.moves, in.size());
    if (next + curve.moves > in.size()) break;
    const ProgramMove& last = in[next + curve.moves - 1];
    // The curve's ends are programmed points exactly, and a planner would take its shape.
    EXPECT_EQ(move.target, last.target);
    EXPECT_EQ(curve.points.front(), ToVector3(from));
    EXPECT_EQ(curve.points.back(), ToVector3(last.target));
    MoveRequest request;
    request.target = move.target;
    request.feedrate = move.feedrate;
    request.accel = 1000.0;
    request.jerk = 10000.0;
    request.path = move.path;
    EXPECT_NE(CheckMove(request, from).check, MoveCheck::BadShape) << "curve from move " << next;
    EXPECT_EQ(curve.firstLine, in[next].sourceLine);
    EXPECT_EQ(curve.lastLine, last.sourceLine);
    EXPECT_EQ(move.sourceLine, last.sourceLine);
    EXPECT_EQ(move.feedrate, last.feedrate);
    EXPECT_EQ(move.endCorner, last.endCorner);

    std::vector<Vector3> points{ToVector3(from)};
    for (std::size_t k = next; k < next + curve.moves; ++k) points.push_back(ToVector3(in[k].target));
    const double allowed = settings.share * last.tolerance.value_or(settings.tolerance);
    const fit_test::Deviation d = MeasureDeviation(curve, points);
    // The fitter samples more sparsely than this and keeps a margin for peaks between its samples;
    // this margin is for rounding only (4500 random polylines, 17 000 curves, found none above it).
    EXPECT_LE(d.pointsFromCurve, allowed * (1 + 1e-6)) << "curve from move " << next;
    EXPECT_LE(d.linesFromCurve, allowed * (1 + 1e-6)) << "curve from move " << next;
    // No corner sharper than the threshold inside a curve.
    for (std::size_t k = 1; k + 1 < points.size(); ++k)
      EXPECT_LE(Turn(points[k] - points[k - 1], points[k + 1] - points[k]), settings.cornerAngle)
          << "turn at the target of move " << next + k - 1;
    walk.curves.push_back(&move);
    walk.curveFirst.push_back(next);
    next += curve.moves;
    from = move.target;
    walk.ends.push_back(next);
  }
  EXPECT_EQ(next, in.size()) << "every move handed on";
  return walk;
}

// Chords of circular arcs of random radius and chord length, joined at random turns, every point
// off by up to 1e-4 mm: tessellated curves that are smooth, coarse, or corners, in a plane or
// winding as helices.
std::vector<ProgramMove> GeneratedPolyline(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto logUniform = [&](double lo, double hi) {
    return lo * std::pow(hi / lo, unit(rng));
  };
  std::vector<ProgramMove> moves;
  Vector3 at, direction{1, 0, 0};
  for (int piece = 0; piece < 8; ++piece) {
    Vector3 axis{0, 0, 1};
    if (unit(rng) < 0.3) axis = Vector3{0.2, 0.1, 1.0} * (1.0 / Length(Vector3{0.2, 0.1, 1.0}));
    const double sign = unit(rng) < 0.5 ? -1.0 : 1.0;
    direction = Rotated(direction, Vector3{0, 0, 1}, sign * logUniform(0.01, 179.0) * kPi / 180.0);
    const double radius = logUniform(0.5, 200.0), chord = logUniform(0.01, 5.0);
    const int count = 3 + static_cast<int>(unit(rng) * 60);
    for (int c = 0; c < count; ++c) {
      direction = Rotated(direction, axis, sign * chord / radius);
      at = at + direction * chord;
      const Vector3 noise{unit(rng) - 0.5, unit(rng) - 0.5, unit(rng) - 0.5};
      moves.push_back(LineTo(at + noise * 2e-4, moves.size() + 1));
    }
  }
  return moves;
}

TEST(CurveFitSource, GeneratedPolylinesKeepTolerancesEndsAndCorners) {
  const FitSettings settings;
  std::mt19937_64 rng(20261217);
  FitStats total;
  for (int run = 0; run < 60; ++run) {
    const std::vector<ProgramMove> in = GeneratedPolyline(rng);
    FitStats stats;
    const std::vector<ProgramMove> out = FitAll(in, settings, &stats);
    SCOPED_TRACE("polyline " + std::to_string(run));
    const Walk walk = CheckOutputs(in, out, settings);
    // Every vertex turning more than the threshold ends an output move.
    Vector3 before;
    for (std::size_t k = 0; k + 1 < in.size(); ++k) {
      const Vector3 a = ToVector3(in[k].target) - before, b = ToVector3(in[k + 1].target) - ToVector3(in[k].target);
      before = ToVector3(in[k].target);
      if (Turn(a, b) > settings.cornerAngle) {
        EXPECT_TRUE(std::binary_search(walk.ends.begin(), walk.ends.end(), k + 1)) << "corner at move " << k;
      }
    }
    EXPECT_EQ(stats.moves, in.size());
    EXPECT_EQ(stats.curves, walk.curves.size());
    total.moves += stats.moves;
    total.fitted += stats.fitted;
    total.curves += stats.curves;
  }
  std::printf("generated polylines: fitted %s of %zu\n", DescribeFitStats(total).c_str(), total.moves);
  // Most of these are smooth enough to fit: a stage that passed everything through would pass the
  // checks above.
  EXPECT_GT(total.fitted, total.moves / 2);
}

TEST(CurveFitSource, CircleOfChordsBecomesOneCurve) {
  const std::vector<ProgramMove> in = FixtureMoves("cam/c_circle_chords.ngc");
  const FitSettings settings;
  FitStats stats;
  const std::vector<ProgramMove> out = FitAll(in, settings, &stats);
  const Walk walk = CheckOutputs(in, out, settings);
  ASSERT_EQ(walk.curves.size(), 1u);
  EXPECT_EQ(walk.curves[0]->path.spline->moves, 314u);
  EXPECT_EQ(DescribeFitStats(stats), "314 moves into 1 curve");
  EXPECT_EQ(stats.moves, in.size());
}

TEST(CurveFitSource, SquareOfShortPiecesKeepsItsCorners) {
  const std::vector<ProgramMove> in = FixtureMoves("cam/d_square_pieces.ngc");
  const FitSettings settings;
  const std::vector<ProgramMove> out = FitAll(in, settings);
  const Walk walk = CheckOutputs(in, out, settings);
  std::vector<Vector3> ends;
  for (const ProgramMove* curve : walk.curves) ends.push_back(ToVector3(curve->target));
  const std::vector<Vector3> corners{{40, 0, -1}, {40, 40, -1}, {0, 40, -1}, {0, 0, -1}};
  EXPECT_EQ(ends, corners);
}

// A run cut short for memory goes on in the next curve with the same tangent and curvature.
TEST(CurveFitSource, CutRunsJoinWithEqualDerivatives) {
  const std::vector<ProgramMove> in = FixtureMoves("cam/c_circle_chords.ngc");
  for (const std::size_t maxRun : {5u, 50u, 157u}) {
    FitSettings settings;
    settings.maxRun = maxRun;
    const std::vector<ProgramMove> out = FitAll(in, settings);
    const Walk walk = CheckOutputs(in, out, settings);
    ASSERT_EQ(walk.curves.size(), (314 + maxRun - 1) / maxRun) << maxRun;
    for (std::size_t c = 1; c < walk.curves.size(); ++c) {
      const SplinePath& a = *walk.curves[c - 1]->path.spline;
      const SplinePath& b = *walk.curves[c]->path.spline;
      if (walk.curveFirst[c] != walk.curveFirst[c - 1] + a.moves) continue;  // not adjacent
      const CurvePoint end = EvaluateSpline(a, a.knots.back()), start = EvaluateSpline(b, b.knots.front());
      EXPECT_EQ(a.points.back(), b.points.front());
      // Both derivatives carry over through two control points: rounding of a few ulps.
      EXPECT_LE(Length(end.first - start.first), 1e-9 * Length(end.first)) << "join " << c;
      EXPECT_LE(Length(end.second - start.second), 1e-9 * Length(end.second)) << "join " << c;
    }
  }
}

// With one span and one round, three quarters of the circle cannot fit: the run is halved until
// its parts do, each part a curve from one programmed point to another.
TEST(CurveFitSource, RunsThatDoNotFitAreHalvedUntilTheyDo) {
  std::vector<ProgramMove> in;
  for (std::size_t k = 1; k <= 240; ++k) {
    const double angle = 0.02 * static_cast<double>(k);
    in.push_back(LineTo({10.0 * std::cos(angle) - 10.0, 10.0 * std::sin(angle), 0}, k));
  }
  FitSettings settings;
  settings.pointsPerSpan = 1000;
  settings.maxRounds = 1;
  FitStats stats;
  const std::vector<ProgramMove> out = FitAll(in, settings, &stats);
  const Walk walk = CheckOutputs(in, out, settings);
  EXPECT_GT(walk.curves.size(), 2u);
  EXPECT_EQ(stats.fitted, in.size());
}

enum class Breaks { Alone, Before, After };
struct BreakCase {
  const char* name;
  void (*change)(std::vector<ProgramMove>& moves);  // on 20 pieces of 0.2 mm along X
  std::size_t move;                                 // the move that breaks the run
  Breaks breaks;                                    // it passes through alone, or a run ends before it or with it
};

TEST(CurveFitSource, RunsEndAtWhatTheyMayNotCross) {
  const BreakCase cases[] = {
      {"rapid", [](auto& m) { m[10].feedrate = 200.0; }, 10, Breaks::Alone},
      {"feed change",
       [](auto& m) {
         for (std::size_t k = 10; k < m.size(); ++k) m[k].feedrate = 30.0;
       },
       10, Breaks::Before},
      {"tolerance change",
       [](auto& m) {
         for (std::size_t k = 10; k < m.size(); ++k) m[k].tolerance = 0.02;
       },
       10, Breaks::Before},
      {"exact stop", [](auto& m) { m[10].endCorner = CornerMode::ExactStop; }, 10, Breaks::After},
      {"dwell",
       [](auto& m) {
         ProgramMove dwell = m[10];
         dwell.dwell = 0.5;
         m.insert(m.begin() + 11, dwell);
       },
       11, Breaks::Alone},
      {"program stop",
       [](auto& m) {
         ProgramMove stop = m[10];
         stop.endCorner = CornerMode::ExactStop;
         m.insert(m.begin() + 11, stop);
       },
       11, Breaks::Alone},
      {"arc",
       [](auto& m) {
         m[10].path.shape = PathShape::Arc;
         m[10].path.arc.centreFirst = 2.0;
         m[10].path.arc.sweep = 0.1;
       },
       10, Breaks::Alone},
      {"long line",
       [](auto& m) {
         for (std::size_t k = 10; k < m.size(); ++k) m[k].target[0] += 2.5;
       },
       10, Breaks::Alone},
      {"further axis turns",
       [](auto& m) {
         for (std::size_t k = 10; k < m.size(); ++k) m[k].target[3] = 1.0;
       },
       10, Breaks::Alone},
      {"corner",
       [](auto& m) {
         for (std::size_t k = 10; k < m.size(); ++k) m[k].target = ToAxisPosition({2.0, 0.2 * double(k - 9), 0});
       },
       10, Breaks::Before},
  };
  const FitSettings settings;
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProgramMove> in;
    for (std::size_t k = 1; k <= 20; ++k) in.push_back(LineTo({0.2 * double(k), 0, 0}, k));
    c.change(in);
    const std::vector<ProgramMove> out = FitAll(in, settings);
    const Walk walk = CheckOutputs(in, out, settings);
    const auto endsAfter = [&](std::size_t count) {
      return std::binary_search(walk.ends.begin(), walk.ends.end(), count);
    };
    if (c.breaks == Breaks::Alone) {
      EXPECT_TRUE(endsAfter(c.move) && endsAfter(c.move + 1));
    } else {
      EXPECT_TRUE(endsAfter(c.breaks == Breaks::Before ? c.move : c.move + 1));
    }
    // The pieces on either side still become curves.
    EXPECT_EQ(walk.curves.size(), 2u);
  }
}

TEST(CurveFitSource, FiveAxisMovesPassThroughUnfitted) {
  const std::vector<ProgramMove> in = FixtureMoves("cam/f_swarf_five_axis.ngc");
  const std::vector<ProgramMove> out = FitAll(in, FitSettings{});
  const Walk walk = CheckOutputs(in, out, FitSettings{});
  std::vector<bool> turns(in.size(), false);
  AxisPosition from;
  for (std::size_t k = 0; k < in.size(); ++k) {
    for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
      turns[k] = turns[k] || in[k].target[axis] != from[axis];
    from = in[k].target;
  }
  ASSERT_GT(std::count(turns.begin(), turns.end(), true), 100);
  for (std::size_t c = 0; c < walk.curves.size(); ++c)
    for (std::size_t k = walk.curveFirst[c]; k < walk.curveFirst[c] + walk.curves[c]->path.spline->moves; ++k)
      EXPECT_FALSE(turns[k]) << "move " << k << " turns a further axis inside a curve";
}

class FailingSource final : public MoveSource {
 public:
  bool Next(ProgramMove& move) override {
    if (count_ == 5) return false;
    ++count_;
    move = LineTo({0.1 * double(count_), 0, 0}, count_);
    return true;
  }
  std::string Error() const override { return count_ == 5 ? "part.ngc:6:1: broken" : ""; }

 private:
  std::size_t count_ = 0;
};

TEST(CurveFitSource, HandsOnWhatItHasAndTheInnerError) {
  FailingSource failing;
  CurveFitSource source(failing);
  ProgramMove move;
  std::size_t count = 0;
  while (source.Next(move)) ++count;
  EXPECT_EQ(count, 1u);  // the five moves as one curve
  EXPECT_EQ(move.path.shape, PathShape::Spline);
  EXPECT_EQ(source.Error(), "part.ngc:6:1: broken");
}

}  // namespace
}  // namespace korvath
