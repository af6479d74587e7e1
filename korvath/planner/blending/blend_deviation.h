#pragma once

// How far a blended corner passes from its programmed point.

#include <korvath/planner/moves/way_point.h>

namespace korvath {

// Closest distance of a corner's blend curve (u from 0 to 1) to the programmed corner point.
double BlendDeviation(const BlendRows& blend, const Vector3& corner);

}  // namespace korvath
