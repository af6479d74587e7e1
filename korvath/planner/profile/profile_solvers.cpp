// The closed-form pieces of a profile: distances of the two forms of speed change, the short ramp
// pair for a distance, the peak of a climb and descent, the cubic solver, and the builders. The
// arithmetic follows a fixed order of operations so that plans stay reproducible to the last bit.

#include <bit>
#include <cmath>
#include <cstdint>

#include <korvath/planner/profile/velocity_profile.h>

namespace korvath {
namespace {

double CubeRoot(double y) {
  return y >= 0.0 ? std::pow(y, kCubeRootExponent) : -std::pow(-y, kCubeRootExponent);
}

// SolveCubic's work, inlined where the leading coefficients are constants.
[[gnu::always_inline]] inline double CardanoRoot(double a3, double a2, double a1, double a0) {
  const double f = (3.0 * a1 / a3 - a2 * a2 / (a3 * a3)) / 3.0;
  const double g = (2.0 * (a2 * a2 * a2) / (a3 * a3 * a3) - 9.0 * a2 * a1 / (a3 * a3) + 27.0 * a0 / a3) / 27.0;
  const double h = f * f * f / 27.0 + g * g * 0.25;
  if (f == 0.0 && g == 0.0 && h == 0.0) return -CubeRoot(a0 / a3);
  if (h > 0.0) {
    const double r = std::pow(h, 0.5);
    const double s = CubeRoot(r - g * 0.5);
    const double u = CubeRoot(-g * 0.5 - r);
    return s + u - a2 / (3.0 * a3);
  }
  return 0.0;
}

// A gap of exactly A·Tr can leave u2 an ulp below u1; that is a zero-length constant-acceleration
// stretch, not an unreachable change.
constexpr double kRoundingGap = 1e-12;

}  // namespace

double VelocityProfile::FullChangeDistance(double from, double to) const {
  const double a = maxAccel;
  const double tr = rampTime;
  const double u1 = from + a * tr * 0.5;
  const double u2 = to - a * tr * 0.5;
  double mid = (u2 * u2 - u1 * u1) / (a + a);
  if (mid < 0.0) {
    if (!(u1 - u2 <= kRoundingGap * std::fabs(u1))) return kUnreachable;
    mid = 0.0;
  }
  return (from * tr + tr * tr * a * kRampRiseFactor) + mid + (u2 * tr + tr * tr * a * kRampFallFactor);
}

bool VelocityProfile::SolveShortRamps(double from, double to, double dist) {
  CubicRootMemo roots;
  return SolveShortRamps(from, to, dist, roots);
}

bool VelocityProfile::SolveShortRamps(double from, double to, double dist, CubicRootMemo& roots) {
  const double a = maxAccel;
  const double tr = rampTime;
  const double fullGain = a * tr;
  const double dv = to - from;
  const double fullDistance = tr * tr * a + 2.0 * from * tr;
  double ts;
  if (fullDistance <= dist) {
    if (fullGain <= dv) return false;  // needs a constant-acceleration stretch
    ts = std::sqrt(dv * kPi / (2.0 * maxJerk));
  } else {
    ts = roots.Root(kPi * from / maxJerk, -dist * kPi / (2.0 * maxJerk));
    if (dv < fullGain && dv < ts * (2.0 * maxJerk * ts / kPi)) ts = std::sqrt(kPi * dv / (2.0 * maxJerk));
  }
  shortRampTime = ts;
  shortRampAccel = ts * 2.0 * maxJerk / kPi;
  return true;
}

double VelocityProfile::ShortChangeDistance(double from, double to) {
  CubicRootMemo roots;
  return ShortChangeDistance(from, to, roots);
}

double VelocityProfile::ShortChangeDistance(double from, double to, CubicRootMemo& roots) {
  if (!SolveShortRamps(from, to, distance, roots)) return kUnreachable;
  const double ts = shortRampTime;
  const double as = shortRampAccel;
  return ((ts * as * 0.5 + from) * ts + ts * ts * as * kRampFallFactor) +
         (from * ts + ts * ts * as * kRampRiseFactor);
}

double VelocityProfile::PeakSpeedForDistance(double a, double b, double dist) const {
  const double e = rampTime * maxAccel;
  const double f = e * 0.5;
  return std::sqrt(((f + a) * (f + a) + (f + b) * (f + b)) * 0.5 + maxAccel * dist - e * (b + a)) - e * 0.5;
}

double CubicRootMemo::Root(double p, double q) {
  // Bits, not values: +0 and −0 are different inputs, and a NaN never finds itself.
  const auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
  for (int i = 0; i < filled_; ++i)
    if (same(p_[i], p) && same(q_[i], q)) return root_[i];
  const double root = CardanoRoot(1.0, 0.0, p, q);
  p_[next_] = p;
  q_[next_] = q;
  root_[next_] = root;
  next_ = (next_ + 1) % kSize;
  if (filled_ < kSize) ++filled_;
  return root;
}

double SolveCubic(double a3, double a2, double a1, double a0) { return CardanoRoot(a3, a2, a1, a0); }

void VelocityProfile::AppendCruise(double speed, double dist) {
  const ProfilePhase& previous = phases[phaseCount - 1];
  ProfilePhase& cruise = phases[phaseCount];
  cruise = {};
  cruise.position = previous.position + dist;
  cruise.speed = speed;
  cruise.time = previous.time + dist / speed;
  cruise.duration = cruise.time - previous.time;
  ++phaseCount;
}

// A descent is built as the climb between the same speeds, appended after a copy of the previous
// entry at the lower speed, and then turned around by Mirror(k).
int VelocityProfile::AppendDescentCopy(double lo) {
  ProfilePhase copy = phases[phaseCount - 1];
  copy.speed = lo;
  copy.accel = 0.0;
  copy.duration = 0.0;
  phases[phaseCount] = copy;
  return phaseCount;
}

void VelocityProfile::FinishChange(int previous, int appended, bool descending) {
  phaseCount += appended;
  if (descending) {
    phaseCount += 1;
    Mirror(previous);
  }
}

bool VelocityProfile::AppendFullChange(double from, double to, double acc, double dist) {
  const double a = maxAccel;
  const double tr = rampTime;
  const bool descending = from > to;
  const double lo = to < from ? to : from;
  const double hi = to < from ? from : to;

  const double h = a * tr * 0.5;
  const double u1 = lo + h;
  double u2 = hi - h;
  double mid = (u2 * u2 - u1 * u1) / (2.0 * a);
  const double d1 = tr * lo + tr * tr * a * kRampRiseFactor;  // the rise does not depend on the top speed
  double d3 = u2 * tr + tr * tr * a * kRampFallFactor;
  const double total = d3 + (mid + d1);

  // Too little distance: lower the top speed so that the change fills it exactly.
  double top = hi;
  if (dist < total || mid < 0.0) {
    const double q = (0.5 * acc * (tr * tr) + tr * lo) - u1 * u1 / (2.0 * acc);
    top = std::sqrt((tr * acc) * (tr * acc) - (q - dist) * 2.0 * acc) - tr * acc + tr * acc * 0.5;
  }

  const int previous = phaseCount - 1;
  const int base = descending ? AppendDescentCopy(lo) : previous;
  const double t0 = phases[base].time;
  const double s0 = phases[base].position;

  u2 = top - h;
  mid = (u2 * u2 - u1 * u1) / (2.0 * a);
  d3 = u2 * tr + tr * tr * a * kRampFallFactor;

  ProfilePhase* const out = &phases[base + 1];
  out[0] = {};
  out[0].time = t0 + tr;
  out[0].position = s0 + d1;
  out[0].speed = lo + h;
  out[0].accel = acc;
  out[1] = {};
  out[1].time = out[0].time + ((top - h) - (lo + h)) / acc;
  out[1].position = s0 + d1 + mid;
  out[1].speed = top - h;
  out[1].accel = acc;
  out[2] = {};
  out[2].time = out[1].time + tr;
  out[2].position = s0 + d1 + mid + d3;
  out[2].speed = top;
  out[3] = {};
  out[3].time = out[2].time + (dist - (d1 + mid + d3)) / top;
  out[3].position = s0 + dist;
  out[3].speed = top;
  for (int i = 0; i < 4; ++i) out[i].duration = out[i].time - phases[base + i].time;

  const bool keepCruise = !(std::fabs(out[3].position - out[2].position) <= 0.001);
  FinishChange(previous, keepCruise ? 4 : 3, descending);
  return true;
}

bool VelocityProfile::AppendShortChange(double from, double to, double dist) {
  CubicRootMemo roots;
  return AppendShortChange(from, to, dist, roots);
}

bool VelocityProfile::AppendShortChange(double from, double to, double dist, CubicRootMemo& roots) {
  const bool descending = from > to;
  const double lo = to < from ? to : from;
  const double hi = to < from ? from : to;

  double ts = rampTime;  // an exact tie with the full ramp pair takes that pair
  double as = maxAccel;
  if (SolveShortRamps(lo, hi, dist, roots)) {
    ts = shortRampTime;
    as = shortRampAccel;
  }

  const int previous = phaseCount - 1;
  const int base = descending ? AppendDescentCopy(lo) : previous;
  const double t0 = phases[base].time;
  const double s0 = phases[base].position;

  const double d1 = ts * ts * as * kRampRiseFactor + ts * lo;
  const double d2 = (as * ts * 0.5 + lo) * ts + ts * ts * as * kRampFallFactor;
  const double top = lo + as * ts;

  ProfilePhase* const out = &phases[base + 1];
  out[0] = {};
  out[0].time = t0 + ts;
  out[0].position = s0 + d1;
  out[0].speed = lo + 0.5 * as * ts;
  out[0].accel = as;
  out[1] = {};
  out[1].time = t0 + 2.0 * ts;
  out[1].position = s0 + d1 + d2;
  out[1].speed = top;
  out[2] = {};
  out[2].time = t0 + 2.0 * ts + (dist - (d1 + d2)) / top;
  out[2].position = s0 + dist;
  out[2].speed = top;
  for (int i = 0; i < 3; ++i) out[i].duration = out[i].time - phases[base + i].time;

  const bool keepCruise = std::fabs(out[2].position - out[1].position) > 0.001;
  if (!keepCruise) out[1].position = s0 + dist;  // end exactly at the distance given
  FinishChange(previous, keepCruise ? 3 : 2, descending);
  return true;
}

}  // namespace korvath
