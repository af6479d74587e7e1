#pragma once

// The motion of one cycle as difference quotients over the step: every axis's velocity and its
// change, and the same for the speed over all nine axes. The ten values travel as five pairs of
// doubles in vector registers (SSE2, the baseline of x86-64; NEON on AArch64), so the divisions go
// two at a time. Each lane is an IEEE division of its own: the results are those of ten scalar
// divisions, bit for bit. Written with the vector extension of GCC and Clang; compile it with
// -ffp-contract=off, as the planner is. Used by the planner's own sources only, and not installed.

#include <bit>
#include <cstddef>
#include <cstring>

#include <korvath/planner/geometry/geometry.h>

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

}  // namespace korvath
