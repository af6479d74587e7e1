#include "fuzz/planner_cases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

namespace korvath::fuzzing {
namespace {

// ---------------------------------------------------------------------------------------------
// Checking

// Time added by a step is compared with the cycle to 2 ulps of the new time: elapsedTime is a
// running sum, each addition rounds by at most half an ulp of its result and the difference of
// two neighbouring sums is exact.
bool OneCycleApart(double before, double after, double cycle) {
  const double ulp = std::nextafter(after, std::numeric_limits<double>::infinity()) - after;
  return std::fabs((after - before) - cycle) <= 2.0 * ulp;
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Position(const AxisPosition& p) {
  std::string s = "(";
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) s += (axis ? ", " : "") + Number(p[axis]);
  return s + ")";
}

// Axis-aligned box over the start and the targets.
struct Box {
  AxisValues lo{}, hi{};
  AxisPosition last;         // the latest corner, to measure the next move from
  double longestMove = 0.0;  // nine-axis length

  explicit Box(const AxisPosition& p) : lo(p.value), hi(p.value), last(p) {}
  void Add(const AxisPosition& p) {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      lo[axis] = std::min(lo[axis], p[axis]);
      hi[axis] = std::max(hi[axis], p[axis]);
    }
    longestMove = std::max(longestMove, AxisDistance(last, p));
    last = p;
  }
  // A phase's quintic overshoots the stop it approximates by up to 8.6e-8 of the move (measured
  // on the fall ramp of rest-to-rest moves), so a millionth of the longest move; plus a
  // billionth of the largest coordinate for rounding.
  double Tolerance() const {
    double scale = 1.0;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis)
      scale = std::max({scale, std::fabs(lo[axis]), std::fabs(hi[axis])});
    return 1e-6 * longestMove + 1e-9 * scale;
  }
  // How far p lies outside; 0 inside.
  double Outside(const AxisPosition& p, std::size_t& worstAxis) const {
    double worst = 0.0;
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      const double out = std::max(lo[axis] - p[axis], p[axis] - hi[axis]);
      if (out > worst) {
        worst = out;
        worstAxis = axis;
      }
    }
    return worst;
  }
};

// The commanded speed never exceeds what the moves allow: the path's cruise is the feedrate, raised
// by the synchronisation at most to feedrate / kSyncThreshold; the further axes obey the same
// bound; the nine-axis speed is the root of the sum of the two squares.
double SpeedCap(double feedrate) { return std::sqrt(2.0) * feedrate / kSyncThreshold; }

// What one sample must hold wherever it comes from.
std::string CheckSample(const char* where, std::size_t index, const MotionSample& sample, const Box& box) {
  const AxisPosition& position = sample.position;
  const AxisValues& velocity = sample.velocity;
  const AxisValues& accel = sample.accel;
  const double pathSpeed = sample.pathSpeed;
  const double pathAccel = sample.pathAccel;
  const std::string at = std::string(where) + " sample " + std::to_string(index) + ": ";
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    if (!std::isfinite(position[axis])) return at + "position axis " + std::to_string(axis + 1) + " is " + Number(position[axis]);
    if (!std::isfinite(velocity[axis])) return at + "velocity axis " + std::to_string(axis + 1) + " is " + Number(velocity[axis]);
    if (!std::isfinite(accel[axis])) return at + "acceleration axis " + std::to_string(axis + 1) + " is " + Number(accel[axis]);
  }
  if (!std::isfinite(pathSpeed)) return at + "path speed is " + Number(pathSpeed);
  if (!std::isfinite(pathAccel)) return at + "path acceleration is " + Number(pathAccel);
  std::size_t axis = 0;
  const double outside = box.Outside(position, axis);
  if (outside > box.Tolerance())
    return at + "position " + Position(position) + " lies " + Number(outside) + " outside the box on axis " +
           std::to_string(axis + 1) + " [" + Number(box.lo[axis]) + ", " + Number(box.hi[axis]) + "] (tolerance " +
           Number(box.Tolerance()) + ")";
  return {};
}

std::string CheckEndPoint(const char* where, const AxisPosition& last, const AxisPosition& target, double cycle,
                          double feedrate, const Box& box) {
  const double distance = AxisDistance(last, target);
  const double bound = cycle * SpeedCap(feedrate) + box.Tolerance();
  if (distance <= bound) return {};
  return std::string(where) + ": the last position " + Position(last) + " lies " + Number(distance) +
         " from the last target " + Position(target) + ", more than one cycle's travel " + Number(bound);
}

// One sink of several callables: the tour hands plans and samples to the one that takes them.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The first byte at which a move's record differs from what it was, or -1.
long FirstChangedByte(const WayPoint& before, const WayPoint& after) {
  const auto* a = reinterpret_cast<const unsigned char*>(&before);
  const auto* b = reinterpret_cast<const unsigned char*>(&after);
  for (std::size_t i = 0; i < sizeof(WayPoint); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool SyncRaisedPastTheBound(const WayPoint& move, double feedrate) {
  return move.syncMode == SyncMode::Synchronised && move.pathProfile.maxSpeed > feedrate / kSyncThreshold;
}

bool SyncRaisedPastTheBound(const MovePlan& move, double feedrate) {
  return move.synchronised && move.speedCap > feedrate / kSyncThreshold;
}

std::string CheckNoJump(const std::string& where, const AxisPosition& from, const AxisPosition& to, double feedrate,
                        double cycle, bool pathRaised) {
  // The factor covers the rounding of the travel, the added ulps that of the coordinates, each
  // rounded to half an ulp of its magnitude.
  double magnitude = 0.0;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    magnitude = std::max({magnitude, std::fabs(from[axis]), std::fabs(to[axis])});
  const double rounding = 4.0 * (std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude);
  const double bound = feedrate / kSyncThreshold * cycle * (1.0 + 1e-9) + rounding;
  const double xyz = Length(ToVector3(to) - ToVector3(from));
  if (!(xyz <= bound) && !pathRaised)
    return where + ": the position jumps " + Number(xyz) + " in X, Y, Z within one cycle, more than " +
           Number(bound) + " (feedrate " + Number(feedrate) + "), from " + Position(from) + " to " + Position(to);
  for (std::size_t axis = 3; axis < kAxisCount; ++axis) {
    const double travel = std::fabs(to[axis] - from[axis]);
    if (!(travel <= bound))
      return where + ": axis " + std::to_string(axis + 1) + " jumps " + Number(travel) +
             " within one cycle, more than " + Number(bound) + " (feedrate " + Number(feedrate) + "), from " +
             Position(from) + " to " + Position(to);
  }
  return {};
}

std::string CheckTour(BlendPlanner& planner, const TourRequest& request, bool inputsValid) {
  const std::string settings = CheckPlannerChoice(ChooseBlend(planner.Settings()));
  TourOutcome outcome = settings.empty() ? QueueTour(planner, request) : TourOutcome{{}, settings};
  if (!inputsValid) {
    if (outcome.ok()) return "tour: inputs that break a rule were accepted";
    if (outcome.error.find("must be") == std::string::npos)
      return "tour: the rejection does not state the rule: " + outcome.error;
    if (planner.Queued() != 0) return "tour: a rejected tour left moves queued";
    return {};
  }
  const double cycle = kCycleTime;
  if (!outcome.ok()) {
    // Valid inputs may be refused for their length only, and only when the planned time says so.
    const bool tooLong = std::isfinite(outcome.totalTime) &&
                         std::ceil(outcome.totalTime / cycle) > static_cast<double>(request.maxSamples);
    if (tooLong && outcome.error.find("samples") != std::string::npos) return {};
    return "tour: valid inputs rejected (planned time " + Number(outcome.totalTime) + " s): " + outcome.error;
  }

  Box box{AxisPosition{}};
  double feedrate = request.limits.feedrate;
  for (const AxisPosition& t : request.targets) box.Add(t);

  std::string failure;
  double previousTime = 0.0;
  AxisPosition lastPosition;  // the start, until a sample is produced
  bool pathRaised = false;    // the running move's path was re-timed past the bound
  const auto plan = [&](const MovePlan& move) { pathRaised = SyncRaisedPastTheBound(move, feedrate); };
  SampleTour(planner, outcome, Overloaded{plan, [&](const MotionSample& s) {
    if (!failure.empty()) return;
    if (!OneCycleApart(previousTime, s.time, cycle)) {
      failure = "tour sample " + std::to_string(outcome.samples) + ": elapsedTime " + Number(s.time) +
                " is not one cycle after " + Number(previousTime);
      return;
    }
    previousTime = s.time;
    failure = CheckSample("tour", outcome.samples, s, box);
    if (failure.empty())
      failure = CheckNoJump("tour sample " + std::to_string(outcome.samples), lastPosition, s.position, feedrate, cycle,
                            pathRaised);
    lastPosition = s.position;
  }});
  if (!failure.empty()) return failure;
  if (!outcome.ok()) return "tour: " + outcome.error;

  // The last move ends in the first cycle that passes its end, so the stepped time exceeds the
  // planned one by at most a cycle; the slack is one ulp per step for the clocks' running sums.
  const double stepped = planner.PlannedTime();  // with nothing left, the time that stepping reached
  const double calls = static_cast<double>(outcome.samples + 1);
  const double slack = calls * (std::nextafter(stepped, 2.0 * stepped + 1.0) - stepped);
  if (!(stepped > outcome.totalTime - slack && stepped <= outcome.totalTime + cycle + slack))
    return "tour: stepped time " + Number(stepped) + " s is not within one cycle after GetTotalTime " +
           Number(outcome.totalTime) + " s";
  if (outcome.movesQueued == 0) return {};
  return CheckEndPoint("tour", lastPosition, request.targets.back(), cycle, feedrate, box);
}

std::string CheckStream(const TourRequest& request, double cv, std::size_t window) {
  const std::string where = "tour streamed " + std::to_string(window) + " moves ahead";
  const double cycle = kCycleTime;
  const double feedrate = request.limits.feedrate;
  Box box{AxisPosition{}};
  for (const AxisPosition& t : request.targets) box.Add(t);

  BlendPlanner planner({cv, cycle});
  std::string failure;
  std::size_t samples = 0;
  double previousTime = 0.0;
  AxisPosition lastPosition;  // the start, until a sample is produced
  bool pathRaised = false;    // the running move's path was re-timed past the bound
  const auto plan = [&](const MovePlan& move) { pathRaised = SyncRaisedPastTheBound(move, feedrate); };
  const TourOutcome outcome = StreamTour(planner, request, window, Overloaded{plan, [&](const MotionSample& s) {
    if (!failure.empty()) return;
    const std::string at = where + " sample " + std::to_string(samples);
    // Where every queued move ends within one cycle, the queue drains and that cycle gives no
    // sample; the next one comes a whole number of cycles later, having moved no further than
    // those cycles allow.
    // Each step's addition rounds by half an ulp (see OneCycleApart).
    const double cycles = std::round((s.time - previousTime) / cycle);
    const double ulp = std::nextafter(s.time, std::numeric_limits<double>::infinity()) - s.time;
    if (!(cycles >= 1.0 && std::fabs(s.time - previousTime - cycles * cycle) <= 2.0 * cycles * ulp)) {
      failure = at + ": elapsedTime " + Number(s.time) + " is not a whole number of cycles after " +
                Number(previousTime);
      return;
    }
    failure = CheckSample(where.c_str(), samples++, s, box);
    if (failure.empty())
      failure = CheckNoJump(at, lastPosition, s.position, feedrate, cycles * cycle, pathRaised);
    previousTime = s.time;
    lastPosition = s.position;
  }});
  if (!failure.empty()) return failure;
  // Streaming knows no planned time: a tour past the sample limit ends with that error.
  if (!outcome.ok()) return outcome.error.find("samples") != std::string::npos ? "" : where + ": " + outcome.error;
  if (outcome.movesQueued == 0) return {};
  return CheckEndPoint(where.c_str(), lastPosition, request.targets.back(), cycle, feedrate, box);
}

std::string CheckOps(TrajectoryPlanner& planner, const std::vector<PlannerOp>& ops) {
  Box box{planner.lastTarget};
  double feedrate = 0.0;  // the fastest of the moves added since the last reset
  bool moved = false;     // a move was queued since the last reset
  bool reset = false;     // the ops reset the planner; before that it holds the tour's end
  std::size_t samples = 0;
  bool addedWhileRunning = false;
  // The feedrates of the queued moves, front first; not known for moves queued before the ops.
  std::deque<double> feedrates(planner.moves.size(), std::numeric_limits<double>::infinity());
  bool frontSampled = false;  // the front move has produced a sample
  AxisPosition previous = planner.currentPosition;  // the last sample, or where the queue starts from

  // One Step call and what it must keep.
  auto step = [&](bool& produced) -> std::string {
    const bool wasEmpty = planner.moves.empty();
    const std::size_t queued = planner.moves.size();
    const double before = planner.elapsedTime;
    produced = planner.Step();
    const std::string at = "ops step " + std::to_string(samples) + ": ";
    if (wasEmpty) {
      if (produced || planner.elapsedTime != before) return at + "a step on an empty queue changed the planner";
      return {};
    }
    if (!OneCycleApart(before, planner.elapsedTime, planner.cycleTime))
      return at + "elapsedTime went from " + Number(before) + " to " + Number(planner.elapsedTime);
    if (!produced) {
      feedrates.clear();
      frontSampled = false;
      return planner.moves.empty() ? std::string{} : at + "false returned with moves queued";
    }
    // The cycle ran through every move dropped in it and into the new front.
    const std::size_t dropped = queued - planner.moves.size();
    const double fastest = *std::max_element(feedrates.begin(), feedrates.begin() + static_cast<long>(dropped) + 1);
    feedrates.erase(feedrates.begin(), feedrates.begin() + static_cast<long>(dropped));
    const char* where = addedWhileRunning ? "ops (moves added while running)" : "ops";
    std::string failure = CheckSample(where, samples++, planner.GetSample(), box);
    if (failure.empty())
      failure = CheckNoJump(std::string(where) + " step " + std::to_string(samples - 1), previous,
                            planner.currentPosition, fastest, planner.cycleTime,
                            SyncRaisedPastTheBound(planner.moves.front(), fastest));
    previous = planner.currentPosition;
    frontSampled = true;
    return failure;
  };

  for (const PlannerOp& op : ops) {
    switch (op.kind) {
      case PlannerOp::kReset:
        planner.Reset(op.position, op.jerk);
        planner.cycleTime = kCycleTime;
        planner.blendingEnabled = op.blending;
        planner.blendLength = op.cv;
        box = Box{op.position};
        feedrate = 0.0;
        moved = false;
        reset = true;
        addedWhileRunning = false;
        feedrates.clear();
        frontSampled = false;
        break;
      case PlannerOp::kSettings:
        planner.blendingEnabled = op.blending;
        planner.blendLength = op.cv;
        break;
      case PlannerOp::kAdd: {
        if (!planner.moves.empty() && planner.moves.front().time > 0.0) addedWhileRunning = true;
        const std::size_t queued = planner.moves.size();
        const AxisPosition start = planner.lastTarget;
        WayPoint running;
        if (frontSampled) running = planner.moves.front();
        planner.AddMove(op.position, op.feedrate, op.accel);
        if (frontSampled) {
          const long changed = FirstChangedByte(running, planner.moves.front());
          if (changed >= 0)
            return "ops add " + Position(op.position) + ": the running move's record changed (byte " +
                   std::to_string(changed) + " of " + std::to_string(sizeof(WayPoint)) + ")";
        }
        if (planner.moves.size() > queued) {
          feedrates.push_back(op.feedrate);
          if (queued == 0) previous = start;  // the new move starts from rest where the last one ended
        }
        box.Add(op.position);
        if (planner.lastTarget == op.position) {
          feedrate = std::max(feedrate, op.feedrate);
          moved = true;
        }
        break;
      }
      case PlannerOp::kStep:
        for (std::size_t i = 0; i < op.steps; ++i) {
          bool produced = false;
          if (std::string failure = step(produced); !failure.empty()) return failure;
          if (!produced && planner.moves.empty()) break;
        }
        break;
    }
  }

  // Whatever is left must run out within its planned time.
  const double remaining = planner.GetTotalTime();
  if (!std::isfinite(remaining)) return "ops: the planned time of the queue is " + Number(remaining);
  const double cycles = std::ceil(remaining / planner.cycleTime);
  if (cycles > static_cast<double>(kMaxFuzzSamples)) return {};  // too long to step here
  const std::size_t limit = static_cast<std::size_t>(cycles) + 2;
  for (std::size_t i = 0;; ++i) {
    if (i > limit)
      return "ops: stepping did not end within " + std::to_string(limit) + " steps of a queue planned for " +
             Number(remaining) + " s";
    bool produced = false;
    if (std::string failure = step(produced); !failure.empty()) return failure;
    if (!produced) break;
  }
  if (!moved) {
    if (reset && !(planner.currentPosition == planner.lastTarget))
      return "ops: with no move since the reset, the position " + Position(planner.currentPosition) +
             " is not the start " + Position(planner.lastTarget);
    return {};
  }
  return CheckEndPoint(addedWhileRunning ? "ops (moves added while running)" : "ops", planner.currentPosition,
                       planner.lastTarget, planner.cycleTime, feedrate, box);
}

// The planner as a Read of the tour leaves it: reset, set up, the targets queued, their time read and
// every cycle stepped; or, when the tour was refused, reset at the origin.
void RunTourDirectly(TrajectoryPlanner& planner, const TourRequest& request, double cv, bool inputsValid) {
  if (!inputsValid) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return;
  }
  planner.Reset(AxisPosition{}, request.limits.jerk);
  planner.cycleTime = kCycleTime;
  planner.blendLength = cv;
  planner.blendingEnabled = request.blending;
  for (const AxisPosition& target : request.targets)
    planner.AddMove(target, request.limits.feedrate, request.limits.accel);
  const double total = planner.GetTotalTime();
  if (!(std::isfinite(total) && std::ceil(total / kCycleTime) <= static_cast<double>(request.maxSamples))) {
    planner.Reset(AxisPosition{}, kKeepJerk);
    return;
  }
  while (planner.Step()) {
  }
}

std::string CheckCase(const PlannerCase& c) {
  BlendPlanner blend({c.cv, kCycleTime});
  if (std::string failure = CheckTour(blend, c.tour, c.tourInputsValid); !failure.empty()) return failure;
  if (c.tourInputsValid && c.streamWindow > 0)
    if (std::string failure = CheckStream(c.tour, c.cv, c.streamWindow); !failure.empty()) return failure;
  // The planner itself, re-used after running the same tour on its own.
  TrajectoryPlanner planner;
  RunTourDirectly(planner, c.tour, c.cv, c.tourInputsValid);
  return CheckOps(planner, c.ops);
}

std::string Describe(const PlannerCase& c) {
  auto pos = [](const AxisPosition& p) {
    std::string s = "{{{";
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) s += (axis ? ", " : "") + Number(p[axis]);
    return s + "}}}";
  };
  const MotionLimits& l = c.tour.limits;
 std::string s = "limits {" + Number(l.feedrate) + ", " + Number(l.accel) + ", " + Number(l.jerk) + "}, cv " +
                  Number(c.cv) + ", blending " + (c.tour.blending ? "true" : "false") +
                  (c.tourInputsValid ? "" : ", inputs break a rule") + ", streamed " + std::to_string(c.streamWindow) +
                  " moves ahead\ntargets {\n";
  for (const AxisPosition& t : c.tour.targets) s += "  " + pos(t) + ",\n";
  s += "}\nops {\n";
  static constexpr const char* kKinds[] = {"PlannerOp::kReset", "PlannerOp::kAdd", "PlannerOp::kStep",
                                           "PlannerOp::kSettings"};
  for (const PlannerOp& op : c.ops)
    s += std::string("  {") + kKinds[op.kind] + ", " + pos(op.position) + ", " + Number(op.jerk) + ", " +
         Number(op.feedrate) + ", " + Number(op.accel) + ", " + std::to_string(op.steps) + ", " +
         (op.blending ? "true" : "false") + ", " + Number(op.cv) + "},\n";
  return s + "}\n";
}

}  // namespace korvath::fuzzing
