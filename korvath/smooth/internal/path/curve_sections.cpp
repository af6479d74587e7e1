#include <algorithm>
#include <utility>

#include <korvath/smooth/internal/path/path.h>

namespace korvath::smooth {
namespace {

// A curve's stretches between the places where its limits may change, each with the bounds of
// |P''| and |P'''| over it: spans of nearly the same limits run as one, a span of other limits
// starts the next.
struct Stretch {
  double start = 0.0, end = 0.0;
  double bend = 0.0, third = 0.0;
};

std::vector<Stretch> StretchesOf(const Curve& curve, const MoveLimits& limits) {
  std::vector<double> cuts = {0.0};
  for (double end : curve.SpanEnds()) cuts.push_back(end);
  cuts.push_back(curve.Length());
  std::vector<Stretch> stretches;
  Stretch open;  // the highest cap among its spans: `fastest`
  double fastest = 0.0;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    double bend, third;
    curve.Bounds(cuts[i - 1], cuts[i], bend, third);
    const double spanTop = CurveTop(bend, third, limits);
    if (i > 1) {
      const double joinedTop = CurveTop(std::max(bend, open.bend), std::max(third, open.third), limits);
      if (joinedTop * kJoinedLimits >= std::max(fastest, spanTop)) {
        fastest = std::max(fastest, spanTop);
        open.bend = std::max(bend, open.bend);
        open.third = std::max(third, open.third);
        continue;
      }
      open.end = cuts[i - 1];
      stretches.push_back(open);
      open.start = cuts[i - 1];
    }
    fastest = spanTop;
    open.bend = bend;
    open.third = third;
  }
  open.end = curve.Length();
  stretches.push_back(open);
  return stretches;
}

}  // namespace

void CurveSections(const std::shared_ptr<const Curve>& curve, const MoveRequest& request, std::vector<Section>& out) {
  // With further axes moving faster than X, Y, Z, the path's limits shrink so that theirs hold too.
  const double scale = curve->AuxRate() > 1.0 ? 1.0 / curve->AuxRate() : 1.0;
  const MoveLimits limits{request.feedrate * scale, request.accel * scale, request.jerk * scale};
  // An arc runs at its highest cap, so that it keeps the feed wherever the feed keeps the limits. A
  // fitted curve's cap is mostly its own limit, which leaves little for speed changes: a lower one
  // may run it sooner, weighed over its whole length as the speed runs on across its sections.
  const double run = request.path.shape == PathShape::Arc ? 0.0 : curve->Length();
  const std::vector<Stretch> stretches = StretchesOf(*curve, limits);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const Stretch& stretch = stretches[i];
    Section& s = out.emplace_back();
    s.curve = curve;
    s.curveStart = stretch.start;
    s.feedrate = request.feedrate;
    s.moveAccel = request.accel;
    s.moveJerk = request.jerk;
    s.length = stretch.end - stretch.start;
    const Limits caps = CurveLimits(stretch.bend, stretch.third, limits, run);
    s.cap = caps.cap;
    s.accel = caps.accel;
    s.jerk = caps.jerk;
    curve->PositionAt(s.curveStart, s.line.from);
    if (i + 1 < stretches.size())
      curve->PositionAt(s.curveStart + s.length, s.line.to);
    else
      s.line.to = curve->To();
    s.line.length = s.length;
    s.programmed = s.length;
    s.direction = curve->FrameAt(s.curveStart + s.length).tangent;
    if (i > 0) JoinAt(s, out[out.size() - 2]);
  }
}

}  // namespace korvath::smooth
