#pragma once

// Whether two planner records hold the same values to the last bit, member by member. Their padding
// bytes are indeterminate (a compiler may copy them or leave them as it finds them), so comparing
// whole objects byte for byte compares garbage too.

#include <array>
#include <bit>
#include <cstdint>

#include <korvath/planner/moves/way_point.h>

namespace korvath::testing {

// Bits, not values: +0 and −0 differ, and a NaN equals its own bits.
inline bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool SameBits(const Vector3& a, const Vector3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

inline bool SameBits(const BlendRow& a, const BlendRow& b) {
  return SameBits(a.c0, b.c0) && SameBits(a.c1, b.c1) && SameBits(a.c2, b.c2) && SameBits(a.c3, b.c3);
}

inline bool SameBits(const ProfilePhase& a, const ProfilePhase& b) {
  return SameBits(a.speed, b.speed) && SameBits(a.time, b.time) && SameBits(a.position, b.position) &&
         SameBits(a.duration, b.duration) && SameBits(a.accel, b.accel) && SameBits(a.c5, b.c5) &&
         SameBits(a.c4, b.c4) && SameBits(a.c3, b.c3) && SameBits(a.c2, b.c2) && SameBits(a.c1, b.c1) &&
         SameBits(a.c0, b.c0);
}

// After the element types: a template sees only the overloads declared before it.
template <typename T, std::size_t N>
bool SameBits(const std::array<T, N>& a, const std::array<T, N>& b) {
  for (std::size_t i = 0; i < N; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

inline bool SameBits(const AxisPosition& a, const AxisPosition& b) { return SameBits(a.value, b.value); }

// Every phase of the capacity, used or not: the record is copied whole.
inline bool SameBits(const VelocityProfile& a, const VelocityProfile& b) {
  return a.phaseCursor == b.phaseCursor && SameBits(a.phases, b.phases) && a.phaseCount == b.phaseCount &&
         SameBits(a.distance, b.distance) && SameBits(a.duration, b.duration) &&
         SameBits(a.maxSpeed, b.maxSpeed) && SameBits(a.maxAccel, b.maxAccel) &&
         SameBits(a.startSpeed, b.startSpeed) && SameBits(a.endSpeed, b.endSpeed) &&
         SameBits(a.peakSpeed, b.peakSpeed) && SameBits(a.maxJerk, b.maxJerk) &&
         SameBits(a.lowSpeed, b.lowSpeed) && SameBits(a.highSpeed, b.highSpeed) &&
         SameBits(a.cruiseSpeed, b.cruiseSpeed) && SameBits(a.rampTime, b.rampTime) &&
         SameBits(a.shortRampTime, b.shortRampTime) && SameBits(a.shortRampAccel, b.shortRampAccel) &&
         a.reversed == b.reversed;
}

// A member added to these records must be compared above; the sizes are those of 64-bit Linux.
static_assert(sizeof(ProfilePhase) == 88 && sizeof(VelocityProfile) == 1896 && sizeof(WayPoint) == 4648,
              "a record's members changed: compare the new ones in SameRecord");

inline bool SameRecord(const WayPoint& a, const WayPoint& b) {
  return SameBits(a.pathProfile, b.pathProfile) && SameBits(a.auxProfile, b.auxProfile) &&
         SameBits(a.blendIn, b.blendIn) && SameBits(a.blendOut, b.blendOut) &&
         SameBits(a.blendOutLength, b.blendOutLength) && SameBits(a.blendPoint, b.blendPoint) &&
         SameBits(a.cornerSpeedLimit, b.cornerSpeedLimit) && SameBits(a.cornerSpeed, b.cornerSpeed) &&
         SameBits(a.blendStartPoint, b.blendStartPoint) && SameBits(a.blendEndPoint, b.blendEndPoint) &&
         SameBits(a.axisVelocity, b.axisVelocity) && SameBits(a.axisAccel, b.axisAccel) &&
         SameBits(a.lastPosition, b.lastPosition) && SameBits(a.lastStep, b.lastStep) &&
         a.handedOver == b.handedOver && SameBits(a.cornerApproach, b.cornerApproach) &&
         SameBits(a.cornerDeparture, b.cornerDeparture) && a.syncMode == b.syncMode && a.pathType == b.pathType &&
         a.replanPending == b.replanPending && SameBits(a.startPoint, b.startPoint) &&
         SameBits(a.endPoint, b.endPoint) && SameBits(a.time, b.time) && SameBits(a.overrun, b.overrun) &&
         SameBits(a.pathSpeed, b.pathSpeed) && SameBits(a.pathAccel, b.pathAccel) &&
         SameBits(a.blendInTime, b.blendInTime) && SameBits(a.blendOutTime, b.blendOutTime) &&
         SameBits(a.aux1Start, b.aux1Start) && SameBits(a.aux1End, b.aux1End) && SameBits(a.aux2Start, b.aux2Start) &&
         SameBits(a.aux2End, b.aux2End) && SameBits(a.aux1Delta, b.aux1Delta) && SameBits(a.aux2Delta, b.aux2Delta) &&
         SameBits(a.pathLength, b.pathLength) && SameBits(a.aux1Length, b.aux1Length) &&
         SameBits(a.aux2Length, b.aux2Length) && SameBits(a.auxLength, b.auxLength);
}

}  // namespace korvath::testing
