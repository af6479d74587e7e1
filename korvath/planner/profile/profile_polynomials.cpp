/*
 * Fits each phase after the start entry with a quintic that matches position, speed and
 * acceleration at both ends, and evaluates distance from it. Fitting reads the finished table, so
 * it must follow any mirroring or change of end position. Evaluation only moves the stored cursor
 * forward, so times must not decrease until it is reset.
 */
#include <korvath/planner/profile/velocity_profile.h>

#include <korvath/planner/profile/internal/phase_distance.h>

namespace korvath {

void VelocityProfile::FitPolynomials() {
  for (int i = 1; i < phaseCount; ++i) {
    const ProfilePhase& previous = phases[i - 1];
    ProfilePhase& entry = phases[i];
    const double t1 = entry.duration;
    entry.c0 = previous.position;
    entry.c1 = previous.speed;
    entry.c2 = previous.accel * 0.5;
    const double t2 = t1 * t1;
    const double t3 = t2 * t1;
    const double t4 = t3 * t1;
    const double t5 = t4 * t1;
    SolvePhaseQuintic(entry, t1, t2, t3, t4, t5, entry.position, entry.speed, entry.accel);
  }
}

// Gaussian elimination in row order, no row exchanges: position, speed and acceleration rows.
void SolvePhaseQuintic(ProfilePhase& e, double t1, double t2, double t3, double t4, double t5,
                       double endPosition, double endSpeed, double endAccel) {
  double a11 = t3, a12 = t4, a13 = t5;
  double b1 = endPosition - (e.c1 * t1 + e.c0 + e.c2 * t2);
  double a21 = 3.0 * t2, a22 = 4.0 * t3, a23 = 5.0 * t4;
  double b2 = endSpeed - (2.0 * e.c2 * t1 + e.c1);
  double a31 = 6.0 * t1, a32 = 12.0 * t2, a33 = 20.0 * t3;
  double b3 = endAccel - 2.0 * e.c2;

  // For a positive duration t the pivots come to t^3, t^3 and 2t^3, so none vanishes.
  const double m21 = a21 / a11;
  a22 -= m21 * a12;
  a23 -= m21 * a13;
  b2 -= m21 * b1;
  const double m31 = a31 / a11;
  a32 -= m31 * a12;
  a33 -= m31 * a13;
  b3 -= m31 * b1;
  const double m32 = a32 / a22;
  a33 -= m32 * a23;
  b3 -= m32 * b2;

  // Rest to rest over distance 1 in time 1 reaches here with b3 = 12 and a33 = 2, giving c5 = 6,
  // c4 = -15 and c3 = 10.
  e.c5 = b3 / a33;
  e.c4 = (b2 - a23 * e.c5) / a22;
  e.c3 = (b1 - a12 * e.c4 - a13 * e.c5) / a11;
}

double VelocityProfile::Evaluate(double t) {
  // A time equal to a phase's end stays in that phase; beyond the last end the last quintic is
  // simply extended.
  if (t > phases[phaseCursor].time) {
    while (phaseCursor < phaseCount - 1 && phases[phaseCursor].time < t) ++phaseCursor;
  }
  if (phaseCursor == 0) return 0.0;  // no phase has begun: nothing travelled yet
  return PhaseDistance(phases[phaseCursor], phases[phaseCursor - 1].time, t);
}

}  // namespace korvath
