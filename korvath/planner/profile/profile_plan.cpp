// Plan decides the shape of a profile (constant speed, one change and a cruise, a plateau, or a
// peak below it) and builds it as a climb from the lower to the higher end speed; a profile that
// must end slower than it starts is planned the other way round and mirrored in time.

#include <utility>

#include <korvath/planner/profile/velocity_profile.h>

namespace korvath {
namespace {

// The smaller of x and y, taking y when they are equal.
double Smaller(double x, double y) { return x < y ? x : y; }

// Distance left at which the short-peak procedure still appends a climb or a descent: the plateau
// branch with a constant-deceleration descent and the one with a short descent.
constexpr double kPeakToleranceFullDescent = 1e-4;
constexpr double kPeakToleranceShortDescent = 1e-5;

}  // namespace

bool VelocityProfile::Plan() {
  lowSpeed = startSpeed;
  highSpeed = endSpeed;
  if (endSpeed < startSpeed) {
    reversed = true;
    std::swap(lowSpeed, highSpeed);
  }
  const double low = lowSpeed;
  const double high = highSpeed;
  const double d = distance;
  const double a = maxAccel;

  // The cursor remembers a phase of the old table; a move re-planned while it runs must find its
  // phase in the new one, not evaluate a stale phase far outside its range.
  phaseCursor = 0;
  phaseCount = 1;
  cruiseSpeed = maxSpeed;
  phases[0] = {};
  phases[0].speed = low;
  if (maxSpeed < high) cruiseSpeed = high;  // never cruise below the higher end speed

  if (high == cruiseSpeed && high == low) {
    ProfilePhase& cruise = phases[1];
    cruise = {};
    cruise.position = d;
    cruise.speed = low;
    cruise.time = d / low;
    cruise.duration = d / low;
    phaseCount = 2;
    FitPolynomials();
    Summarize();
    return true;
  }

  rampTime = a * kPi / (maxJerk + maxJerk);
  CubicRootMemo roots;
  const double tr = rampTime;

  const double full = FullChangeDistance(low, high);
  if (d <= Smaller(full, ShortChangeDistance(low, high, roots))) cruiseSpeed = high;

  if (high == cruiseSpeed) {
    if (a * (tr * tr) + 2.0 * low * tr < d && high - low > a * tr)
      AppendFullChange(low, high, a, d);
    else
      AppendShortChange(low, high, d, roots);
  } else {
    const double c = cruiseSpeed;
    const auto shortPeak = [&](double tolerance) {
      const double shortLH = ShortChangeDistance(low, high, roots);
      const double m = Smaller(shortLH, FullChangeDistance(low, high));
      SolveShortRamps(high, kUnreachable, (d - m) * 0.5, roots);
      const double p = high + shortRampAccel * shortRampTime;
      const double s1 = ShortChangeDistance(low, p, roots);
      const double f1 = FullChangeDistance(low, p);
      const double s2 = ShortChangeDistance(high, p, roots);
      const double f2 = FullChangeDistance(high, p);
      const double m2 = Smaller(s2, f2);
      // The tolerance leaves out a climb or a descent too short to matter beside the other; on a
      // distance below it both would go, and the table would jump the whole distance in no time.
      const bool keepNeither = !(d - m2 > tolerance) && !(m2 > tolerance);
      if (d - m2 > tolerance || (keepNeither && d - m2 > 0.0)) {
        if (f1 <= s1)
          AppendFullChange(low, p, a, d - m2);
        else
          AppendShortChange(low, p, d - m2, roots);
      }
      if (m2 > tolerance || (keepNeither && m2 > 0.0)) {
        if (s2 >= f2)
          AppendFullChange(p, high, a, m2);
        else
          AppendShortChange(p, high, m2, roots);
      }
    };

    if (c - high > a * tr) {
      const double x = high + a * tr;
      const double g1 = FullChangeDistance(low, x);
      const double y = g1 + (x + high) * tr;
      if (y < d || g1 == kUnreachable) {
        const double g2 = FullChangeDistance(low, c);
        const double g3 = FullChangeDistance(high, c);
        if (g2 + g3 < d) {
          AppendFullChange(low, c, a, g2);
          AppendCruise(c, d - (g2 + g3));
          AppendFullChange(c, high, a, g3);
        } else {
          const double p = PeakSpeedForDistance(low, high, d);
          AppendFullChange(low, p, a, FullChangeDistance(low, p));
          AppendFullChange(p, high, a, FullChangeDistance(high, p));
        }
      } else {
        shortPeak(kPeakToleranceFullDescent);
      }
    } else {
      const double sHC = ShortChangeDistance(high, c, roots);
      const double fLC = FullChangeDistance(low, c);
      const double sLC = ShortChangeDistance(low, c, roots);
      const double mLC = fLC <= sLC ? fLC : sLC;
      if (mLC + sHC <= d) {
        double rest;
        if (fLC < sLC) {
          rest = d - (sHC + fLC);
          AppendFullChange(low, c, a, fLC);
        } else {
          rest = d - (sHC + sLC);
          AppendShortChange(low, c, sLC, roots);
        }
        if (rest > 0.0) AppendCruise(c, rest);
        AppendShortChange(c, high, sHC, roots);
      } else {
        shortPeak(kPeakToleranceShortDescent);
      }
    }
  }

  // A dropped cruise or a phase left out below its tolerance can leave the table a hair short of
  // the distance; the move must still end exactly at its end point. A table of the start state
  // alone has no phase to end there.
  if (phaseCount > 1) phases[phaseCount - 1].position = d;

  if (reversed) {
    reversed = false;
    Mirror(0);
  }
  FitPolynomials();
  Summarize();
  return true;
}

}  // namespace korvath
