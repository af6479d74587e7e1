// libFuzzer entry for the fitting stage: every input decodes to a program of runs of short lines
// (1e-4 to 5 mm, any turn, noise), lines, arcs, further-axis moves, stops and dwells, which
// CurveFitSource fits. Every move read comes out once, as itself or inside one curve; the last
// target is the program's to the bit; every curve starts and ends on its run's points, holds a run
// the rules allow, and lies within the fit's share of the tolerance of it, as measured here.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <korvath/fit/curve_fit_source.h>
#include "fuzz/curve_cases.h"

namespace {

using korvath::AxisPosition;
using korvath::ProgramMove;
using korvath::SplinePath;
using korvath::Vector3;

double SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a, ap = p - a;
  const double squared = korvath::Dot(ab, ab);
  const double f = squared > 0.0 ? std::clamp(korvath::Dot(ap, ab) / squared, 0.0, 1.0) : 0.0;
  return korvath::Length(ap - ab * f);
}

double Turn(const Vector3& a, const Vector3& b) {
  const Vector3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return std::atan2(korvath::Length(c), korvath::Dot(a, b));
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

bool SameBits(const AxisPosition& a, const AxisPosition& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The largest distance either way between a curve and the polyline `q` it replaces, as far as it
// matters against `allowed`: of every point from the curve, and of the curve from the lines,
// sampled every 10 µm of its parameter and at least 32 times between points. A run turns at most
// 8·allowed/ℓ over a piece of length ℓ (the corner rule), so the distance peaks between samples
// by about 1/1000 of `allowed` above them, well inside the 1 % the fitter keeps in hand. Each distance is looked for among
// the nearest pieces first, then among more, then among all of them, only while it is still above
// `allowed`: a result above `allowed` is exact, and the work stays linear where the curve holds.
double Deviation(const SplinePath& curve, std::span<const Vector3> q, double allowed) {
  const std::size_t pieces = q.size() - 1;
  std::vector<double> u(q.size(), 0.0);
  for (std::size_t k = 1; k < q.size(); ++k) u[k] = u[k - 1] + korvath::Length(q[k] - q[k - 1]);
  const auto count = [&](std::size_t k) {
    return std::max<std::size_t>(32, static_cast<std::size_t>(std::ceil((u[k + 1] - u[k]) / 0.01)));
  };
  std::size_t total = 1;
  for (std::size_t k = 0; k < pieces; ++k) total += count(k);
  std::vector<Vector3> samples;
  samples.reserve(total);
  std::vector<std::size_t> firstSample(q.size());
  for (std::size_t k = 0; k < pieces; ++k) {
    firstSample[k] = samples.size();
    const double length = u[k + 1] - u[k];
    const std::size_t n = count(k);
    for (std::size_t j = 0; j < n; ++j)
      samples.push_back(
          korvath::EvaluateSpline(curve, u[k] + length * static_cast<double>(j) / static_cast<double>(n)).point);
  }
  firstSample[pieces] = samples.size();
  samples.push_back(korvath::EvaluateSpline(curve, u.back()).point);

  // Pieces either side of a point's own that are searched in the first rounds.
  constexpr std::size_t kReach[] = {1, 64, std::numeric_limits<std::size_t>::max()};
  const auto around = [&](std::size_t k, std::size_t reach, std::size_t count) {
    return std::pair{k > reach ? k - reach : 0, count - k > reach ? k + reach + 1 : count};
  };
  double worst = 0.0;
  // The curve from the lines.
  for (std::size_t k = 0; k < pieces; ++k)
    for (std::size_t i = firstSample[k]; i < firstSample[k + 1] + (k + 1 == pieces ? 1 : 0); ++i) {
      double best = INFINITY;
      for (std::size_t reach : kReach) {
        const auto [first, last] = around(k, reach, pieces);
        for (std::size_t j = first; j < last; ++j) best = std::min(best, SegmentDistance(samples[i], q[j], q[j + 1]));
        if (best <= allowed) break;
      }
      worst = std::max(worst, best);
    }
  // Every point from the curve: from its point at the same parameter, else from the chords between
  // samples.
  for (std::size_t k = 0; k < q.size(); ++k) {
    double best = korvath::Length(korvath::EvaluateSpline(curve, u[k]).point - q[k]);
    for (std::size_t reach : kReach) {
      if (best <= allowed) break;
      const auto [first, last] = around(k, reach, pieces);
      for (std::size_t i = firstSample[first]; i < firstSample[last]; ++i)
        best = std::min(best, SegmentDistance(q[k], samples[i], samples[i + 1]));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// One curve against the moves [first, first + curve.moves) it replaces, which start at `from`.
std::string CheckCurve(const ProgramMove& out, const std::vector<ProgramMove>& in, std::size_t first,
                       const AxisPosition& from, const korvath::FitSettings& settings) {
  const SplinePath& curve = *out.path.spline;
  const std::string at = "the curve for moves " + std::to_string(first + 1) + " to " +
                         std::to_string(first + curve.moves) + ": ";
  if (curve.moves < 3 || curve.moves > settings.maxRun)
    return at + "it replaces " + std::to_string(curve.moves) + " moves, not 3 to " + std::to_string(settings.maxRun);
  if (first + curve.moves > in.size()) return at + "it replaces more moves than are left";
  const ProgramMove& last = in[first + curve.moves - 1];
  if (!SameBits(out.target, last.target)) return at + "its target is not its last move's to the bit";
  if (curve.points.front() != korvath::ToVector3(from) || curve.points.back() != korvath::ToVector3(last.target))
    return at + "its control points do not start and end on the run's ends";
  korvath::MoveRequest request;
  request.target = out.target;
  request.feedrate = out.feedrate;
  request.accel = 1000.0;
  request.jerk = 10000.0;
  request.path = out.path;
  if (korvath::CheckMove(request, from).check == korvath::MoveCheck::BadShape) return at + "a planner refuses its shape";
  if (out.feedrate != last.feedrate || out.endCorner != last.endCorner || out.dwell != last.dwell ||
      out.tolerance != last.tolerance || out.sourceLine != last.sourceLine || curve.firstLine != in[first].sourceLine ||
      curve.lastLine != last.sourceLine)
    return at + "it does not carry its run's feedrate, stop, dwell, tolerance or lines";

  // The run is one the rules allow: short lines in X, Y, Z alone, one feedrate and tolerance,
  // stopping only at its end, no corner.
  std::vector<Vector3> points{korvath::ToVector3(from)};
  AxisPosition previous = from;
  for (std::size_t k = first; k < first + curve.moves; ++k) {
    const ProgramMove& m = in[k];
    const std::string move = at + "move " + std::to_string(k + 1) + " ";
    if (!m.path.IsLine()) return move + "is not a line";
    for (std::size_t axis = korvath::kPathAxes; axis < korvath::kAxisCount; ++axis)
      if (m.target[axis] != previous[axis]) return move + "turns a further axis";
    const double length = korvath::Length(korvath::ToVector3(m.target) - points.back());
    if (!(length > 0.0 && length <= settings.longestLine)) return move + "is " + Number(length) + " long";
    if (m.feedrate != last.feedrate || m.tolerance != last.tolerance) return move + "differs in feedrate or tolerance";
    if (k + 1 < first + curve.moves && (m.endCorner == korvath::CornerMode::ExactStop || m.dwell > 0.0))
      return move + "stops inside the curve";
    points.push_back(korvath::ToVector3(m.target));
    if (points.size() >= 3) {
      const std::size_t n = points.size();
      const double turn = Turn(points[n - 2] - points[n - 3], points[n - 1] - points[n - 2]);
      if (turn > settings.cornerAngle) return move + "starts after a corner of " + Number(turn) + " rad";
    }
    previous = m.target;
  }

  const double allowed = settings.share * last.tolerance.value_or(settings.tolerance);
  // The fitter keeps 1 % in hand for peaks between its samples; this margin is for rounding only.
  const double deviation = Deviation(curve, points, allowed);
  if (!(deviation <= allowed * (1.0 + 1e-6)))
    return at + "it lies " + Number(deviation) + " mm from its points or lines, more than " + Number(allowed);
  return {};
}

std::string CheckFit(const korvath::fuzzing::FitCase& c) {
  korvath::MoveList list(c.moves);
  korvath::CurveFitSource source(list, c.settings);
  std::vector<ProgramMove> out;
  ProgramMove move;
  while (source.Next(move)) {
    out.push_back(move);
    // Each output stands for at least one move read.
    if (out.size() > c.moves.size()) return "more moves came out than went in";
  }
  if (!source.Error().empty()) return "the source failed: " + source.Error();

  std::size_t next = 0, fitted = 0, curves = 0;
  AxisPosition from;
  for (const ProgramMove& m : out) {
    if (next == c.moves.size()) return "a move came out after every move read was accounted for";
    if (m.path.shape == korvath::PathShape::Spline) {
      if (std::string failure = CheckCurve(m, c.moves, next, from, c.settings); !failure.empty()) return failure;
      next += m.path.spline->moves;
      fitted += m.path.spline->moves;
      ++curves;
    } else {
      const ProgramMove& original = c.moves[next];
      const bool same = SameBits(m.target, original.target) && m.path.shape == original.path.shape &&
                        std::memcmp(&m.path.arc, &original.path.arc, sizeof m.path.arc) == 0 &&
                        m.feedrate == original.feedrate && m.endCorner == original.endCorner &&
                        m.dwell == original.dwell && m.tolerance == original.tolerance &&
                        m.sourceLine == original.sourceLine;
      if (!same) return "move " + std::to_string(next + 1) + " was to pass through unchanged";
      ++next;
    }
    from = m.target;
  }
  if (next != c.moves.size())
    return std::to_string(c.moves.size()) + " moves read, " + std::to_string(next) + " accounted for";
  if (!out.empty() && !SameBits(out.back().target, c.moves.back().target))
    return "the last target is not the program's to the bit";
  const korvath::FitStats& stats = source.Stats();
  if (stats.moves != c.moves.size() || stats.fitted != fitted || stats.curves != curves)
    return "the counts say " + korvath::DescribeFitStats(stats) + " of " + std::to_string(stats.moves) + ", the output " +
           std::to_string(fitted) + " into " + std::to_string(curves) + " of " + std::to_string(c.moves.size());
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvath::fuzzing::FitCase c = korvath::fuzzing::DecodeFitCase(data, size);
  const std::string failure = CheckFit(c);
  if (!failure.empty()) {
    std::fprintf(stderr, "\nPROPERTY FAILED: %s\nfit settings: %s%s", failure.c_str(),
                 korvath::fuzzing::DescribeFitSettings(c.settings).c_str(),
                 korvath::fuzzing::DescribeMoves(c.moves).c_str());
    std::abort();
  }
  return 0;
}
