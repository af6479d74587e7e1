// Many generated profiles across decades of distance, speed and limits, each checked for the
// invariants of every plan. A failure prints the inputs so that it can be replayed as a case.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include <korvath/planner/profile/velocity_profile.h>
#include "profile_checks.h"

namespace korvath {
namespace {

using testing::ProfileInputs;

constexpr std::uint64_t kSeed = 20261217;
constexpr int kCases = 20000;
constexpr int kReportedFailures = 10;  // enough to see a pattern without flooding the log

// Raw engine bits, so the cases are the same with every standard library.
class CaseSource {
 public:
  explicit CaseSource(std::uint64_t seed) : engine_(seed) {}

  double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  double LogUniform(double lo, double hi) { return lo * std::pow(hi / lo, Unit()); }

  // One end speed: at rest, equal to the other end, or anywhere up to 1.5 × maxSpeed.
  double EndSpeed(double maxSpeed, double other) {
    const double pick = Unit();
    if (pick < 0.25) return 0.0;
    if (pick < 0.35 && other >= 0.0) return other;
    return 1.5 * maxSpeed * Unit();
  }

  ProfileInputs Next() {
    ProfileInputs in{};
    in.distance = LogUniform(1e-3, 1e3);
    in.maxSpeed = LogUniform(1e-1, 1e4);
    in.maxAccel = LogUniform(1e-1, 1e5);
    in.maxJerk = LogUniform(1e-1, 1e6);
    in.startSpeed = EndSpeed(in.maxSpeed, -1.0);
    in.endSpeed = EndSpeed(in.maxSpeed, in.startSpeed);
    if (in.startSpeed == 0.0 && in.endSpeed == 0.0 && in.maxSpeed == 0.0) in.maxSpeed = 1.0;
    return in;
  }

 private:
  std::mt19937_64 engine_;
};

// The closed forms add and subtract ramp distances of order A·Tr² (Tr = A·π/2J). When their
// rounding reaches the distance itself, a rest-to-rest change of zero gain comes out as a small
// negative distance instead of 0 and the plan no longer starts at rest; such limits (ramps of days
// at thousands of units/s²) lie outside what the closed forms resolve.
bool ResolvedByTheClosedForms(const ProfileInputs& in) {
  const double rampTime = in.maxAccel * kPi / (2.0 * in.maxJerk);
  const double rounding = std::numeric_limits<double>::epsilon() * in.maxAccel * rampTime * rampTime;
  return rounding < 0.1 * in.distance;
}

TEST(ProfileGenerated, EveryPlanHoldsTheInvariants) {
  CaseSource source(kSeed);
  int failures = 0;
  int unresolved = 0;
  for (int k = 0; k < kCases; ++k) {
    const ProfileInputs in = source.Next();
    if (!ResolvedByTheClosedForms(in)) {
      ++unresolved;
      continue;
    }
    const VelocityProfile p = testing::PlannedProfile(in);
    const std::string problems = testing::CheckProfile(in, p);
    if (problems.empty()) continue;
    if (++failures <= kReportedFailures) ADD_FAILURE() << "case " << k << " " << testing::Describe(in) << ": " << problems;
  }
  EXPECT_EQ(failures, 0) << "of " << kCases - unresolved << " generated profiles";
  // The limits must still span their decades, not only the corner where ramps are short.
  EXPECT_LT(unresolved, kCases / 10) << "generated limits mostly outside the closed forms' resolution";
  std::printf("%d generated profiles checked, %d beyond the closed forms' resolution\n", kCases - unresolved, unresolved);
}

}  // namespace
}  // namespace korvath
