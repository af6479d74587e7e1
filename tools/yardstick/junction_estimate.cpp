/*
 * Turns motions into straight segments and adds up the time to run them with constant-acceleration
 * ramps. Segments collect in an open stretch, each with an entry speed limit set by the corner
 * before it; a stop, dwell, exact stop or the end closes the stretch, and only then are its speeds
 * settled and its time added. The ideal time instead grows as each segment arrives. Position, last
 * direction and place carry from one call to the next, so motions must come in program order and
 * Finish last.
 */
#include "tools/yardstick/junction_estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <korvath/program/gcode/gcode_arc.h>

namespace korvath {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Squared(double v) { return v * v; }

double PathLength(const AxisPosition& from, const AxisPosition& to) {
  return std::hypot(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
}

}  // namespace

// A right angle gives cosTheta 0 and sinHalf 0.707; at accel 400 and deviation 0.01 the speed is
// sqrt(4 · 0.707 / 0.293), about 3.1. A full reversal gives sinHalf 0 and so speed 0.
double JunctionSpeed(const AxisValues& in, const AxisValues& out, double accel, double deviation) {
  double cosTheta = 0.0;  // of the angle between the reversed incoming and the outgoing direction
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) cosTheta -= in[axis] * out[axis];
  // Rounding can push the dot product of unit vectors just past 1, which would put a negative
  // number under the square root.
  cosTheta = std::clamp(cosTheta, -1.0, 1.0);
  const double sinHalf = std::sqrt((1.0 - cosTheta) / 2.0);
  if (sinHalf >= 1.0) return kInfinity;
  return std::sqrt(accel * deviation * sinHalf / (1.0 - sinHalf));
}

double CornerAccel(const YardstickSettings& settings, const AxisValues& in, const AxisValues& out) {
  if (!settings.machine) return settings.accel;
  AxisValues turn{};
  double span = 0.0;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    turn[axis] = out[axis] - in[axis];
    span += Squared(turn[axis]);
  }
  span = std::sqrt(span);
  if (!(span > 0.0)) return settings.accel;  // straight on: no corner to accelerate through
  for (double& share : turn) share /= span;
  return std::min(settings.accel, SlowestAxisCap(*settings.machine, turn, AxisLimitKind::Accel).value);
}

double TrapezoidTime(double length, double v0, double v1, double vmax, double accel) {
  // Solves (p² − v0²)/2A + (p² − v1²)/2A = length for p². From rest to rest over length 1 at accel
  // 400, p² is 400, so the peak is 20 and the time 40 / 400 = 0.1 s.
  const double peakSquared = accel * length + (v0 * v0 + v1 * v1) / 2.0;
  if (peakSquared <= vmax * vmax) {
    // No cruise: accelerate to the peak, then brake. Rounding may leave the peak a hair below an end.
    const double peak = std::max(std::sqrt(peakSquared), std::max(v0, v1));
    return (2.0 * peak - v0 - v1) / accel;
  }
  const double ramps = (Squared(vmax) - Squared(v0) + Squared(vmax) - Squared(v1)) / (2.0 * accel);
  return (2.0 * vmax - v0 - v1) / accel + (length - ramps) / vmax;
}

JunctionEstimate::JunctionEstimate(const YardstickSettings& settings) : settings_(settings) {
  CheckTravelAt(position_);
}

void JunctionEstimate::Add(const ProgramMotion& motion) {
  // Set before any segment is added, because CheckTravelAt records it as the place of a failure.
  place_ = motion.line;
  switch (motion.kind) {
    case MotionKind::Dwell:
      Rest();
      times_.time += motion.dwell;
      times_.idealTime += motion.dwell;
      return;
    case MotionKind::Stop:
      Rest();
      return;
    case MotionKind::Arc: {
      const ProgramArc& arc = motion.arc;
      const double chords =
          ChordsFor(arc.sweep, std::max(arc.startRadius, arc.endRadius), settings_.tolerance);
      const auto count = static_cast<std::size_t>(chords);
      for (std::size_t chord = 1; chord <= count; ++chord) {
        const AxisPosition point = PointOnArc(motion, static_cast<double>(chord) / chords);
        AddSegment(position_, point, motion.feedrate);
        position_ = point;
      }
      break;
    }
    case MotionKind::Rapid:
    case MotionKind::Feed:
      AddSegment(position_, motion.end, motion.feedrate);
      break;
  }
  // Ends on the programmed end, so rounding in an arc's last computed point does not carry into
  // the next move.
  position_ = motion.end;
  if (motion.exactStop) Rest();
}

void JunctionEstimate::AddTarget(const AxisPosition& target) {
  place_ = ++targets_;
  AddSegment(position_, target, settings_.feedrate);
  position_ = target;
}

void JunctionEstimate::AddSegment(const AxisPosition& from, const AxisPosition& to, double feedrate) {
  CheckTravelAt(to);
  const double length = std::max(PathLength(from, to), FurtherAxesLength(from, to));
  double span = 0.0;  // of all nine axes, for the direction
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) span += Squared(to[axis] - from[axis]);
  span = std::sqrt(span);
  // A move without length leaves the stretch and lastDirection_ untouched, so the next corner is
  // measured between the real segments on either side.
  if (!(length > 0.0) || !(span > 0.0)) return;
  AxisValues direction{};
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) direction[axis] = (to[axis] - from[axis]) / span;

  Segment segment;
  segment.length = length;
  segment.feedrate = std::min(feedrate, settings_.feedrate);
  segment.accel = settings_.accel;
  if (settings_.machine) LowerByAxes(from, to, segment);
  segment.entryLimit = 0.0;  // the first of a stretch starts at rest
  if (!stretch_.empty()) {
    const double accel = CornerAccel(settings_, lastDirection_, direction);
    const double corner = JunctionSpeed(lastDirection_, direction, accel, settings_.tolerance);
    segment.entryLimit = std::min({corner, segment.feedrate, stretch_.back().feedrate});
  }
  stretch_.push_back(segment);
  lastDirection_ = direction;
  times_.idealTime += length / segment.feedrate;
  ++times_.segments;
}

// Each axis moves by its displacement over the segment's length per unit of path.
void JunctionEstimate::LowerByAxes(const AxisPosition& from, const AxisPosition& to, Segment& segment) const {
  AxisValues rates{};
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) rates[axis] = (to[axis] - from[axis]) / segment.length;
  const MotionLimits capped = CapByAxes({segment.feedrate, segment.accel, kNoLimit}, *settings_.machine, rates);
  segment.feedrate = capped.feedrate;
  segment.accel = capped.accel;
}

void JunctionEstimate::CheckTravelAt(const AxisPosition& point) {
  // Keeps the first failure: once travel_ is not ok, later points are not checked.
  if (!settings_.machine || !travel_.ok()) return;
  travel_ = CheckTravel(*settings_.machine, point);
  if (!travel_.ok()) travelPlace_ = place_;
}

// Speeds are settled from the end at rest backwards, since each limit depends on the speed after
// it: a last segment of length 1 at accel 400 is entered at sqrt(800), about 28.3, at most. The
// forward pass then only lowers speeds to what acceleration reaches, which leaves the braking
// possible, so TrapezoidTime's condition on its end speeds holds.
void JunctionEstimate::Rest() {
  // Back-to-back rests, such as an exact stop followed by a dwell, count once.
  if (stretch_.empty()) return;
  ++times_.rests;
  const std::size_t n = stretch_.size();
  // speeds_[k]: the junction before segment k; speeds_[n], the end, is at rest.
  speeds_.assign(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k) speeds_[k] = stretch_[k].entryLimit;
  // Braking before every junction, then accelerating after it: v² ≤ v0² + 2·A·d both ways, A the
  // segment's own.
  for (std::size_t k = n; k-- > 0;) {
    const Segment& s = stretch_[k];
    speeds_[k] = std::min(speeds_[k], std::sqrt(Squared(speeds_[k + 1]) + 2.0 * s.accel * s.length));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Segment& s = stretch_[k];
    speeds_[k + 1] = std::min(speeds_[k + 1], std::sqrt(Squared(speeds_[k]) + 2.0 * s.accel * s.length));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Segment& s = stretch_[k];
    times_.time += TrapezoidTime(s.length, speeds_[k], speeds_[k + 1], s.feedrate, s.accel);
  }
  stretch_.clear();
}

YardstickTimes JunctionEstimate::Finish() {
  Rest();
  // The start counts as a rest too, once anything moved.
  if (times_.segments > 0) ++times_.rests;
  return times_;
}

}  // namespace korvath
