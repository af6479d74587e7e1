#include "profile_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace korvath::testing {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Relative slack for values computed along a short chain of closed-form steps.
constexpr double kRelative = 1e-9;

// The quintic is fitted in the profile's absolute coordinates: the rounding of a phase's start
// position (a few ulps of it) cancels in the right-hand side and is divided by T per derivative.
// Gaussian elimination on the 3×3 system multiplies it by at most a few hundred.
constexpr double kFitAmplification = 1e3;

// Samples per profile in the continuity check.
constexpr int kEvaluationSamples = 4000;

// A builder drops a trailing cruise of up to 0.001 and folds its distance into the phase before
// it; at most two builders run per plan. Both are absolute lengths, whatever the profile's scale.
constexpr double kDroppedCruise = 0.001;
constexpr double kDroppedCruises = 2 * kDroppedCruise;

// The short-peak procedure leaves out a climb or a descent of up to this length.
constexpr double kLeftOutChange = 1e-4;

// A quintic that must cover more distance than its boundary speeds suggest bulges; with both
// boundary speeds 0 its top speed is 15/8 of its average.
constexpr double kQuinticBulge = 2.0;

struct Derivatives {
  double s, v, a;
};

Derivatives AtPhaseEnd(const ProfilePhase& e) {
  const double t = e.duration;
  const double s = ((((e.c5 * t + e.c4) * t + e.c3) * t + e.c2) * t + e.c1) * t + e.c0;
  const double v = (((5 * e.c5 * t + 4 * e.c4) * t + 3 * e.c3) * t + 2 * e.c2) * t + e.c1;
  const double a = ((20 * e.c5 * t + 12 * e.c4) * t + 6 * e.c3) * t + 2 * e.c2;
  return {s, v, a};
}

// The size of the terms that make up a phase's end position: the scale of its rounding.
double PositionScale(const ProfilePhase& from, const ProfilePhase& to) {
  const double t = to.duration;
  return std::fabs(from.position) + std::fabs(to.position) + (std::fabs(from.speed) + std::fabs(to.speed)) * t +
         (std::fabs(from.accel) + std::fabs(to.accel)) * t * t;
}

double HigherSpeed(const ProfileInputs& in) { return std::max(in.startSpeed, in.endSpeed); }
double LowerSpeed(const ProfileInputs& in) { return std::min(in.startSpeed, in.endSpeed); }

// The least distance that takes a profile with these limits from `from` up to `to`.
double ChangeDistance(const VelocityProfile& planned, double from, double to) {
  VelocityProfile scratch = planned;  // the solvers overwrite their working values
  const double full = scratch.FullChangeDistance(from, to);
  const double shortChange = scratch.ShortChangeDistance(from, to);
  return std::min(full, shortChange);
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string all;
  for (const auto& part : parts)
    if (!part.empty()) all += part;
  return all;
}

}  // namespace

VelocityProfile PlannedProfile(const ProfileInputs& in) {
  VelocityProfile p;
  p.distance = in.distance;
  p.maxSpeed = in.maxSpeed;
  p.maxAccel = in.maxAccel;
  p.maxJerk = in.maxJerk;
  p.startSpeed = in.startSpeed;
  p.endSpeed = in.endSpeed;
  p.Plan();
  return p;
}

std::string Describe(const ProfileInputs& in) {
  std::ostringstream out;
  out.precision(17);
  out << "{distance " << in.distance << ", maxSpeed " << in.maxSpeed << ", maxAccel " << in.maxAccel
      << ", maxJerk " << in.maxJerk << ", startSpeed " << in.startSpeed << ", endSpeed " << in.endSpeed << "}";
  return out.str();
}

std::string CheckTable(const VelocityProfile& p) {
  std::ostringstream out;
  out.precision(17);
  if (p.phaseCount < 2 || p.phaseCount > 11) out << "phaseCount " << p.phaseCount << " outside 2..11; ";
  if (p.phaseCount < 1) return out.str();
  const ProfilePhase& last = p.phases[p.phaseCount - 1];
  // Plan sets the last position to the distance, and mirroring maps it onto itself: exact.
  if (last.position != p.distance) out << "last position " << last.position << " != distance " << p.distance << "; ";
  if (last.accel != 0.0) out << "last accel " << last.accel << " != 0; ";
  if (last.time != p.duration) out << "last time " << last.time << " != duration " << p.duration << "; ";
  if (!std::isfinite(p.duration) || p.duration <= 0.0) out << "duration " << p.duration << " not finite > 0; ";
  if (p.reversed) out << "reversed still set; ";
  const ProfilePhase& first = p.phases[0];
  if (first.time != 0.0 || first.position != 0.0 || first.accel != 0.0)
    out << "entry 0 is not a start state; ";
  const double accelLimit = p.maxAccel * (1.0 + kRelative);
  for (int i = 0; i < p.phaseCount; ++i) {
    const ProfilePhase& e = p.phases[i];
    if (!std::isfinite(e.time) || !std::isfinite(e.position) || !std::isfinite(e.speed))
      out << "entry " << i << " not finite; ";
    if (std::fabs(e.accel) > accelLimit) out << "entry " << i << " accel " << e.accel << " beyond the limit; ";
    if (e.speed < 0.0) out << "entry " << i << " speed " << e.speed << " below 0; ";
    if (i == 0) continue;
    const ProfilePhase& prev = p.phases[i - 1];
    // Times and positions are sums of non-negative pieces; a step back beyond rounding is a fault.
    const double timeSlack = kRelative * std::max(e.time, 1e-300);
    const double positionSlack = kRelative * p.distance;
    if (e.time < prev.time - timeSlack) out << "entry " << i << " time goes back; ";
    if (e.position < prev.position - positionSlack) out << "entry " << i << " position goes back; ";
    if (std::fabs(e.duration - (e.time - prev.time)) > 4 * kEps * e.time)
      out << "entry " << i << " duration disagrees with the times; ";
    // Between two boundary speeds the ramp model never leaves their range, so a phase covers
    // between the lower and the higher speed times its duration, give or take a dropped cruise
    // (negative when the ramps' closed forms overshoot the distance by rounding).
    const double covered = e.position - prev.position;
    const double topSpeed = std::max(prev.speed, e.speed);
    // Rounding: of the two positions; of mirrored times (T − t, an ulp of T, at this speed); and of
    // the constant-acceleration distance (u2² − u1²)/(2A), whose squares cancel to ε·v²/A.
    const double slack = 4 * kEps *
                         (std::fabs(e.position) + std::fabs(prev.position) + topSpeed * p.duration +
                          topSpeed * topSpeed / p.maxAccel);
    const double lowest = std::min(prev.speed, e.speed) * e.duration;
    const double highest = std::max(prev.speed, e.speed) * e.duration;
    if (covered < lowest - kDroppedCruise - slack || covered > highest + kDroppedCruise + slack)
      out << "phase " << i << " covers " << covered << " in " << e.duration << " s between speeds " << prev.speed
          << " and " << e.speed << "; ";
  }
  return out.str();
}

std::string CheckPolynomials(const VelocityProfile& p) {
  std::ostringstream out;
  out.precision(17);
  for (int i = 1; i < p.phaseCount; ++i) {
    const ProfilePhase& prev = p.phases[i - 1];
    const ProfilePhase& e = p.phases[i];
    // The start state is set directly into c0..c2.
    if (e.c0 != prev.position || e.c1 != prev.speed || e.c2 != prev.accel * 0.5)
      out << "phase " << i << " does not start at its previous entry; ";
    const double t = e.duration;
    if (t == 0.0) continue;  // a zero-length phase is never evaluated and its system is singular
    const Derivatives end = AtPhaseEnd(e);
    const double rounding = kFitAmplification * kEps * PositionScale(prev, e);
    const double positionTol = kRelative * (std::fabs(e.position - prev.position)) + rounding;
    const double speedTol = kRelative * (std::fabs(prev.speed) + std::fabs(e.speed)) + rounding / t;
    const double accelTol = kRelative * (std::fabs(prev.accel) + std::fabs(e.accel) + p.maxAccel) +
                            kFitAmplification * rounding / (t * t);
    if (!(std::fabs(end.s - e.position) <= positionTol))
      out << "phase " << i << " ends at position " << end.s << ", entry says " << e.position << "; ";
    if (!(std::fabs(end.v - e.speed) <= speedTol))
      out << "phase " << i << " ends at speed " << end.v << ", entry says " << e.speed << "; ";
    if (!(std::fabs(end.a - e.accel) <= accelTol))
      out << "phase " << i << " ends at accel " << end.a << ", entry says " << e.accel << "; ";
  }
  return out.str();
}

std::string CheckEvaluation(const VelocityProfile& planned) {
  std::ostringstream out;
  out.precision(17);
  VelocityProfile p = planned;
  p.phaseCursor = 0;
  if (p.Evaluate(0.0) != 0.0) out << "Evaluate(0) is not 0; ";

  // The fastest any phase moves: its boundary speeds, or its average where a cruise was folded in.
  double top = 0.0;
  double scale = p.distance;
  for (int i = 1; i < p.phaseCount; ++i) {
    const ProfilePhase& prev = p.phases[i - 1];
    const ProfilePhase& e = p.phases[i];
    top = std::max({top, prev.speed, e.speed});
    if (e.duration > 0.0) top = std::max(top, (e.position - prev.position) / e.duration);
    scale = std::max(scale, PositionScale(prev, e));
  }
  const double rounding = kFitAmplification * kEps * scale;
  const double dt = p.duration / kEvaluationSamples;
  // A wrong phase or a gap between phases shows as a step far beyond the bulge of a quintic.
  const double maxStep = kQuinticBulge * top * dt + rounding;
  // Near a start from rest or a stop the quintic may dip back a little; a hundredth of the
  // distance is well above that and far below a misplaced phase.
  const double maxBack = 0.01 * p.distance + rounding;
  double previous = 0.0;
  for (int k = 1; k <= kEvaluationSamples; ++k) {
    const double t = k == kEvaluationSamples ? p.duration : k * dt;
    const double s = p.Evaluate(t);
    if (!std::isfinite(s) || s - previous > maxStep || previous - s > maxBack) {
      out << "Evaluate jumps from " << previous << " to " << s << " at t " << t << " (step limit " << maxStep
          << "); ";
      break;
    }
    previous = s;
  }

  VelocityProfile fresh = planned;
  fresh.phaseCursor = 0;
  const double end = fresh.Evaluate(fresh.duration);
  const double endTol = kRelative * p.distance + rounding;
  if (!(std::fabs(end - p.distance) <= endTol))
    out << "Evaluate(duration) " << end << " != distance " << p.distance << "; ";
  return out.str();
}

std::string CheckEndSpeeds(const ProfileInputs& in, const VelocityProfile& p) {
  std::ostringstream out;
  out.precision(17);
  if (p.phaseCount < 2) return "no table; ";
  const double first = p.phases[0].speed;
  const double last = p.phases[p.phaseCount - 1].speed;
  if (p.lowSpeed != first) out << "lowSpeed " << p.lowSpeed << " is not the start speed " << first << "; ";
  if (p.highSpeed != last) out << "highSpeed " << p.highSpeed << " is not the end speed " << last << "; ";

  const bool climbing = in.startSpeed <= in.endSpeed;
  const double kept = climbing ? p.lowSpeed : p.highSpeed;
  const double reached = climbing ? p.highSpeed : p.lowSpeed;
  const double lower = LowerSpeed(in);
  const double higher = HigherSpeed(in);
  if (kept != lower) out << "the lower requested speed " << lower << " came out as " << kept << "; ";
  // Above the requested speed only by a descent short enough for the short-peak procedure to leave out.
  if (reached > higher * (1.0 + kRelative) && ChangeDistance(p, higher, reached) > kLeftOutChange * (1.0 + 1e-6))
    out << "planned " << reached << " above the requested " << higher << "; ";
  if (reached < lower * (1.0 - kRelative)) out << "planned " << reached << " below the lower speed " << lower << "; ";

  // When the distance holds the change, the higher speed is reached to the closed forms' rounding.
  const double needed = ChangeDistance(p, lower, higher);
  if (in.distance > needed * (1.0 + 1e-6) && reached < higher * (1.0 - kRelative) - 1e-12)
    out << "distance " << in.distance << " holds the change (" << needed << ") but the end speed is " << reached
        << " instead of " << higher << "; ";

  // Top speed: never above the plateau; at it once the distance holds both changes.
  const double plateau = std::max(in.maxSpeed, higher);
  if (p.peakSpeed > plateau * (1.0 + kRelative)) out << "peakSpeed " << p.peakSpeed << " above " << plateau << "; ";
  if (in.maxSpeed > higher) {
    const double both = ChangeDistance(p, lower, in.maxSpeed) + ChangeDistance(p, higher, in.maxSpeed);
    if (in.distance > both * (1.0 + 1e-6) && std::fabs(p.peakSpeed - in.maxSpeed) > kRelative * in.maxSpeed)
      out << "distance " << in.distance << " holds a plateau (" << both << ") but peakSpeed is " << p.peakSpeed << "; ";
  }
  if (p.duration < (in.distance - kDroppedCruises) / (p.peakSpeed * (1.0 + kRelative)))
    out << "duration " << p.duration << " shorter than distance over peakSpeed; ";
  return out.str();
}

std::string CheckProfile(const ProfileInputs& in, const VelocityProfile& p) {
  return Join({CheckTable(p), CheckPolynomials(p), CheckEvaluation(p), CheckEndSpeeds(in, p)});
}

}  // namespace korvath::testing
