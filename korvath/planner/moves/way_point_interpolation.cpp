#include <korvath/planner/moves/way_point.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <korvath/motion/internal/cycle_motion.h>
#include <korvath/planner/profile/internal/phase_distance.h>

namespace korvath {

namespace {

// An XYZ point, of one cycle (T a double) or of two at once (T a DoublePair, a cycle a lane).
template <class T>
struct PointOf {
  T x, y, z;
};

// Quintic smooth step between the two lines of the corner, with a correction weight that keeps
// the curve's second derivative zero where it meets them. Inlined into the cycle.
template <class T>
[[gnu::always_inline]] inline PointOf<T> BlendCurveAt(const BlendRows& rows, T u) {
  const T u2 = u * u;
  const T u3 = u2 * u;
  const T u4 = u3 * u;
  const T u5 = u4 * u;
  const T u6 = u5 * u;
  const T smooth = 6.0 * u5 - 15.0 * u4 + 10.0 * u3;
  const T correction = 7.5 * (u6 - 3.0 * u5 + 3.0 * u4 - u3);
  T point[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const BlendRow& r = rows[k];
    const T in = r.c0 + r.c2 * u;
    const T out = r.c1 + r.c3 * u;
    point[k] = in + smooth * (out - in) - correction * (r.c3 - r.c2);
  }
  return {point[0], point[1], point[2]};
}

[[gnu::always_inline]] inline Vector3 BlendCurvePoint(const BlendRows& rows, double u) {
  const PointOf<double> p = BlendCurveAt(rows, u);
  return {p.x, p.y, p.z};
}

// The position of a cycle at XYZ point p, the further axes placed by their share of auxLength.
[[gnu::always_inline]] inline CyclePosition CycleAt(const WayPoint& m, const Vector3& p, double auxDistance) {
  // X Y | Z A | axes 5 6 | 7 8 | 9: the further axes from the second lane of the second pair on.
  DoublePair aux[4] = {
      {0.0, m.aux1Start.x}, {m.aux1Start.y, m.aux1Start.z}, {m.aux2Start.x, m.aux2Start.y}, {m.aux2Start.z, 0.0}};
  if (m.auxLength > 0.0) {
    const double share = auxDistance / m.auxLength;
    const DoublePair delta[4] = {
        {0.0, m.aux1Delta.x}, {m.aux1Delta.y, m.aux1Delta.z}, {m.aux2Delta.x, m.aux2Delta.y}, {m.aux2Delta.z, 0.0}};
    for (std::size_t k = 0; k < 4; ++k) aux[k] = aux[k] + delta[k] * share;
  }
  return CyclePosition{{{p.x, p.y}, {p.z, aux[0][1]}, aux[1], aux[2]}, aux[3][0]};
}

// The further axes stood still in the last cycle, where this move holds them, bit for bit: a move
// without further axes keeps them so, every difference +0.
bool FurtherAxesStill(const WayPoint& m) {
  AxisPosition held;
  CycleAt(m, {}, 0.0).StoreTo(held);
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis) {
    if (m.axisVelocity[axis] != 0.0) return false;
    if (std::bit_cast<std::uint64_t>(held[axis]) != std::bit_cast<std::uint64_t>(m.lastPosition[axis])) return false;
  }
  return true;
}

// The point at `share` of the line from `start` by `delta`, for one share or a pair of them.
template <class T>
[[gnu::always_inline]] inline PointOf<T> PointOnLine(const Vector3& start, const Vector3& delta, T share) {
  return {start.x + share * delta.x, start.y + share * delta.y, start.z + share * delta.z};
}

// The most cycles a run takes at once; its positions wait on the stack between its two passes.
constexpr std::size_t kMostRunCycles = 64;

// Runs cycles of `m` while the next clock `stays` in one segment of the move, as AdvanceAndEvaluate
// would run them one at a time; up to `capacity`. `pointAt` gives the XYZ point of a clock, or of
// two clocks at once in the lanes of a pair. The move is then left as its last cycle leaves it. A
// move without further axes only.
template <class Stays, class PointAt>
[[gnu::always_inline]] inline std::size_t RunSegment(WayPoint& m, double step, double& elapsed, MotionSample* samples,
                                                     double* clocks, std::size_t capacity, Stays stays,
                                                     PointAt pointAt) {
  // The clocks, each the one before plus a step, as long as they stay.
  double clock = m.time;
  std::size_t n = 0;
  for (capacity = std::min(capacity, kMostRunCycles); n < capacity; ++n) {
    const double next = clock + step;
    if (!stays(next)) break;
    clocks[n] = next;
    clock = next;
  }
  if (n == 0) return 0;

  // The positions, two cycles at a time: each lane is one cycle's arithmetic, so the cycles share
  // their divisions' latency rather than wait on it one after the other. Without further axes a
  // position differs from cycle to cycle in X, Y and Z alone.
  CyclePosition position = CycleAt(m, {}, 0.0);
  const auto keep = [samples, &position](std::size_t k, double x, double y, double z) {
    position.pair[0] = DoublePair{x, y};
    position.pair[1][0] = z;
    position.StoreTo(samples[k].position);
  };
  DoublePair xyz[kMostRunCycles / 2][kPathAxes];  // of cycles 2j and 2j + 1, axis by axis
  const std::size_t pairs = n / 2;
  for (std::size_t j = 0; j < pairs; ++j) {
    DoublePair clockPair;
    std::memcpy(&clockPair, &clocks[2 * j], sizeof clockPair);
    const PointOf<DoublePair> p = pointAt(clockPair);
    xyz[j][0] = p.x;
    xyz[j][1] = p.y;
    xyz[j][2] = p.z;
    keep(2 * j, p.x[0], p.y[0], p.z[0]);
    keep(2 * j + 1, p.x[1], p.y[1], p.z[1]);
  }
  if (n % 2 == 1) {
    const PointOf<double> p = pointAt(clocks[n - 1]);
    keep(n - 1, p.x, p.y, p.z);
  }

  // The motion, from the move's own last cycle on, two cycles at a time as well.
  CycleTrail<kPathAxes> trail{{m.lastPosition[0], m.lastPosition[1], m.lastPosition[2]},
                              {m.axisVelocity[0], m.axisVelocity[1], m.axisVelocity[2]},
                              m.pathSpeed};
  double now = elapsed;
  for (std::size_t j = 0; j < pairs; ++j) {
    MotionSample& first = samples[2 * j];
    MotionSample& second = samples[2 * j + 1];
    RecordCyclePair(xyz[j], step, trail, RatesOf(first), RatesOf(second));
    now = now + step;
    first.time = now;
    now = now + step;
    second.time = now;
  }
  if (n % 2 == 1) {
    MotionSample& sample = samples[n - 1];
    const MotionSample* before = n >= 2 ? &samples[n - 2] : nullptr;
    const CycleStart from = before ? CycleStart{before->position, before->velocity, before->pathSpeed}
                                   : CycleStart{m.lastPosition, m.axisVelocity, m.pathSpeed};
    // `position` is still this cycle's: keep stored it last.
    RecordCycleMotion(position, step, from,
                      {sample.position, sample.velocity, sample.accel, sample.pathSpeed, sample.pathAccel});
    now = now + step;
    sample.time = now;
  }
  const MotionSample& last = samples[n - 1];
  elapsed = now;
  m.time = clock;
  m.lastStep = step;
  CopyAxisValues(last.position.value, m.lastPosition.value);
  CopyAxisValues(last.velocity, m.axisVelocity);
  CopyAxisValues(last.accel, m.axisAccel);
  m.pathSpeed = last.pathSpeed;
  m.pathAccel = last.pathAccel;
  return n;
}

}  // namespace

double WayPoint::Duration() const {
  if (pathLength != 0.0) return blendInTime + pathProfile.duration + blendOutTime;
  return auxProfile.duration;
}

// A re-plan re-applies the synchronisation rule, which shifts a synchronised move's duration; it
// must therefore happen once, or the reported duration is not the one the move keeps.
void WayPoint::ReplanIfPending() {
  if (!replanPending) return;
  ReplanProfiles();
  replanPending = false;
}

double WayPoint::GetDuration() {
  ReplanIfPending();
  return Duration();
}

bool WayPoint::Advance(double step) {
  if (!handedOver) time = time + step;
  lastStep = step;
  handedOver = false;
  // The clock is tested against the duration the move will run with: a re-plan still pending
  // would otherwise move the end after this test has let the clock past it.
  ReplanIfPending();
  if (pathLength > 0.0) {
    const double end = Duration();
    if (end < time) {
      overrun = time - end;
      return false;
    }
  } else if (pathLength == 0.0 && auxProfile.duration < time) {
    overrun = time - auxProfile.duration;
    return false;
  }
  return true;
}

void WayPoint::HandOver(const WayPoint& finished) {
  pathSpeed = finished.pathSpeed;
  axisAccel = finished.axisAccel;
  axisVelocity = finished.axisVelocity;
  lastPosition = finished.lastPosition;
  time = finished.overrun;
  handedOver = true;
}

// The further axes are timed by the whole move, blends included.
double WayPoint::AuxDistance() {
  return auxLength > 0.0 ? auxProfile.Evaluate(time / Duration() * auxProfile.duration) : 0.0;
}

// The cycle's position, and the sample fields that follow from the position before it.
[[gnu::always_inline]] inline void WayPoint::RecordMotion(const Vector3& p, double auxDistance,
                                                          AxisPosition& position) {
  const CyclePosition q = CycleAt(*this, p, auxDistance);
  RecordCycleMotion(q, lastStep, {lastPosition, axisVelocity, axisAccel, pathSpeed, pathAccel});
  q.StoreTo(position);
}

// Evaluate's work, inlined into AdvanceAndEvaluate so that a cycle is one call.
[[gnu::always_inline]] inline void WayPoint::EvaluateInto(AxisPosition& position) {
  ReplanIfPending();
  const double t = time;

  if (!(pathLength > 0.0)) {
    RecordMotion(startPoint, auxProfile.Evaluate(t), position);
    return;
  }

  const double lineTime = pathProfile.duration;
  const double tb = blendInTime;
  Vector3 p;
  if (tb <= t && t <= tb + lineTime) {
    const double s = pathProfile.Evaluate(t - tb);
    // A share of the line as shortened by the blends.
    const PointOf<double> q = PointOnLine(startPoint, endPoint - startPoint, s / pathProfile.distance);
    p = {q.x, q.y, q.z};
  } else if (t < tb) {
    blendPoint = BlendCurvePoint(blendIn, t / (2.0 * tb) + 0.5);
    p = blendPoint;
  } else {
    blendPoint = BlendCurvePoint(blendOut, (t - tb - lineTime) / (2.0 * blendOutTime));
    p = blendPoint;
  }
  RecordMotion(p, AuxDistance(), position);
}

AxisPosition WayPoint::RecordSample(AxisPosition q) {
  RecordMotion(ToVector3(q), AuxDistance(), q);
  return q;
}

AxisPosition WayPoint::Evaluate() {
  AxisPosition q;
  EvaluateInto(q);
  return q;
}

bool WayPoint::AdvanceAndEvaluate(double step, AxisPosition& position) {
  if (!Advance(step)) return false;
  EvaluateInto(position);
  return true;
}

std::size_t WayPoint::RunCycles(double step, double& elapsed, MotionSample* samples, double* clocks,
                                std::size_t capacity) {
  if (handedOver || replanPending || !(pathLength > 0.0) || auxLength > 0.0 || !FurtherAxesStill(*this)) return 0;
  // The tests of Advance and Evaluate, as a cycle at `clock` makes them.
  const double end = Duration();
  const double lineStart = blendInTime;
  const double lineTime = pathProfile.duration;
  const double lineEnd = lineStart + lineTime;
  const auto goesOn = [end](double clock) {
    return !(end < clock);
  };
  const auto onLine = [=](double clock) {
    return lineStart <= clock && clock <= lineEnd;
  };
  const double first = time + step;
  if (!goesOn(first)) return 0;
  // What the cycles read is copied first: the samples they write could otherwise be this record,
  // as far as the compiler knows, and every cycle would read it afresh.
  if (onLine(first)) {
    const int phase = pathProfile.phaseCursor;
    const ProfilePhase quintic = pathProfile.phases[phase];
    // Within the phase of the cycle before, whose quintic Evaluate would keep.
    if (phase == 0 || first - lineStart > quintic.time) return 0;
    const double phaseStart = pathProfile.phases[phase - 1].time;
    const double distance = pathProfile.distance;
    const Vector3 start = startPoint;
    const Vector3 delta = endPoint - startPoint;
    return RunSegment(
        *this, step, elapsed, samples, clocks, capacity,
        [=](double clock) { return goesOn(clock) && onLine(clock) && !(clock - lineStart > quintic.time); },
        [=](auto clock) {
          using T = decltype(clock);
          const T share = PhaseDistance(quintic, phaseStart, clock - lineStart) / distance;
          return PointOnLine(start, delta, share);
        });
  }
  std::size_t run = 0;
  if (first < lineStart) {
    const BlendRows rows = blendIn;
    run = RunSegment(
        *this, step, elapsed, samples, clocks, capacity,
        [=](double clock) { return goesOn(clock) && !onLine(clock) && clock < lineStart; },
        [=](auto clock) { return BlendCurveAt(rows, clock / (2.0 * lineStart) + 0.5); });
  } else {
    const BlendRows rows = blendOut;
    const double outTime = blendOutTime;
    run = RunSegment(
        *this, step, elapsed, samples, clocks, capacity,
        [=](double clock) { return goesOn(clock) && !onLine(clock) && !(clock < lineStart); },
        [=](auto clock) { return BlendCurveAt(rows, (clock - lineStart - lineTime) / (2.0 * outTime)); });
  }
  // The last point computed on a blend curve is the last position's XYZ.
  if (run > 0) blendPoint = ToVector3(lastPosition);
  return run;
}

Vector3 WayPoint::EvaluateBlend(const BlendRows& rows, double u) { return BlendCurvePoint(rows, u); }

}  // namespace korvath
