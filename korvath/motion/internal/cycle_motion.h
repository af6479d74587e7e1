#pragma once

// The motion of one cycle as difference quotients over the step: every axis's velocity and its
// change, and the same for the speed over all nine axes. The ten values travel as five pairs of
// doubles in vector registers (SSE2, the baseline of x86-64; NEON on AArch64), so the divisions go
// two at a time. Each lane is an IEEE division of its own: the results are those of ten scalar
// divisions, bit for bit. Written with the vector extension of GCC and Clang; compile it with
// -ffp-contract=off, as the planners are. Used by the planners' own sources only, and not
// installed.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include <korvath/motion/axes.h>
#include <korvath/motion/motion_sample.h>

namespace korvath {

using DoublePair = double __attribute__((vector_size(16)));

// Axes 2k and 2k + 1 of nine, k from 0 to 3. Pairs are read and written where copies of a whole
// array read them, so a value stored by one cycle is read back by the next without a stall. The
// arrays are aligned for a double only: the pair moves by memcpy, which both compilers make one
// unaligned vector load or store (Clang takes a pointer to the vector type as 16-byte aligned,
// whatever alignment its type declares).
inline DoublePair LoadPair(const AxisValues& axes, std::size_t k) {
  DoublePair pair;
  std::memcpy(&pair, &axes[2 * k], sizeof pair);
  return pair;
}

inline void StorePair(AxisValues& axes, std::size_t k, DoublePair pair) {
  std::memcpy(&axes[2 * k], &pair, sizeof pair);
}

inline constexpr std::size_t kAxisPairs = kAxisCount / 2;  // axis 9 pairs with the path

// Copies nine axis values as they were stored: a pair at a time, so that a copy taken right after
// a cycle reads each value from the store that wrote it (a copy in other pieces, such as the
// string moves a compiler may choose for 72 bytes, waits for those stores to retire).
inline void CopyAxisValues(const AxisValues& from, AxisValues& to) {
  for (std::size_t k = 0; k < kAxisPairs; ++k) StorePair(to, k, LoadPair(from, k));
  to[kAxisCount - 1] = from[kAxisCount - 1];
}

// The position of a cycle as it is computed: axes 1 to 8 in four pairs, axis 9 alone.
struct CyclePosition {
  DoublePair pair[kAxisPairs];
  double lastAxis = 0.0;

  void StoreTo(AxisPosition& position) const {
    for (std::size_t k = 0; k < kAxisPairs; ++k) StorePair(position.value, k, pair[k]);
    position[kAxisCount - 1] = lastAxis;
  }
};

// A pair that neither moved in this cycle nor was moving before: both differences and both
// velocities are zero, of either sign.
inline bool PairAtRest(DoublePair difference, DoublePair velocityBefore) {
  using Bits = long long __attribute__((vector_size(16)));
  const Bits signless = (std::bit_cast<Bits>(difference) | std::bit_cast<Bits>(velocityBefore)) << 1;
  return (signless[0] | signless[1]) == 0;
}

// What a cycle leaves for the next one and hands to its reader.
struct CycleMotion {
  AxisPosition& lastPosition;
  AxisValues& velocity;
  AxisValues& accel;
  double& pathSpeed;
  double& pathAccel;
};

// What the cycle before left: its position, every axis's velocity and the path speed.
struct CycleStart {
  const AxisPosition& position;
  const AxisValues& velocity;
  double pathSpeed = 0.0;
};

// Records the cycle that ends at `position`, starting from `from`, into `motion` (which may be the
// very arrays `from` reads: each pair is read before it is written): the path speed is the distance
// over all nine axes divided by the step, each velocity the axis's difference divided by the step,
// each acceleration the change of velocity divided by the step. Axis 9 and the path share the last
// pair.
//
// A pair at rest over a forward step needs no division: its velocity is its (zero) difference and
// its acceleration the (zero) change of velocity, with the signs of zero that the divisions give;
// its squares add +0 to the path's sum, which leaves the sum as it is. An XYZ motion leaves axes 5
// to 8 at rest, and so skips two of the five pairs.
[[gnu::always_inline]] inline void RecordCycleMotion(const CyclePosition& position, double step,
                                                   const CycleStart& from, const CycleMotion& motion) {
  const bool forward = step > 0.0;
  const double speedBefore = from.pathSpeed;
  double sum = 0.0;  // of the squares, axis by axis in order
  // Called with constant pair numbers, so that the pairs stay in registers.
  const auto recordPair = [&](std::size_t k) __attribute__((always_inline)) {
    const DoublePair difference = position.pair[k] - LoadPair(from.position.value, k);
    const DoublePair velocityBefore = LoadPair(from.velocity, k);
    if (forward && PairAtRest(difference, velocityBefore)) {
      StorePair(motion.accel, k, difference - velocityBefore);
      StorePair(motion.velocity, k, difference);
      return;
    }
    const DoublePair square = difference * difference;
    sum += square[0];
    sum += square[1];
    const DoublePair velocity = difference / step;
    StorePair(motion.accel, k, (velocity - velocityBefore) / step);
    StorePair(motion.velocity, k, velocity);
  };
  constexpr std::size_t last = kAxisCount - 1;
  // Read before the pairs overwrite the velocities when `motion` is `from`.
  const double lastBefore = from.position[last];
  const double lastVelocityBefore = from.velocity[last];
  recordPair(0);
  recordPair(1);
  recordPair(2);
  recordPair(3);
  static_assert(kAxisPairs == 4);

  const double difference = position.lastAxis - lastBefore;
  sum += difference * difference;
  const DoublePair velocity = DoublePair{difference, LengthFromSquares(sum)} / step;
  const DoublePair accel = (velocity - DoublePair{lastVelocityBefore, speedBefore}) / step;
  motion.velocity[last] = velocity[0];
  motion.pathSpeed = velocity[1];
  motion.accel[last] = accel[0];
  motion.pathAccel = accel[1];
  position.StoreTo(motion.lastPosition);
}

// The same, in place: the cycle starts where `motion` was left.
inline void RecordCycleMotion(const CyclePosition& position, double step, const CycleMotion& motion) {
  RecordCycleMotion(position, step, {motion.lastPosition, motion.velocity, motion.pathSpeed}, motion);
}

// Both lanes' square roots, each as std::sqrt gives it.
inline DoublePair SqrtPair(DoublePair x) {
#if defined(__SSE2__)
  return std::bit_cast<DoublePair>(_mm_sqrt_pd(std::bit_cast<__m128d>(x)));
#elif defined(__aarch64__)
  return std::bit_cast<DoublePair>(vsqrtq_f64(std::bit_cast<float64x2_t>(x)));
#else
  return DoublePair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// LengthFromSquares in each lane.
inline DoublePair LengthFromSquarePair(DoublePair sum) {
  using Bits = long long __attribute__((vector_size(16)));
  const Bits signless = std::bit_cast<Bits>(sum) & Bits{0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  const DoublePair length = SqrtPair(std::bit_cast<DoublePair>(signless));
  return sum == 0.0 ? DoublePair{} : length;
}

// Where a cycle's rates go: every axis's velocity and acceleration, the path's speed and its change.
struct CycleRates {
  AxisValues& velocity;
  AxisValues& accel;
  double& pathSpeed;
  double& pathAccel;
};

// A sample's rates.
inline CycleRates RatesOf(MotionSample& sample) {
  return {sample.velocity, sample.accel, sample.pathSpeed, sample.pathAccel};
}

// What the cycle before two recorded at once left on the axes that move: their positions and
// velocities, and the path speed. Updated to the second cycle's as they are recorded.
template <std::size_t kMovingAxes>
struct CycleTrail {
  double position[kMovingAxes];
  double velocity[kMovingAxes];
  double pathSpeed;
};

// Stores the values of two cycles, a cycle a lane, into each cycle's axes: the first kMovingAxes
// axes from `lanes`, every later one +0; a pair of axes at a time.
template <std::size_t kMovingAxes>
[[gnu::always_inline]] inline void StoreCycleLanes(const DoublePair (&lanes)[kMovingAxes], AxisValues& first,
                                                   AxisValues& second) {
  const auto lane = [&lanes](std::size_t axis) { return axis < kMovingAxes ? lanes[axis] : DoublePair{}; };
  for (std::size_t k = 0; k < kAxisPairs; ++k) {
    const DoublePair low = lane(2 * k);
    const DoublePair high = lane(2 * k + 1);
    StorePair(first, k, DoublePair{low[0], high[0]});
    StorePair(second, k, DoublePair{low[1], high[1]});
  }
  constexpr std::size_t last = kAxisCount - 1;
  first[last] = lane(last)[0];
  second[last] = lane(last)[1];
}

// Records two cycles at once, the first at positions `at[axis][0]` and the next at `at[axis][1]`
// on the first kMovingAxes axes, from the cycle before them, each as RecordCycleMotion would (the
// positions are stored by the caller). Each value is computed in the lane of its cycle, a pair of
// cycles at a time for every axis, so that the two cycles share each division and square root; the
// arithmetic of a lane is the single cycle's, and the results are the same bit for bit. An axis at
// rest over both cycles, as RecordCycleMotion treats a pair, needs no division.
//
// The caller knows that every later axis stands still, at one position over both cycles and the
// cycle before, with a zero velocity before. Their velocities and accelerations are +0, as
// RecordCycleMotion makes them, and their squares leave the path's sum as it is.
template <std::size_t kMovingAxes>
[[gnu::always_inline]] inline void RecordCyclePair(const DoublePair (&at)[kMovingAxes], double step,
                                                   CycleTrail<kMovingAxes>& trail, const CycleRates& first,
                                                   const CycleRates& second) {
  static_assert(kMovingAxes <= kAxisCount);
  const bool forward = step > 0.0;
  DoublePair sum{};  // of the squares, axis by axis in order, a cycle a lane
  DoublePair velocities[kMovingAxes];
  DoublePair accels[kMovingAxes];
  for (std::size_t axis = 0; axis < kMovingAxes; ++axis) {
    const DoublePair position = at[axis];
    const DoublePair difference = position - DoublePair{trail.position[axis], position[0]};
    const double velocityBefore = trail.velocity[axis];
    DoublePair velocity;
    DoublePair accel;
    // Both differences and the velocity before are zeros: so is the first cycle's velocity.
    if (forward && PairAtRest(difference, DoublePair{velocityBefore, 0.0})) {
      velocity = difference;
      accel = difference - DoublePair{velocityBefore, difference[0]};
    } else {
      sum = sum + difference * difference;
      velocity = difference / step;
      accel = (velocity - DoublePair{velocityBefore, velocity[0]}) / step;
    }
    velocities[axis] = velocity;
    accels[axis] = accel;
    trail.position[axis] = position[1];
    trail.velocity[axis] = velocity[1];
  }
  StoreCycleLanes(velocities, first.velocity, second.velocity);
  StoreCycleLanes(accels, first.accel, second.accel);
  const DoublePair speed = LengthFromSquarePair(sum) / step;
  const DoublePair speedChange = (speed - DoublePair{trail.pathSpeed, speed[0]}) / step;
  first.pathSpeed = speed[0];
  second.pathSpeed = speed[1];
  first.pathAccel = speedChange[0];
  second.pathAccel = speedChange[1];
  trail.pathSpeed = speed[1];
}

}  // namespace korvath
