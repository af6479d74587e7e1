#pragma once

// The jerk-limited speed profile of one motion: a table of phase boundaries placed in closed form
// from half-cosine acceleration ramps, and one quintic of distance over time per phase.

#include <array>
#include <type_traits>

#include <korvath/planner/geometry/geometry.h>  // kPi

namespace korvath {

// Distance a half-cosine ramp covers per a·T² from rest: a rise (≈ 1/4 − 1/π²) and a fall
// (≈ 1/4 + 1/π²). Stored to the digit: plans are compared bit for bit, and the pair sums to
// exactly 0.5.
inline constexpr double kRampRiseFactor = 0.14867881635674488;
inline constexpr double kRampFallFactor = 0.35132118364325515;

// Answer of the distance functions when their form of speed change does not apply.
inline constexpr double kUnreachable = 9999999.0;

// Exponent of the cube roots in SolveCubic: fifteen 3s, deliberately not the double nearest 1/3.
inline constexpr double kCubeRootExponent = 0.333333333333333;

inline constexpr int kPhaseCapacity = 20;  // planning never needs more than 11 entries

// One boundary of the phase table; entry i ≥ 1 also carries the quintic of the phase that ends here:
// s(τ) = c0 + c1·τ + … + c5·τ⁵, τ the time since the previous entry.
struct ProfilePhase {
  double speed = 0.0;     // at the end of the phase
  double time = 0.0;      // since the start of the profile
  double position = 0.0;  // since the start of the profile
  double duration = 0.0;  // this entry's time minus the previous one's
  double accel = 0.0;     // at the end of the phase
  double c5 = 0.0, c4 = 0.0, c3 = 0.0, c2 = 0.0, c1 = 0.0, c0 = 0.0;
};

// The roots of the short-ramp cubic x³ + p·x + q = 0 that one plan has solved, by the exact bits
// of p and q. A plan solves the same cubic several times (from one end speed over the same
// distance), and every solution costs three calls of pow; a remembered root is the very double that
// solving again would give. It lives for one plan only and is no part of the record.
class CubicRootMemo {
 public:
  double Root(double p, double q);

 private:
  static constexpr int kSize = 4;  // a plan solves at most five different cubics, mostly in pairs
  double p_[kSize]{}, q_[kSize]{}, root_[kSize]{};
  int filled_ = 0;  // entries in use
  int next_ = 0;    // the entry that the next new root replaces
};

struct VelocityProfile {
  int phaseCursor = 0;  // phase of the last Evaluate; moves forward until the next Plan
  std::array<ProfilePhase, kPhaseCapacity> phases{};
  int phaseCount = 0;  // entries in use, the start state (entry 0) included

  double distance = 0.0;   // input
  double duration = 0.0;   // output: time of the last entry
  double maxSpeed = 0.0;   // input: cruise speed when the distance allows
  double maxAccel = 0.0;   // input: peak acceleration of a full ramp
  double startSpeed = 0.0; // input
  double endSpeed = 0.0;   // input
  double peakSpeed = 0.0;  // output: highest speed in the table, never below 0
  double maxJerk = 0.0;    // input: peak jerk of every ramp
  double lowSpeed = -1.0;  // planning: lower requested speed; afterwards the planned start speed
  double highSpeed = -1.0; // planning: higher requested speed; afterwards the planned end speed

  // Working values of planning.
  double cruiseSpeed = -1.0;
  double rampTime = -1.0;  // duration of a full ramp: maxAccel·π / (2·maxJerk)
  double shortRampTime = 0.0;
  double shortRampAccel = 0.0;
  bool reversed = false;  // planning with start and end speeds exchanged

  // Table operations.
  void Mirror(int k);
  void Summarize();

  // Phase solvers: the distance of each form of speed change, and the ramps that fit a distance.
  double FullChangeDistance(double from, double to) const;
  bool SolveShortRamps(double from, double to, double dist);
  double ShortChangeDistance(double from, double to);
  double PeakSpeedForDistance(double a, double b, double dist) const;

  // Builders: append phases after the current last entry.
  void AppendCruise(double speed, double dist);
  bool AppendFullChange(double from, double to, double acc, double dist);
  bool AppendShortChange(double from, double to, double dist);

  void FitPolynomials();
  double Evaluate(double t);  // distance travelled at time t; moves phaseCursor forward
  bool Plan();                // always true; Plan checks no input and restarts the cursor

 private:
  // The same, remembering the cubic roots of the plan in hand.
  bool SolveShortRamps(double from, double to, double dist, CubicRootMemo& roots);
  double ShortChangeDistance(double from, double to, CubicRootMemo& roots);
  bool AppendShortChange(double from, double to, double dist, CubicRootMemo& roots);

  int AppendDescentCopy(double lo);
  void FinishChange(int previous, int appended, bool descending);
};

// Records move through the queue as plain bytes.
static_assert(std::is_trivially_copyable_v<VelocityProfile>);

// One real root of a3·x³ + a2·x² + a1·x + a0 = 0 by Cardano's method; 0 when the cubic has three
// real roots or a double one.
double SolveCubic(double a3, double a2, double a1, double a0);

// Given c0, c1, c2 of `entry`, solves c3, c4, c5 so that the quintic meets the end state at τ = T.
void SolvePhaseQuintic(ProfilePhase& entry, double t1, double t2, double t3, double t4, double t5,
                       double endPosition, double endSpeed, double endAccel);

}  // namespace korvath
