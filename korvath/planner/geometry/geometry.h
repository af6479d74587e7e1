#pragma once

// The few operations on positions and vectors that the planner needs, each by its one length rule.
// Nothing here allocates or fails.

#include <cmath>

#include <korvath/motion/axes.h>

namespace korvath {

// Length(const Vector3&) and kPi are the motion layer's, shared by every planner.

// Scales v to unit length; a zero vector stays as it is.
void Normalize(Vector3& v);

// Angle at `vertex` between the rays towards p1 and p2, in [0, π]: π straight on, 0 a reversal,
// and 0 when either ray has no length.
double AngleAt(const Vector3& vertex, const Vector3& p1, const Vector3& p2);

// Distance over all nine axes, by the same length rule.
double AxisDistance(const AxisPosition& a, const AxisPosition& b);

}  // namespace korvath
