#pragma once

// Invariants that every planned speed profile must hold, shared by the table of shapes and the
// generated cases. Each check returns an empty string when it holds, else what failed.

#include <string>

#include <korvath/planner/profile/velocity_profile.h>

namespace korvath::testing {

struct ProfileInputs {
  double distance, maxSpeed, maxAccel, maxJerk, startSpeed, endSpeed;
};

VelocityProfile PlannedProfile(const ProfileInputs& in);
std::string Describe(const ProfileInputs& in);

// Last entry at `distance` with accel 0 and time = `duration`; times and positions never decrease.
std::string CheckTable(const VelocityProfile& p);

// Every phase polynomial meets the states of both of its boundary entries.
std::string CheckPolynomials(const VelocityProfile& p);

// `Evaluate` on a fresh copy moves without jumps and reaches `distance` at `duration`.
std::string CheckEvaluation(const VelocityProfile& p);

// `lowSpeed` and `highSpeed` are the planned start and end speeds, the lower requested one kept
// exactly, the higher one reached whenever the distance suffices.
std::string CheckEndSpeeds(const ProfileInputs& in, const VelocityProfile& p);

// All of the above, joined.
std::string CheckProfile(const ProfileInputs& in, const VelocityProfile& p);

}  // namespace korvath::testing
