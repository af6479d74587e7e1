#pragma once

// Jerk-limited speed changes along a path: phases of constant jerk ±J, acceleration at most A,
// zero acceleration at both ends, so that changes placed one after another keep the acceleration
// continuous. A section's profile changes from its start speed to a cruise speed and from there
// to its end speed within its length.

namespace korvath::smooth {

// s for a change by `delta` (≥ 0): delta/A + A/J when the acceleration reaches A, else 2·sqrt(delta/J).
double ChangeTime(double delta, double accel, double jerk);
// Path length of a change between the two speeds, either way round: their mean times ChangeTime.
double ChangeDistance(double from, double to, double accel, double jerk);
// The highest speed w ≥ base with ChangeDistance(base, w) ≤ length, to 1e-9 of the length: how
// fast a section can end when it starts at `base`, or start when it must end at `base`.
double HighestReach(double base, double length, double accel, double jerk);

// The phases of a rising change by `delta`: jerk +J for t1, constant acceleration `peak` for t2,
// jerk −J for t1.
struct Rise {
  double t1 = 0.0, t2 = 0.0, peak = 0.0;
};
Rise RiseOf(double delta, double accel, double jerk);

// Distance covered `t` into a rising change from `base` by `delta` (t clamped to the change).
double RiseDistance(double base, double delta, double accel, double jerk, double t);
// The same for a change whose phases are known.
double RiseDistance(const Rise& rise, double base, double jerk, double t);
// Speed and acceleration at that time.
double RiseSpeed(double base, double delta, double accel, double jerk, double t);

// One section's speeds over time: rise from v0 to the cruise speed, cruise, fall to v1.
struct SectionProfile {
  double length = 0.0;
  double accel = 0.0, jerk = 0.0;
  double v0 = 0.0, cruise = 0.0, v1 = 0.0;
  double riseTime = 0.0, cruiseTime = 0.0, fallTime = 0.0;
  double riseLength = 0.0, fallLength = 0.0;

  double duration() const { return riseTime + cruiseTime + fallTime; }
  // Path position `t` into the section; exactly `length` at its end, whatever the rounding.
  double PositionAt(double t) const;
  double SpeedAt(double t) const;
  // The time at which the section reaches `s`, by bisection over its monotone position.
  double TimeAt(double s) const;
};

// A profile's PositionAt for many times, its rise and fall worked out once: the same positions.
class ProfilePositions {
 public:
  explicit ProfilePositions(const SectionProfile& profile);
  double At(double t) const;

 private:
  const SectionProfile& profile_;
  Rise rise_, fall_;
};

// The profile that cruises at the highest speed ≤ cap which fits the length. The speeds must be
// reachable: ChangeDistance(v0, v1) ≤ length.
SectionProfile MakeProfile(double length, double v0, double v1, double cap, double accel, double jerk);

}  // namespace korvath::smooth
