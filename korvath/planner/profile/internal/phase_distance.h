#pragma once

// The distance a profile phase's quintic gives at a time, for a double or for a vector of doubles
// that evaluates several times at once, each lane as a double would be. Used by the planner's own
// sources only, and not installed: compile it with -ffp-contract=off, as the planner is.

#include <korvath/planner/profile/velocity_profile.h>

namespace korvath {

// s(t) of `phase`, which began at `phaseStart`, never below 0.
template <class T>
T PhaseDistance(const ProfilePhase& phase, double phaseStart, T t) {
  const ProfilePhase& p = phase;
  const T tau = t - phaseStart;
  const T tau2 = tau * tau;
  const T tau3 = tau2 * tau;
  const T tau4 = tau3 * tau;
  const T tau5 = tau4 * tau;
  const T s = p.c5 * tau5 + p.c4 * tau4 + p.c3 * tau3 + p.c2 * tau2 + p.c1 * tau + p.c0;
  return s < 0.0 ? T{} : s;
}

}  // namespace korvath
