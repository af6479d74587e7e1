#include "fuzz/curve_cases.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

namespace korvath::fuzzing {
namespace {

double Decade(FuzzedDataProvider& in, double lowExponent, double highExponent) {
  return std::pow(10.0, in.ConsumeFloatingPointInRange(lowExponent, highExponent));
}

// Rodrigues' rotation of v about a unit axis.
Vector3 Rotated(const Vector3& v, const Vector3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0 - c));
}

// A unit vector; along X when the bytes give no direction.
Vector3 Unit(FuzzedDataProvider& in) {
  const Vector3 v{in.ConsumeFloatingPointInRange(-1.0, 1.0), in.ConsumeFloatingPointInRange(-1.0, 1.0),
                  in.ConsumeFloatingPointInRange(-1.0, 1.0)};
  const double length = Length(v);
  return length > 1e-6 ? v * (1.0 / length) : Vector3{1, 0, 0};
}

// A unit vector square to `v` (itself unit).
Vector3 Square(const Vector3& v, const Vector3& hint) {
  Vector3 s = Cross(v, hint);
  if (Length(s) < 1e-6) s = Cross(v, std::fabs(v.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0});
  return s * (1.0 / Length(s));
}

// The path axes set to `p`, the further axes kept.
AxisPosition WithPath(AxisPosition base, const Vector3& p) {
  base[0] = p.x;
  base[1] = p.y;
  base[2] = p.z;
  return base;
}

// Where the program is, the way it heads, and what its next moves carry.
struct Pen {
  AxisPosition at;
  Vector3 heading{1, 0, 0};
  double feedrate = 100.0;
  std::optional<double> tolerance;
  std::vector<ProgramMove>* moves = nullptr;
  std::size_t budget = 0;  // moves still allowed

  ProgramMove& Add(const AxisPosition& target) {
    ProgramMove m;
    m.target = target;
    m.feedrate = feedrate;
    m.tolerance = tolerance;
    m.sourceLine = moves->size() + 1;
    const Vector3 d = ToVector3(target) - ToVector3(at);
    if (Length(d) > 0.0) heading = d * (1.0 / Length(d));
    at = target;
    --budget;
    moves->push_back(m);
    return moves->back();
  }
};

// What a program does between two moves: a new feedrate or path tolerance, a stop, a dwell.
void AddEvent(FuzzedDataProvider& in, Pen& pen) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: pen.feedrate = Decade(in, -1.0, 4.0); break;
    case 1:
      pen.tolerance.reset();
      if (in.ConsumeBool()) pen.tolerance = Decade(in, -3.0, 0.0);
      break;
    case 2:
      if (!pen.moves->empty()) pen.moves->back().endCorner = CornerMode::ExactStop;
      break;
    case 3:
      if (!pen.moves->empty()) pen.moves->back().dwell = in.ConsumeFloatingPointInRange(0.0, 0.05);
      break;
    case 4:  // a repeat of the last target: a move of no length
      if (pen.budget > 0) pen.Add(pen.at);
      break;
    default: pen.heading = Rotated(pen.heading, Unit(in), in.ConsumeFloatingPointInRange(0.0, kPi)); break;
  }
}

// Chords of a curve of constant turn per piece (a circle, a helix, or straight on), after a turn of
// any angle; the chord length varies by up to its jitter and every point is off by up to the noise.
// Now and then a piece within the run carries an event.
void AddRun(FuzzedDataProvider& in, Pen& pen) {
  if (pen.budget == 0) return;
  // Mostly a few dozen, now and then all that are left.
  const double most = static_cast<double>(pen.budget);
  const auto count = static_cast<std::size_t>(std::pow(most, in.ConsumeProbability<double>()));
  const double chord = Decade(in, -4.0, std::log10(5.0));
  const double jitter = in.ConsumeBool() ? 0.0 : in.ConsumeFloatingPointInRange(0.0, 0.9);
  const double radius = in.ConsumeIntegralInRange(0, 4) == 0 ? INFINITY : Decade(in, -2.0, 3.0);
  const double noise = in.ConsumeBool() ? 0.0 : Decade(in, -7.0, -3.0);
  pen.heading = Rotated(pen.heading, Unit(in), in.ConsumeFloatingPointInRange(0.0, kPi));
  // In the plane square to this axis, or winding about a tilted one.
  const Vector3 axis = in.ConsumeBool() ? Square(pen.heading, Vector3{0, 0, 1}) : Unit(in);
  const double sign = in.ConsumeBool() ? 1.0 : -1.0;
  const std::size_t eventAt = in.ConsumeIntegralInRange<std::size_t>(0, 3 * count);
  std::minstd_rand random(in.ConsumeIntegral<std::uint32_t>());
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Vector3 ideal = ToVector3(pen.at), heading = pen.heading;
  for (std::size_t k = 0; k < count && pen.budget > 0; ++k) {
    const double length = chord * (1.0 + jitter * unit(random));
    if (std::isfinite(radius)) heading = Rotated(heading, axis, sign * length / radius);
    ideal = ideal + heading * length;
    const Vector3 off{unit(random), unit(random), unit(random)};
    pen.Add(WithPath(pen.at, ideal + off * noise));
    if (k == eventAt) AddEvent(in, pen);
  }
  pen.heading = heading;
}

// A line of any length, on along the heading or turned.
void AddLine(FuzzedDataProvider& in, Pen& pen) {
  if (in.ConsumeBool()) pen.heading = Rotated(pen.heading, Unit(in), in.ConsumeFloatingPointInRange(0.0, kPi));
  const double length = Decade(in, -4.0, 3.0);
  pen.Add(WithPath(pen.at, ToVector3(pen.at) + pen.heading * length));
}

// An arc in a coordinate plane, tangent to the heading or not, of either hand, up to two turns,
// its end radius off the start's by the program's rounding, sometimes a helix or turning A.
void AddArc(FuzzedDataProvider& in, Pen& pen) {
  static constexpr std::size_t kPlanes[][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};  // XY, ZX, YZ and their normals
  const auto& plane = kPlanes[in.ConsumeIntegralInRange(0, 2)];
  const std::size_t f = plane[0], s = plane[1], n = plane[2];
  const double radius = Decade(in, -3.0, 3.0);
  const bool full = in.ConsumeIntegralInRange(0, 7) == 0;
  const double sweep = (in.ConsumeBool() ? 1.0 : -1.0) * (full ? 2.0 * kPi : in.ConsumeFloatingPointInRange(1e-3, 4.0 * kPi));
  const double hand = sweep > 0.0 ? 1.0 : -1.0;
  const AxisValues h{pen.heading.x, pen.heading.y, pen.heading.z};
  double start = in.ConsumeFloatingPointInRange(-kPi, kPi);  // the start's angle about the centre
  if (in.ConsumeBool() && std::hypot(h[f], h[s]) > 1e-6)
    start = std::atan2(-hand * h[f], hand * h[s]);  // the heading is the arc's tangent
  ProgramMove arc;
  arc.path.shape = PathShape::Arc;
  arc.path.arc = {f, s, n, pen.at[f] - radius * std::cos(start), pen.at[s] - radius * std::sin(start), sweep};
  AxisPosition target = pen.at;
  if (full) {
    // A whole circle back to its start, or a whole helix turn.
    if (in.ConsumeBool()) target[n] += Decade(in, -3.0, 1.0);
  } else {
    const double end = radius * (1.0 + (in.ConsumeBool() ? 0.0 : in.ConsumeFloatingPointInRange(-1e-3, 1e-3)));
    target[f] = arc.path.arc.centreFirst + end * std::cos(start + sweep);
    target[s] = arc.path.arc.centreSecond + end * std::sin(start + sweep);
    if (in.ConsumeIntegralInRange(0, 3) == 0) target[n] += in.ConsumeFloatingPointInRange(-1.0, 1.0) * radius;
  }
  if (in.ConsumeIntegralInRange(0, 5) == 0) target[3] += in.ConsumeFloatingPointInRange(-90.0, 90.0);
  ProgramMove& m = pen.Add(target);
  m.path = arc.path;
  AxisValues tangent{};
  tangent[f] = -hand * std::sin(start + sweep);
  tangent[s] = hand * std::cos(start + sweep);
  pen.heading = {tangent[0], tangent[1], tangent[2]};
}

// The further axes turning, with the path or standing.
void AddFurtherAxes(FuzzedDataProvider& in, Pen& pen) {
  AxisPosition target = pen.at;
  target[in.ConsumeIntegralInRange<std::size_t>(kPathAxes, kAxisCount - 1)] += Decade(in, -4.0, 2.0) * (in.ConsumeBool() ? 1 : -1);
  if (in.ConsumeBool()) target = WithPath(target, ToVector3(pen.at) + pen.heading * Decade(in, -3.0, 1.0));
  pen.Add(target);
}

void DecodeProgram(FuzzedDataProvider& in, Pen& pen, int runWeight) {
  while (pen.budget > 0 && in.remaining_bytes() > 0) {
    const int kind = in.ConsumeIntegralInRange(0, runWeight + 3);
    if (kind == 0)
      AddLine(in, pen);
    else if (kind == 1)
      AddArc(in, pen);
    else if (kind == 2)
      AddFurtherAxes(in, pen);
    else if (kind == 3)
      AddEvent(in, pen);
    else
      AddRun(in, pen);
  }
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

FitCase DecodeFitCase(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  FitCase c;
  FitSettings& s = c.settings;
  if (in.ConsumeBool()) s.tolerance = Decade(in, -3.0, 0.0);
  // Short runs, to cut often and continue curves from their predecessors' ends.
  if (in.ConsumeBool()) s.maxRun = in.ConsumeIntegralInRange<std::size_t>(3, 64);
  if (in.ConsumeIntegralInRange(0, 3) == 0) s.pointsPerSpan = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  if (in.ConsumeIntegralInRange(0, 3) == 0) s.cornerAngle = in.ConsumeFloatingPointInRange(0.01, 1.5);
  if (in.ConsumeIntegralInRange(0, 3) == 0) s.smoothing = Decade(in, -2.0, 0.5);
  Pen pen;
  pen.moves = &c.moves;
  pen.budget = kMaxFitMoves;
  pen.feedrate = Decade(in, -1.0, 4.0);
  DecodeProgram(in, pen, 8);
  return c;
}

CurveCase DecodeCurveCase(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  CurveCase c;
  c.limits.feedrate = Decade(in, -1.0, 4.0);
  c.limits.accel = Decade(in, -1.0, 5.0);
  c.limits.jerk = Decade(in, -1.0, 6.0);
  if (in.ConsumeBool()) c.tolerance = Decade(in, -3.0, 0.0);
  c.window = in.ConsumeIntegralInRange<std::size_t>(1, 5);
  Pen pen;
  pen.moves = &c.moves;
  pen.budget = kMaxCurveMoves;
  pen.feedrate = c.limits.feedrate;
  DecodeProgram(in, pen, 3);
  return c;
}

std::string DescribeFitSettings(const FitSettings& s) {
  return "tolerance " + Number(s.tolerance) + ", share " + Number(s.share) + ", longestLine " + Number(s.longestLine) +
         ", cornerAngle " + Number(s.cornerAngle) + ", maxRun " + std::to_string(s.maxRun) + ", pointsPerSpan " +
         std::to_string(s.pointsPerSpan) + ", smoothing " + Number(s.smoothing) + ", maxRounds " +
         std::to_string(s.maxRounds) + "\n";
}

std::string DescribeMoves(const std::vector<ProgramMove>& moves) {
  std::string s;
  for (const ProgramMove& m : moves) {
    s += std::to_string(m.sourceLine) + ": (";
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) s += (axis ? ", " : "") + Number(m.target[axis]);
    s += ") F " + Number(m.feedrate);
    if (m.tolerance) s += " P " + Number(*m.tolerance);
    if (m.endCorner == CornerMode::ExactStop) s += " stop";
    if (m.dwell > 0.0) s += " dwell " + Number(m.dwell);
    if (m.path.shape == PathShape::Arc) {
      const ArcPath& a = m.path.arc;
      s += " arc axes " + std::to_string(a.first) + std::to_string(a.second) + std::to_string(a.normal) +
           " centre (" + Number(a.centreFirst) + ", " + Number(a.centreSecond) + ") sweep " + Number(a.sweep);
    } else if (m.path.shape == PathShape::Spline) {
      s += " spline of " + std::to_string(m.path.spline->points.size()) + " control points";
    }
    s += "\n";
  }
  return s;
}

}  // namespace korvath::fuzzing
