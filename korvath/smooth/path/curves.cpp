/*
 * Turns arcs, splines and quintic joins into curves that can be asked for position, tangent and
 * curvature at a path length s. Each factory stores the shape over a parameter p, the angle swept
 * for an arc or segment index plus fraction for a polynomial, and then has Tabulate add up the
 * length panel by panel. Tabulate integrates the speed, so the shape must be complete before it
 * runs. Queries go the other way: ParameterAt finds p for s in that table, and Derivatives
 * evaluates the shape there.
 */
#include <korvath/smooth/path/curves.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvath::smooth {
namespace {


// Eight-point Gauss–Legendre rule on [−1, 1]: exact for polynomials to the fifteenth degree.
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
// Each weight serves the two nodes ±x. The four add up to 1, so a constant speed v over a width w
// gives 2v, times the half width w/2: v·w.
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Panels of the length table: an arc's every eighth of a half turn, a spline span's quarter, a
// join's eighth. Short enough that the rule is exact to the rounding on them.
constexpr double kArcPanel = kPi / 8.0;
// SpanEnds steps through the table by this count, so OfSpline must give every segment exactly this
// many panels.
constexpr std::size_t kSplinePanels = 4;
constexpr std::size_t kJoinPanels = 8;

double Norm(const Vector3& v) { return std::sqrt(Dot(v, v)); }

void SetAxis(Vector3& v, std::size_t axis, double value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// Euclidean change of the axes beyond X, Y, Z, which add nothing to s.
double AuxLength(const AxisPosition& from, const AxisPosition& to) {
  double sum = 0.0;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    sum += (to[axis] - from[axis]) * (to[axis] - from[axis]);
  return std::sqrt(sum);
}

}  // namespace

// Radius and normal axis both change linearly with the angle, so end points at unequal distances
// from the centre are still both met. Radii 10 and 10.2 over a sweep of 2 rad give a radiusRate_
// of 0.1.
Curve Curve::OfArc(const ArcPath& arc, const AxisPosition& from, const AxisPosition& to) {
  Curve c;
  c.kind_ = Kind::Arc;
  c.from_ = from;
  c.to_ = to;
  c.first_ = arc.first;
  c.second_ = arc.second;
  c.normal_ = arc.normal;
  c.centreFirst_ = arc.centreFirst;
  c.centreSecond_ = arc.centreSecond;
  const double a1 = from[arc.first] - arc.centreFirst, a2 = from[arc.second] - arc.centreSecond;
  const double r0 = std::hypot(a1, a2);
  const double r1 = std::hypot(to[arc.first] - arc.centreFirst, to[arc.second] - arc.centreSecond);
  c.startAngle_ = std::atan2(a2, a1);
  // The sense of rotation is kept apart, so that p always grows from 0 to the size of the sweep.
  c.turn_ = arc.sweep < 0.0 ? -1.0 : 1.0;
  c.sweep_ = std::abs(arc.sweep);
  c.startRadius_ = r0;
  // A zero sweep makes this rate non-finite; the tabulated length then fails the test for being
  // positive, and runs_ ends up false.
  c.radiusRate_ = (r1 - r0) / c.sweep_;
  c.normalRate_ = (to[arc.normal] - from[arc.normal]) / c.sweep_;
  c.parameterEnd_ = c.sweep_;
  c.Tabulate(static_cast<std::size_t>(std::max(1.0, std::ceil(c.sweep_ / kArcPanel))), c.sweep_);
  // The slowest the angle turns per unit of s is at the smaller radius.
  const double r = std::min(r0, r1);
  // Path length per radian is least at this radius. The further axes move evenly with the angle,
  // so dividing by it gives their highest rate per unit of s.
  const double slowest = std::sqrt(r * r + c.radiusRate_ * c.radiusRate_ + c.normalRate_ * c.normalRate_);
  c.auxRate_ = AuxLength(from, to) / c.sweep_ / slowest;
  c.runs_ = c.runs_ && r > 0.0 && std::isfinite(c.auxRate_);
  return c;
}

// Every non-empty knot span becomes one cubic segment, one unit of p long. Fewer than four points
// make no segment, and the curve returns without a table.
Curve Curve::OfSpline(const SplinePath& spline, const AxisPosition& from, const AxisPosition& to) {
  Curve c;
  c.kind_ = Kind::Polynomial;
  c.from_ = from;
  c.to_ = to;
  const std::size_t n = spline.points.size();
  for (std::size_t k = 3; k < n; ++k) {
    const double t0 = spline.knots[k], t1 = spline.knots[k + 1];
    // A repeated knot spans nothing and would give panels of zero length, which Tabulate rejects.
    if (!(t1 > t0)) continue;
    // The span as a cubic in u = (t − t0)/(t1 − t0), from its points at u = 0, 1/3, 2/3, 1 by
    // forward differences.
    Vector3 f[4];
    for (int i = 0; i < 4; ++i) f[i] = SplinePoint(spline, k, i == 3 ? t1 : t0 + (t1 - t0) * (i / 3.0));
    const Vector3 d1 = f[1] - f[0];
    const Vector3 d2 = f[2] - f[1] * 2.0 + f[0];
    const Vector3 d3 = f[3] - f[2] * 3.0 + f[1] * 3.0 - f[0];
    Segment s;
    s.c[0] = f[0];
    // Newton's forward formula in w = 3u, collected by powers; the factors 3, 9 and 27 turn w back
    // into u. For f = u³ the differences are 1/27, 6/27 and 6/27, giving c[1] = c[2] = 0 and c[3]
    // = 1.
    s.c[1] = (d1 - d2 * 0.5 + d3 * (1.0 / 3.0)) * 3.0;
    s.c[2] = (d2 * 0.5 - d3 * 0.5) * 9.0;
    s.c[3] = d3 * (27.0 / 6.0);
    c.segments_.push_back(s);
  }
  if (c.segments_.empty()) return c;
  c.parameterEnd_ = static_cast<double>(c.segments_.size());
  c.Tabulate(c.segments_.size() * kSplinePanels, c.parameterEnd_);
  c.auxRate_ = c.length_ > 0.0 ? AuxLength(from, to) / c.length_ : 0.0;
  return c;
}

Curve Curve::Join(const AxisPosition& from, const CurveFrame& start, const AxisPosition& to, const CurveFrame& end,
                  double span) {
  Curve c;
  c.kind_ = Kind::Polynomial;
  c.from_ = from;
  c.to_ = to;
  // Quintic Hermite: position, first and second derivative at both ends; the second derivatives
  // have no part along the tangent, so that the parameter's speed is steady there and the
  // curvature is the frames' own.
  const Vector3 p0 = ToVector3(from), p1 = ToVector3(to);
  // `span` is the derivative's size per unit of p for a unit tangent, so the curvature, a second
  // derivative, scales with its square.
  const Vector3 v0 = start.tangent * span, v1 = end.tangent * span;
  const Vector3 a0 = start.curvature * (span * span), a1 = end.curvature * (span * span);
  const Vector3 d = p1 - p0;
  Segment s;
  s.c[0] = p0;
  s.c[1] = v0;
  s.c[2] = a0 * 0.5;
  // These three make position and both derivatives right at u = 1. With d = v0 = v1 and no
  // curvature they all vanish (10 − 6 − 4, −15 + 8 + 7, 6 − 3 − 3), leaving a straight line.
  s.c[3] = d * 10.0 - v0 * 6.0 - v1 * 4.0 - (a0 * 3.0 - a1) * 0.5;
  s.c[4] = d * -15.0 + v0 * 8.0 + v1 * 7.0 + (a0 * 3.0 - a1 * 2.0) * 0.5;
  s.c[5] = d * 6.0 - v0 * 3.0 - v1 * 3.0 - (a0 - a1) * 0.5;
  c.segments_.push_back(s);
  c.parameterEnd_ = 1.0;
  c.Tabulate(kJoinPanels, 1.0);
  return c;
}

void Curve::Tabulate(std::size_t panels, double parameterEnd) {
  panels_.clear();
  double s = 0.0;
  bool regular = true;
  for (std::size_t i = 0; i < panels; ++i) {
    Panel panel;
    panel.p0 = parameterEnd * static_cast<double>(i) / static_cast<double>(panels);
    // The last panel takes the end itself, so that rounding leaves no gap before it.
    panel.p1 = i + 1 == panels ? parameterEnd : parameterEnd * static_cast<double>(i + 1) / static_cast<double>(panels);
    panel.s0 = s;
    s += LengthOver(panel.p0, panel.p1);
    panel.s1 = s;
    // Written negated so that a NaN length fails too. ParameterAt divides by a panel's length, so
    // one empty panel is enough to clear runs_.
    if (!(panel.s1 > panel.s0)) regular = false;
    panels_.push_back(panel);
  }
  length_ = s;
  runs_ = regular && std::isfinite(s) && s > 0.0;
}

// Fills d with the position and its first three derivatives by p, not by s; FrameAtParameter
// converts them.
void Curve::Derivatives(double p, Vector3 d[4]) const {
  if (kind_ == Kind::Arc) {
    const double angle = startAngle_ + turn_ * p;
    const double r = startRadius_ + radiusRate_ * p;
    const double k = radiusRate_;
    const double c = std::cos(angle), s = std::sin(angle);
    // e = (cos, sin) and n = (−sin, cos) in the plane; e' = turn·n, n' = −turn·e.
    const double plane[4][2] = {{centreFirst_ + r * c, centreSecond_ + r * s},
                                {k * c - r * turn_ * s, k * s + r * turn_ * c},
                                {-2.0 * k * turn_ * s - r * c, 2.0 * k * turn_ * c - r * s},
                                {-3.0 * k * c + r * turn_ * s, -3.0 * k * s - r * turn_ * c}};
    const double normal[4] = {from_[normal_] + normalRate_ * p, normalRate_, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
      SetAxis(d[i], first_, plane[i][0]);
      SetAxis(d[i], second_, plane[i][1]);
      SetAxis(d[i], normal_, normal[i]);
    }
    return;
  }
  // A whole p belongs to the segment that starts there, except at the very end: with three
  // segments p = 1.25 gives index 1 and u = 0.25, while p = 3 gives index 2 and u = 1.
  const std::size_t index = std::min(static_cast<std::size_t>(std::max(p, 0.0)), segments_.size() - 1);
  const double u = p - static_cast<double>(index);
  const Vector3* c = segments_[index].c;
  d[0] = c[0] + (c[1] + (c[2] + (c[3] + (c[4] + c[5] * u) * u) * u) * u) * u;
  d[1] = c[1] + (c[2] * 2.0 + (c[3] * 3.0 + (c[4] * 4.0 + c[5] * (5.0 * u)) * u) * u) * u;
  d[2] = c[2] * 2.0 + (c[3] * 6.0 + (c[4] * 12.0 + c[5] * (20.0 * u)) * u) * u;
  d[3] = c[3] * 6.0 + (c[4] * 24.0 + c[5] * (60.0 * u)) * u;
}

double Curve::Speed(double p) const {
  if (kind_ == Kind::Arc) {
    const double r = startRadius_ + radiusRate_ * p;
    // The radial, tangential and normal parts are perpendicular, so the angle drops out and no
    // sine or cosine is needed.
    return std::sqrt(r * r + radiusRate_ * radiusRate_ + normalRate_ * normalRate_);
  }
  Vector3 d[4];
  Derivatives(p, d);
  return Norm(d[1]);
}

double Curve::LengthOver(double p0, double p1) const {
  const double mid = 0.5 * (p0 + p1), half = 0.5 * (p1 - p0);
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += kWeights[i] * (Speed(mid - half * kNodes[i]) + Speed(mid + half * kNodes[i]));
  return sum * half;
}

// Needs a table with at least one panel, as size() − 1 would wrap on an empty one. The search
// finds the first panel ending at or after s; `index` hands it back for Bounds to count panels.
double Curve::ParameterAt(double s, std::size_t& index) const {
  std::size_t low = 0, high = panels_.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    (panels_[mid].s1 < s ? low = mid + 1 : high = mid);
  }
  index = low;
  const Panel& panel = panels_[low];
  const double width = panel.s1 - panel.s0;
  double p = panel.p0 + (panel.p1 - panel.p0) * std::clamp((s - panel.s0) / width, 0.0, 1.0);
  // Newton on the panel's length from its start: the speed is smooth and far from 0, so that a
  // few steps settle to the rounding.
  for (int i = 0; i < 12; ++i) {
    // The same rule that built the table, so that at the panel's end this length agrees with s1.
    const double f = panel.s0 + LengthOver(panel.p0, p) - s;
    const double step = f / Speed(p);
    const double next = std::clamp(p - step, panel.p0, panel.p1);
    // The panel's width is part of the tolerance because p alone would make it vanish near 0.
    const bool settled = std::abs(next - p) <= 1e-15 * (std::abs(p) + (panel.p1 - panel.p0));
    p = next;
    if (settled) break;
  }
  return p;
}

void Curve::PositionAt(double s, AxisPosition& position) const {
  // The ends return the stored points, free of rounding; a NaN s counts as the start.
  if (!(s > 0.0)) {
    position = from_;
    return;
  }
  if (s >= length_) {
    position = to_;
    return;
  }
  std::size_t panel = 0;
  const double p = ParameterAt(s, panel);
  Vector3 d[4];
  Derivatives(p, d);
  // The further axes follow the angle on an arc and the length on a polynomial, matching how
  // auxRate_ was worked out for arcs and splines.
  const double share = kind_ == Kind::Arc ? p / sweep_ : s / length_;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    position[axis] = from_[axis] + (to_[axis] - from_[axis]) * share;
  position[0] = d[0].x;
  position[1] = d[0].y;
  position[2] = d[0].z;
}

CurveFrame Curve::FrameAtParameter(double p) const {
  Vector3 d[4];
  Derivatives(p, d);
  const double speed = Norm(d[1]);
  // The chain rule from p to s needs the speed's own derivatives. On a circle of radius 10 the
  // speed is 10 and both rate and bend are 0, so the curvature is 10/10² = 0.1 and the third
  // derivative 10/10³ = 0.01.
  const double rate = Dot(d[1], d[2]) / speed;                                    // of the speed, per parameter
  const double bend = (Dot(d[2], d[2]) + Dot(d[1], d[3]) - rate * rate) / speed;  // its derivative
  const double s2 = speed * speed, s3 = s2 * speed, s4 = s3 * speed;
  CurveFrame f;
  f.position = d[0];
  f.tangent = d[1] * (1.0 / speed);
  f.curvature = d[2] * (1.0 / s2) - d[1] * (rate / s3);
  f.third = (d[3] * (1.0 / s2) - d[2] * (3.0 * rate / s3) - d[1] * (bend / s3) + d[1] * (3.0 * rate * rate / s4)) *
            (1.0 / speed);
  return f;
}

CurveFrame Curve::FrameAt(double s) const {
  std::size_t panel = 0;
  const double p = s <= 0.0 ? 0.0 : s >= length_ ? parameterEnd_ : ParameterAt(s, panel);
  CurveFrame f = FrameAtParameter(p);
  if (s <= 0.0) f.position = ToVector3(from_);
  if (s >= length_) f.position = ToVector3(to_);
  return f;
}

// Upper estimates, from samples, of the sizes of the curvature and of the third derivative by s
// between s0 and s1.
void Curve::Bounds(double s0, double s1, double& curvature, double& third) const {
  std::size_t first = 0, last = 0;
  const double p0 = s0 <= 0.0 ? 0.0 : ParameterAt(s0, first);
  const double p1 = s1 >= length_ ? parameterEnd_ : ParameterAt(s1, last);
  // ParameterAt was not called for an s1 at the end, so `last` still has to be set.
  if (s1 >= length_) last = panels_.size() - 1;
  // One panel gets 64 steps, three get 128; the cap is reached at 127 panels.
  const std::size_t count = std::min<std::size_t>(4096, 32 + 32 * (last - first + 1));
  double kMax = 0.0, tMax = 0.0, kStep = 0.0, tStep = 0.0, kBefore = 0.0, tBefore = 0.0;
  for (std::size_t i = 0; i <= count; ++i) {
    const double p = p0 + (p1 - p0) * static_cast<double>(i) / static_cast<double>(count);
    const CurveFrame f = FrameAtParameter(p);
    const double k = Norm(f.curvature), t = Norm(f.third);
    kMax = std::max(kMax, k);
    tMax = std::max(tMax, t);
    if (i > 0) {
      kStep = std::max(kStep, std::abs(k - kBefore));
      tStep = std::max(tStep, std::abs(t - tBefore));
    }
    kBefore = k;
    tBefore = t;
  }
  // Between two samples a smooth value rises by at most about its step from one to the next.
  curvature = kMax * 1.01 + kStep;
  third = tMax * 1.01 + tStep;
  // If either bound is not finite both become infinite, so a caller never gets one usable value
  // beside a broken one.
  if (!std::isfinite(curvature) || !std::isfinite(third)) curvature = third = std::numeric_limits<double>::infinity();
}

std::vector<double> Curve::SpanEnds() const {
  std::vector<double> ends;
  if (kind_ != Kind::Polynomial || segments_.size() < 2) return ends;
  // Only the joints between segments: three segments have 12 panels, and k = 4 and 8 give two
  // lengths, without the curve's own ends.
  for (std::size_t k = kSplinePanels; k < panels_.size(); k += kSplinePanels) ends.push_back(panels_[k].s0);
  return ends;
}

}  // namespace korvath::smooth
