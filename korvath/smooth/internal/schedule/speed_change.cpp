#include <korvath/smooth/internal/schedule/speed_change.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvath::smooth {

Rise RiseOf(double delta, double accel, double jerk) {
  if (!(delta > 0.0)) return {};
  if (delta >= accel * accel / jerk) return {accel / jerk, delta / accel - accel / jerk, accel};
  const double peak = std::sqrt(delta * jerk);
  return {peak / jerk, 0.0, peak};
}

namespace {

// A speed change of a few units in the last place of the speeds is mostly rounding: the speed it
// ends at is brought down until the change, as the sections compute it, fits the length.
double Representable(double base, double reach, double length, double accel, double jerk);

}  // namespace

double ChangeTime(double delta, double accel, double jerk) {
  if (!(delta > 0.0)) return 0.0;
  if (delta >= accel * accel / jerk) return delta / accel + accel / jerk;
  return 2.0 * std::sqrt(delta / jerk);
}

double ChangeDistance(double from, double to, double accel, double jerk) {
  return 0.5 * (from + to) * ChangeTime(std::abs(to - from), accel, jerk);
}

double HighestReach(double base, double length, double accel, double jerk) {
  if (!(length > 0.0)) return base;
  // With the acceleration reaching A the distance is quadratic in the change.
  const double a = 0.5 / accel;
  const double b = base / accel + 0.5 * accel / jerk;
  const double c = base * accel / jerk - length;
  if (c < 0.0) {
    const double delta = -2.0 * c / (b + std::sqrt(b * b - 4.0 * a * c));
    if (delta >= accel * accel / jerk) return Representable(base, base + delta, length, accel, jerk);
  }
  // Below it, J·u³ + 2·base·u = length with u = sqrt(delta/J): Newton from above, where either
  // term alone bounds u, falls monotonically onto the root of the convex cubic.
  double u = std::cbrt(length / jerk);
  if (base > 0.0) u = std::min(u, length / (2.0 * base));
  for (int i = 0; i < 100; ++i) {
    const double f = jerk * u * u * u + 2.0 * base * u - length;
    const double next = u - f / (3.0 * jerk * u * u + 2.0 * base);
    if (!(next < u)) break;
    u = next;
  }
  return Representable(base, base + jerk * u * u, length, accel, jerk);
}

namespace {

double Representable(double base, double reach, double length, double accel, double jerk) {
  // A change above a millionth of the speed carries the speeds' rounding at most 2.3e-10 into the
  // distance, well inside the share of the length the passes keep back.
  if (reach - base > 1e-6 * reach) return reach;
  // Steps that double from about the rounding of the root: one suffices unless the change is all
  // rounding.
  double share = 1e-13;
  for (int i = 0; i < 64 && reach > base && ChangeDistance(base, reach, accel, jerk) > length; ++i, share *= 2.0)
    reach = base + (reach - base) * (1.0 - std::min(share, 1.0));
  return ChangeDistance(base, reach, accel, jerk) > length ? base : reach;
}

}  // namespace

double RiseDistance(double base, double delta, double accel, double jerk, double t) {
  return RiseDistance(RiseOf(delta, accel, jerk), base, jerk, t);
}

double RiseDistance(const Rise& r, double base, double jerk, double t) {
  t = std::clamp(t, 0.0, 2.0 * r.t1 + r.t2);
  if (t <= r.t1) return base * t + jerk * t * t * t / 6.0;
  const double v1 = base + 0.5 * jerk * r.t1 * r.t1;
  const double s1 = base * r.t1 + jerk * r.t1 * r.t1 * r.t1 / 6.0;
  if (t <= r.t1 + r.t2) {
    const double tau = t - r.t1;
    return s1 + v1 * tau + 0.5 * r.peak * tau * tau;
  }
  const double v2 = v1 + r.peak * r.t2;
  const double s2 = s1 + v1 * r.t2 + 0.5 * r.peak * r.t2 * r.t2;
  const double tau = t - r.t1 - r.t2;
  return s2 + v2 * tau + 0.5 * r.peak * tau * tau - jerk * tau * tau * tau / 6.0;
}

double RiseSpeed(double base, double delta, double accel, double jerk, double t) {
  const Rise r = RiseOf(delta, accel, jerk);
  t = std::clamp(t, 0.0, 2.0 * r.t1 + r.t2);
  if (t <= r.t1) return base + 0.5 * jerk * t * t;
  const double v1 = base + 0.5 * jerk * r.t1 * r.t1;
  if (t <= r.t1 + r.t2) return v1 + r.peak * (t - r.t1);
  const double tau = t - r.t1 - r.t2;
  return v1 + r.peak * r.t2 + r.peak * tau - 0.5 * jerk * tau * tau;
}

double SectionProfile::PositionAt(double t) const { return ProfilePositions(*this).At(t); }

ProfilePositions::ProfilePositions(const SectionProfile& profile)
    : profile_(profile), rise_(RiseOf(profile.cruise - profile.v0, profile.accel, profile.jerk)),
      fall_(RiseOf(profile.cruise - profile.v1, profile.accel, profile.jerk)) {}

double ProfilePositions::At(double t) const {
  const SectionProfile& p = profile_;
  if (t <= p.riseTime) return RiseDistance(rise_, p.v0, p.jerk, t);
  if (t <= p.riseTime + p.cruiseTime)
    return std::min(p.riseLength + p.cruise * (t - p.riseTime), p.length - p.fallLength);
  // The fall is measured back from the end, so the section ends exactly at its length.
  return p.length - RiseDistance(fall_, p.v1, p.jerk, p.duration() - t);
}

double SectionProfile::SpeedAt(double t) const {
  if (t <= riseTime) return RiseSpeed(v0, cruise - v0, accel, jerk, t);
  if (t <= riseTime + cruiseTime) return cruise;
  return RiseSpeed(v1, cruise - v1, accel, jerk, duration() - t);
}

double SectionProfile::TimeAt(double s) const {
  double low = 0.0, high = duration();
  if (s <= 0.0) return low;
  if (s >= length) return high;
  const ProfilePositions positions(*this);
  for (int i = 0; i < 200 && low < high; ++i) {
    const double mid = 0.5 * (low + high);
    if (mid <= low || mid >= high) break;
    (positions.At(mid) < s ? low : high) = mid;
  }
  return high;
}

SectionProfile MakeProfile(double length, double v0, double v1, double cap, double accel, double jerk) {
  SectionProfile p;
  p.length = length;
  p.accel = accel;
  p.jerk = jerk;
  p.v0 = v0;
  p.v1 = v1;
  const auto fits = [&](double v) {
    return ChangeDistance(v0, v, accel, jerk) + ChangeDistance(v, v1, accel, jerk) <= length;
  };
  double low = std::max(v0, v1);
  double high = std::max(cap, low);
  if (fits(high)) {
    low = high;
  } else {
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (low + high);
      if (mid <= low || mid >= high) break;
      (fits(mid) ? low : high) = mid;
    }
  }
  p.cruise = low;
  p.riseTime = ChangeTime(p.cruise - v0, accel, jerk);
  p.fallTime = ChangeTime(p.cruise - v1, accel, jerk);
  p.riseLength = ChangeDistance(v0, p.cruise, accel, jerk);
  p.fallLength = ChangeDistance(p.cruise, v1, accel, jerk);
  const double rest = length - p.riseLength - p.fallLength;
  p.cruiseTime = p.cruise > 0.0 && rest > 0.0 ? rest / p.cruise : 0.0;
  return p;
}

}  // namespace korvath::smooth
