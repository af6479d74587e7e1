#include <algorithm>
#include <cmath>

#include <korvath/smooth/internal/path/path.h>

namespace korvath::smooth {
namespace {

// Pieces whose headings and curvatures agree to this (rad, and share of the curvature, or per unit
// where it is about 0) run on without a join: a jump that small reads as nothing on a cycle.
constexpr double kCurveTangent = 1e-9;
// Joins that turn further than this stop instead: a quintic would need too slow a turn.
constexpr double kSharpestCurveTurn = 120.0 * kPi / 180.0;
// A join keeps this share of the tolerance, for the measure of its deviation.
constexpr double kJoinToleranceShare = 0.9;
constexpr int kSamples = 64;  // of each side, and of the quintic

// A piece's end as a join sees it: where, which way, how it bends; and whether further axes move.
struct JoinEnd {
  CurveFrame frame;
  bool furtherAxes = false;
};

bool MovesFurtherAxes(const AxisValues& rate) {
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    if (rate[axis] != 0.0) return true;
  return false;
}

JoinEnd JoinEndOf(const Section& s, double at) {
  JoinEnd end;
  if (s.curve) {
    end.frame = s.curve->FrameAt(s.curveStart + at);
    end.furtherAxes = s.curve->AuxRate() > 0.0;
  } else {
    AxisPosition p;
    s.PositionAt(at, p);
    end.frame.position = ToVector3(p);
    end.frame.tangent = s.direction;
    end.furtherAxes = MovesFurtherAxes(s.rate) || s.direction == Vector3{};
  }
  return end;
}

double SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a;
  const double squared = Dot(ab, ab);
  const double k = squared > 0.0 ? std::clamp(Dot(p - a, ab) / squared, 0.0, 1.0) : 0.0;
  return Length(p - (a + ab * k));
}

// How far the quintic `join` over the last `d` of `in` and the first `d` of `out` passes from
// them, or from the point where they meet, whichever is further. The programmed pieces are taken
// as fine polylines; their chords lie inside the curve by at most κ·h²/8, which the deviation
// takes on.
double Deviation(const Section& in, const Section& out, double d, const Curve& join, const Vector3& corner) {
  Vector3 inSide[kSamples + 1], outSide[kSamples + 1];
  for (int k = 0; k <= kSamples; ++k) {
    AxisPosition p;
    in.PositionAt(in.length - d + d * k / kSamples, p);
    inSide[k] = ToVector3(p);
    out.PositionAt(d * k / kSamples, p);
    outSide[k] = ToVector3(p);
  }
  const double h = d / kSamples;
  double bendIn = 0.0, bendOut = 0.0, unused = 0.0;
  if (in.curve) in.curve->Bounds(in.curveStart + in.length - d, in.curveStart + in.length, bendIn, unused);
  if (out.curve) out.curve->Bounds(out.curveStart, out.curveStart + d, bendOut, unused);
  double worst = 0.0;
  double nearest = INFINITY;  // to the point where the pieces meet, which it passes as a corner does
  for (int k = 0; k <= kSamples; ++k) {
    AxisPosition p;
    join.PositionAt(join.Length() * k / kSamples, p);
    const Vector3 q = ToVector3(p);
    nearest = std::min(nearest, Length(q - corner));
    double best = INFINITY;
    for (int i = 1; i <= kSamples; ++i)
      best = std::min(
          {best, SegmentDistance(q, inSide[i - 1], inSide[i]), SegmentDistance(q, outSide[i - 1], outSide[i])});
    worst = std::max(worst, best);
  }
  return std::max(worst + std::max(bendIn, bendOut) * h * h / 8.0, nearest);
}

// Cuts both sides back by d and joins the cuts by a quintic of matching tangent and curvature,
// shorter until it keeps within `target` of the pieces it replaces and passes the point where they
// meet within it. Null where none is found; `d` is then the quintic's cut, `cutOut` where it ends.
std::shared_ptr<Curve> SearchQuintic(const Section& in, const Section& out, double turn, double target, double& d,
                                     JoinEnd& cutOut) {
  d = std::min(in.IsLine() ? std::min(0.5 * in.programmed, in.length) : 0.5 * in.length, 0.5 * out.length);
  const Vector3 corner = ToVector3(in.line.to);
  for (int attempt = 0; attempt < 60 && d > 0.0; ++attempt) {
    const JoinEnd cutIn = JoinEndOf(in, in.length - d);
    cutOut = JoinEndOf(out, d);
    AxisPosition p0 = in.line.to, p1 = in.line.to;
    for (std::size_t axis = 0; axis < kPathAxes; ++axis) {
      const double f[3] = {cutIn.frame.position.x, cutIn.frame.position.y, cutIn.frame.position.z};
      const double t[3] = {cutOut.frame.position.x, cutOut.frame.position.y, cutOut.frame.position.z};
      p0[axis] = f[axis];
      p1[axis] = t[axis];
    }
    const double span = Length(cutOut.frame.position - cutIn.frame.position);
    auto candidate = std::make_shared<Curve>(Curve::Join(p0, cutIn.frame, p1, cutOut.frame, span));
    const double worst = candidate->Runs() ? Deviation(in, out, d, *candidate, corner) : INFINITY;
    if (worst <= target) return candidate;
    // The deviation grows about as d² where only the curvature jumps, as d where the heading does.
    const double ratio = std::isfinite(worst) ? target / worst : 0.0;
    const double shrink = turn < 1e-3 ? std::sqrt(ratio) : ratio;
    d *= std::clamp(0.95 * shrink, 0.05, 0.9);
  }
  return nullptr;
}

// The quintic's section, at the lower limits of the moves either side; short, and passed at about
// the speed of its neighbours: its cap is its limit. False where it cannot run.
bool QuinticSection(const std::shared_ptr<Curve>& join, double d, const JoinEnd& cutOut, const Section& in,
                    const MoveRequest& request, Section& piece) {
  const Vector3 corner = ToVector3(in.line.to);
  piece.curve = join;
  piece.joinReach = d;
  piece.joinDeviation = INFINITY;
  for (int k = 0; k <= kSamples; ++k) {
    AxisPosition p;
    join->PositionAt(join->Length() * k / kSamples, p);
    piece.joinDeviation = std::min(piece.joinDeviation, Length(ToVector3(p) - corner));
  }
  piece.length = join->Length();
  piece.line.from = join->From();
  piece.line.to = join->To();
  piece.line.length = piece.length;
  piece.programmed = piece.length;
  piece.direction = cutOut.frame.tangent;
  const MoveLimits moves = LowerOf(MoveLimitsOf(in), MoveLimitsOf(request));
  piece.feedrate = moves.feedrate;
  piece.moveAccel = moves.accel;
  piece.moveJerk = moves.jerk;
  double bendMax, thirdMax;
  join->Bounds(0.0, piece.length, bendMax, thirdMax);
  const Limits limits = CurveLimits(bendMax, thirdMax, moves, 0.0);
  piece.cap = limits.cap;
  piece.accel = limits.accel;
  piece.jerk = limits.jerk;
  if (!(piece.cap > 0.0) || !(piece.accel > 0.0) || !(piece.jerk > 0.0)) return false;
  JoinAt(piece, in);
  return true;
}

}  // namespace

Joint JointBetween(const Section& in, const Section& out, double& turn) {
  const JoinEnd a = JoinEndOf(in, in.length), b = JoinEndOf(out, 0.0);
  if (a.furtherAxes || b.furtherAxes) return Joint::Stop;
  turn = TurnBetween(a.frame.tangent, b.frame.tangent);
  const double bendJump = Length(a.frame.curvature - b.frame.curvature);
  const double bend = std::max(Length(a.frame.curvature), Length(b.frame.curvature));
  if (turn <= kCurveTangent && bendJump <= kCurveTangent * (bend + 1.0)) return Joint::RunsOn;
  return turn > kSharpestCurveTurn ? Joint::Stop : Joint::Quintic;
}

bool PlanQuintic(const Section& in, const std::vector<Section>& outgoing, const MoveRequest& request,
                 double tolerance, double turn, JoinCut& cut) {
  const Section& out = outgoing.front();
  double d = 0.0;
  JoinEnd cutOut;
  const std::shared_ptr<Curve> join = SearchQuintic(in, out, turn, kJoinToleranceShare * tolerance, d, cutOut);
  if (!join) return false;
  Section piece;
  if (!QuinticSection(join, d, cutOut, in, request, piece)) return false;

  cut.in = {join->From(), in.length - d, in.IsLine() ? in.line.length - d : in.line.length};
  cut.after.clear();
  cut.after.reserve(outgoing.size() + 1);
  const Section& quintic = cut.after.emplace_back(std::move(piece));
  Section& first = cut.after.emplace_back(out);
  if (first.curve) first.curveStart += d;
  first.length -= d;
  first.line.from = join->To();
  if (!first.curve) first.line.length -= d;
  first.programmed = first.curve ? first.length : first.programmed;
  JoinAt(first, quintic);
  cut.after.insert(cut.after.end(), outgoing.begin() + 1, outgoing.end());
  cut.reach = d;
  cut.half = 0.5 * quintic.length;
  return true;
}

}  // namespace korvath::smooth
