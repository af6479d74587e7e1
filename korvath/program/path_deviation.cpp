#include <korvath/program/path_deviation.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace korvath {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr int kNewtonSteps = 30;

double LineDistance(const Vector3& a, const Vector3& b, const Vector3& p) {
  const Vector3 d = b - a;
  const double squared = Dot(d, d);
  const double t = squared > 0.0 ? std::clamp(Dot(p - a, d) / squared, 0.0, 1.0) : 0.0;
  const Vector3 e = a + d * t - p;
  return Length(e);
}

// The arc as PointOnArc runs it, in X, Y, Z: the angle and the radius go evenly with u from 0 to
// 1, and so does the normal axis (a helix).
struct ArcCurve {
  double p1, p2, pn;  // the point, the first two relative to the centre
  double a0, sweep, r0, dr, n0, rise;

  // Half the squared distance's derivatives, and the squared distance, at u.
  struct Value {
    double squared, slope, curvature;
  };
  Value At(double u) const {
    const double angle = a0 + sweep * u, radius = r0 + dr * u;
    const double c = std::cos(angle), s = std::sin(angle);
    const double e1 = radius * c - p1, e2 = radius * s - p2, en = n0 + rise * u - pn;
    const double d1 = dr * c - radius * sweep * s, d2 = dr * s + radius * sweep * c;
    const double dd1 = -2.0 * dr * sweep * s - radius * sweep * sweep * c;
    const double dd2 = 2.0 * dr * sweep * c - radius * sweep * sweep * s;
    return {e1 * e1 + e2 * e2 + en * en, e1 * d1 + e2 * d2 + en * rise,
            d1 * d1 + d2 * d2 + rise * rise + e1 * dd1 + e2 * dd2};
  }

  // The squared distance at the local minimum Newton's method reaches from u.
  double Descend(double u) const {
    Value v = At(u);
    double best = v.squared;
    for (int step = 0; step < kNewtonSteps && v.curvature > 0.0; ++step) {
      const double next = std::clamp(u - v.slope / v.curvature, 0.0, 1.0);
      if (next == u) break;
      u = next;
      v = At(u);
      best = std::min(best, v.squared);
    }
    return best;
  }
};

double ArcDistance(const ProgramMotion& motion, const Vector3& point) {
  const ProgramArc& arc = motion.arc;
  const PlaneAxes axes = AxesOf(arc.plane);
  const std::array<double, 3> p = {point.x, point.y, point.z};
  ArcCurve curve{};
  curve.p1 = p[axes.first] - arc.centreFirst;
  curve.p2 = p[axes.second] - arc.centreSecond;
  curve.pn = p[axes.normal];
  curve.a0 = arc.startAngle;
  curve.sweep = arc.sweep;
  curve.r0 = arc.startRadius;
  curve.dr = arc.endRadius - arc.startRadius;
  curve.n0 = motion.start[axes.normal];
  curve.rise = motion.end[axes.normal] - motion.start[axes.normal];
  if (curve.sweep == 0.0) return std::sqrt(curve.At(0.0).squared);

  // Starts: the ends, every place where the arc passes the point's angle (the minimum there for a
  // plain arc, near it for a helix), and every quarter turn for points near the axis.
  double best = std::min(curve.At(0.0).squared, curve.At(1.0).squared);
  const double lowest = std::min(0.0, curve.sweep), highest = std::max(0.0, curve.sweep);
  const double aligned = std::atan2(curve.p2, curve.p1) - curve.a0;
  for (double k = std::ceil((lowest - aligned) / kTurn); aligned + k * kTurn <= highest; ++k)
    best = std::min(best, curve.Descend((aligned + k * kTurn) / curve.sweep));
  const double quarters = std::ceil(std::abs(curve.sweep) / (kTurn / 4.0));
  for (double q = 0.0; q <= quarters; ++q) best = std::min(best, curve.Descend(q / quarters));
  return std::sqrt(best);
}

}  // namespace

double DistanceFromMotion(const ProgramMotion& motion, const Vector3& point) {
  switch (motion.kind) {
    case MotionKind::Arc:
      return ArcDistance(motion, point);
    case MotionKind::Rapid:
    case MotionKind::Feed:
      return LineDistance(ToVector3(motion.start), ToVector3(motion.end), point);
    case MotionKind::Dwell:
    case MotionKind::Stop:
      break;
  }
  return LineDistance(ToVector3(motion.end), ToVector3(motion.end), point);
}

PathDeviation::PathDeviation(const PathSearch& search) : search_(search) {}

namespace {

double MotionLength(const ProgramMotion& motion) {
  const Vector3 d = ToVector3(motion.end) - ToVector3(motion.start);
  const double straight = Length(d);
  if (motion.kind != MotionKind::Arc) return straight;
  // Long enough for the search's reach: the arc's length in its plane and the rise along it.
  const double radius = std::max(motion.arc.startRadius, motion.arc.endRadius);
  return std::max(straight, radius * std::abs(motion.arc.sweep));
}

}  // namespace

void PathDeviation::Add(const ProgramMotion& motion) {
  const double from = added_;
  added_ += MotionLength(motion);
  motions_.push_back({motion, from, added_});
}

bool PathDeviation::WantsMotions() const {
  const std::size_t after = motions_.size() - std::min(motions_.size(), cursor_ + 1);
  if (after >= search_.maxAhead) return false;
  if (after < search_.ahead) return true;
  return added_ - motions_[cursor_].to < search_.reach;
}

// Distances this close count as equal: far below any tolerance a path is held to, far above the
// rounding of a distance computed from coordinates of a few metres.
constexpr double kTieDistance = 1e-9;

double PathDeviation::Distance(const Vector3& point, std::size_t runningLine) {
  if (motions_.empty()) return std::numeric_limits<double>::infinity();
  const std::size_t first = cursor_ - std::min(cursor_, search_.behind);
  double best = std::numeric_limits<double>::infinity();
  std::size_t closest = cursor_;
  std::size_t bound = motions_.size();  // the furthest motion the cursor may move on to
  for (std::size_t i = first; i < motions_.size(); ++i) {
    if (runningLine != 0 && bound == motions_.size() && i >= cursor_ && motions_[i].motion.line > runningLine)
      bound = i;
    if (i > cursor_) {
      const std::size_t ahead = i - cursor_;
      if (ahead > search_.maxAhead) break;
      if (ahead > search_.ahead && motions_[i].from - motions_[cursor_].to > search_.reach) break;
    }
    // The earliest of equally close motions keeps the cursor from running ahead along a path that
    // comes back near itself; "equally" allows for the rounding of the distances themselves.
    const double distance = DistanceFromMotion(motions_[i].motion, point);
    if (distance < best - kTieDistance) {
      best = distance;
      closest = i;
    }
  }
  cursor_ = std::max(cursor_, std::min(closest, bound));
  while (cursor_ > search_.behind) {
    motions_.pop_front();
    --cursor_;
  }
  return best;
}

void PathDeviation::Measure(const MotionSample& sample) {
  const Vector3 point = ToVector3(sample.position);
  const double distance = Distance(point, sample.sourceLine);
  if (samples_++ == 0 || distance > largest_.distance)
    largest_ = {distance, sample.time, sample.move, sample.sourceLine, point};
}

}  // namespace korvath
