#include "fuzz/planner_cases.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvath::fuzzing {
namespace {

double Decade(FuzzedDataProvider& in, double lowExponent, double highExponent) {
  return std::pow(10.0, in.ConsumeFloatingPointInRange(lowExponent, highExponent));
}

double Length9(const AxisPosition& p) {
  double sum = 0.0;
  for (double v : p.value) sum += v * v;
  return std::sqrt(sum);
}

AxisPosition Offset(const AxisPosition& from, const AxisPosition& direction, double amount) {
  AxisPosition to = from;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) to[axis] += direction[axis] * amount;
  return to;
}

// A unit direction over axes [first, last]; along `first` when the bytes give no direction.
AxisPosition Direction(FuzzedDataProvider& in, std::size_t first, std::size_t last) {
  AxisPosition d;
  for (std::size_t axis = first; axis <= last; ++axis)
    if (in.ConsumeBool()) d[axis] = in.ConsumeFloatingPointInRange(-1.0, 1.0);
  const double length = Length9(d);
  if (!(length > 0.0)) {
    d = AxisPosition{};
    d[first] = 1.0;
    return d;
  }
  for (double& v : d.value) v /= length;
  return d;
}

// The next target of a program whose last two targets are `last` and `before`.
AxisPosition NextTarget(FuzzedDataProvider& in, const AxisPosition& last, const AxisPosition& before) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:  // a repeat of the last target
      return last;
    case 1:  // straight back to where the last move started
      return before;
    case 2: {  // on along the last line (or back part of it), at most a large move further
      AxisPosition step;
      for (std::size_t axis = 0; axis < kAxisCount; ++axis) step[axis] = last[axis] - before[axis];
      const double length = Length9(step);
      if (length > 0.0) {
        double factor = Decade(in, -3.0, 1.0);
        factor = std::min(factor, 1e4 / length);
        if (in.ConsumeIntegralInRange(0, 3) == 0) factor = -std::min(factor, 1.0);
        return Offset(last, step, factor);
      }
      return Offset(last, Direction(in, 0, 8), Decade(in, -6.0, 4.0));
    }
    case 3:  // a micro-move
      return Offset(last, Direction(in, 0, 8), 1e-6);
    case 4:  // a large move
      return Offset(last, Direction(in, 0, 8), 1e4);
    case 5:  // the further axes only, a rotary move
      return Offset(last, Direction(in, 3, 8), Decade(in, -6.0, 3.0));
    case 6:
      return Offset(last, Direction(in, 0, 8), Decade(in, -6.0, 4.0));
    default: {  // one axis
      AxisPosition d;
      d[in.ConsumeIntegralInRange<std::size_t>(0, kAxisCount - 1)] = in.ConsumeBool() ? 1.0 : -1.0;
      return Offset(last, d, Decade(in, -6.0, 4.0));
    }
  }
}

double BrokenLimit(FuzzedDataProvider& in) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -1.0, -1e-300, kNan, kInf, -kInf};
  return values[in.ConsumeIntegralInRange<std::size_t>(0, std::size(values) - 1)];
}

// Breaks one rule of the tour's inputs, to see that it is refused with a message.
void BreakRule(FuzzedDataProvider& in, PlannerCase& c) {
  MotionLimits& limits = c.tour.limits;
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: limits.feedrate = BrokenLimit(in); break;
    case 1: limits.accel = BrokenLimit(in); break;
    case 2: limits.jerk = BrokenLimit(in); break;
    case 3: {
      const double values[] = {-1.0, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
      c.cv = values[in.ConsumeIntegralInRange<std::size_t>(0, std::size(values) - 1)];
      break;
    }
    default: {
      const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
      AxisPosition& target = c.tour.targets[in.ConsumeIntegralInRange<std::size_t>(0, c.tour.targets.size() - 1)];
      target[in.ConsumeIntegralInRange<std::size_t>(0, kAxisCount - 1)] =
          values[in.ConsumeIntegralInRange<std::size_t>(0, std::size(values) - 1)];
    }
  }
  c.tourInputsValid = false;
}

PlannerOp AddOp(FuzzedDataProvider& in, AxisPosition& last, AxisPosition& before) {
  PlannerOp op;
  op.kind = PlannerOp::kAdd;
  op.position = NextTarget(in, last, before);
  op.feedrate = Decade(in, -1.0, 4.0);
  op.accel = Decade(in, -1.0, 5.0);
  if (AxisDistance(last, op.position) != 0.0) {
    before = last;
    last = op.position;
  }
  return op;
}

PlannerOp StepOp(std::size_t steps, std::size_t& stepBudget) {
  PlannerOp op;
  op.kind = PlannerOp::kStep;
  op.steps = std::min(steps, stepBudget);
  stepBudget -= op.steps;
  return op;
}

// A controller feeding the running planner: rounds of a burst of moves, each followed by a gap of
// cycles, from every cycle to seconds apart; now and then blending is switched.
void AppendFeedingRun(FuzzedDataProvider& in, std::vector<PlannerOp>& ops, AxisPosition& last, AxisPosition& before,
                      std::size_t& stepBudget) {
  static constexpr std::size_t kGaps[][2] = {{1, 1}, {1, 10}, {10, 300}, {300, 3000}};
  const auto& gap = kGaps[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kGaps) - 1)];
  const int rounds = in.ConsumeIntegralInRange(1, 40);
  const int longestBurst = in.ConsumeIntegralInRange(1, 3);
  for (int round = 0; round < rounds && stepBudget > 0; ++round) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      PlannerOp settings;
      settings.kind = PlannerOp::kSettings;
      settings.blending = in.ConsumeIntegralInRange(0, 3) != 0;
      settings.cv = in.ConsumeBool() ? 0.0 : Decade(in, -7.0, 5.0);
      ops.push_back(settings);
    }
    for (int burst = in.ConsumeIntegralInRange(1, longestBurst); burst > 0; --burst)
      ops.push_back(AddOp(in, last, before));
    ops.push_back(StepOp(in.ConsumeIntegralInRange<std::size_t>(gap[0], gap[1]), stepBudget));
  }
}

}  // namespace

PlannerCase DecodeCase(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  PlannerCase c;
  c.tour.maxSamples = kMaxFuzzSamples;
  MotionLimits& limits = c.tour.limits;
  limits.feedrate = Decade(in, -1.0, 4.0);
  limits.accel = Decade(in, -1.0, 5.0);
  limits.jerk = Decade(in, -1.0, 6.0);
  c.cv = in.ConsumeBool() ? 0.0 : Decade(in, -7.0, 5.0);  // up to well beyond the moves
  c.tour.blending = in.ConsumeIntegralInRange(0, 3) != 0;

  AxisPosition last, before;
  const int count = in.ConsumeIntegralInRange(1, 60);
  for (int i = 0; i < count; ++i) {
    const AxisPosition next = NextTarget(in, last, before);
    c.tour.targets.push_back(next);
    before = last;
    last = next;
  }
  if (in.ConsumeIntegralInRange(0, 15) == 0) BreakRule(in, c);

  // The planner is then re-used: reset at a new start, moves added before and while it runs.
  std::size_t stepBudget = kMaxOpsSteps;
  const int opCount = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < opCount; ++i) {
    PlannerOp op;
    const int kind = i == 0 ? 0 : in.ConsumeIntegralInRange(0, 9);
    if (kind == 0) {
      op.kind = PlannerOp::kReset;
      op.position = in.ConsumeBool() ? AxisPosition{} : Offset({}, Direction(in, 0, 8), Decade(in, -3.0, 3.0));
      op.jerk = (i > 0 && in.ConsumeBool()) ? kKeepJerk : Decade(in, -1.0, 6.0);
      op.blending = in.ConsumeIntegralInRange(0, 3) != 0;
      op.cv = in.ConsumeBool() ? 0.0 : Decade(in, -7.0, 5.0);
      last = before = op.position;
    } else if (kind == 1) {
      op.kind = PlannerOp::kSettings;
      op.blending = in.ConsumeBool();
      op.cv = in.ConsumeBool() ? 0.0 : Decade(in, -7.0, 5.0);
    } else if (kind <= 5) {
      op = AddOp(in, last, before);
    } else if (kind <= 8) {
      op = StepOp(in.ConsumeIntegralInRange<std::size_t>(0, 3000), stepBudget);
    } else {
      AppendFeedingRun(in, c.ops, last, before, stepBudget);
      continue;
    }
    c.ops.push_back(op);
  }
  // Read last: an input that has ended by then streams nothing.
  c.streamWindow = in.ConsumeIntegralInRange<std::size_t>(0, 5);
  return c;
}

}  // namespace korvath::fuzzing
