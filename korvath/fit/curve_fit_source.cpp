/*
 * Pulls moves from another source on demand and hands them on in program order, with runs of short
 * lines turned into splines on the way. Next reads until the output queue holds something. Take
 * either adds a move to the collected run or flushes the run and queues the move behind it, and
 * that order keeps the program's sequence. While a run is open, points_ holds one entry more than
 * run_, because the run's start comes first.
 */
#include <korvath/fit/curve_fit_source.h>

#include <cmath>
#include <memory>

namespace korvath {
namespace {

// Runs of fewer moves gain nothing from a curve.
constexpr std::size_t kShortestRun = 3;

}  // namespace

std::string DescribeFitStats(const FitStats& stats) {
  return std::to_string(stats.fitted) + (stats.fitted == 1 ? " move" : " moves") + " into " +
         std::to_string(stats.curves) + (stats.curves == 1 ? " curve" : " curves");
}

CurveFitSource::CurveFitSource(MoveSource& moves, const FitSettings& settings, const AxisPosition& start)
    : moves_(moves), settings_(settings), position_(start) {}

bool CurveFitSource::Next(ProgramMove& move) {
  while (out_.empty()) {
    // The last run is still held back when the input ends. Flushing it queues at least one move,
    // so the loop stops at its next test, and a later call finds the run empty and returns false.
    if (exhausted_) {
      if (run_.empty()) return false;
      Flush(false);
      continue;
    }
    ProgramMove next;
    if (!moves_.Next(next)) {
      exhausted_ = true;
      continue;
    }
    ++stats_.moves;
    Take(next);
  }
  move = std::move(out_.front());
  out_.pop_front();
  return true;
}

bool CurveFitSource::Fittable(const ProgramMove& move, const AxisPosition& from) const {
  if (!move.path.IsLine()) return false;
  for (std::size_t axis = kPathAxes; axis < kAxisCount; ++axis)
    if (move.target[axis] != from[axis]) return false;
  const double length = Length(ToVector3(move.target) - ToVector3(from));
  return length > 0.0 && length <= settings_.longestLine && std::isfinite(move.feedrate) && move.feedrate > 0.0;
}

bool CurveFitSource::Continues(const ProgramMove& move, const Vector3& piece) const {
  if (move.feedrate != feedrate_ || move.tolerance != tolerance_) return false;
  const double a = Length(lastPiece_), b = Length(piece);
  const double turn = std::atan2(Length(Cross(lastPiece_, piece)), Dot(lastPiece_, piece));
  if (turn > settings_.cornerAngle) return false;
  const double longer = std::max(a, b);
  // With the default settings 0.005 mm is allowed: two 1 mm pieces turning 0.1 rad give 0.0125 mm
  // and end the run, two of 0.25 mm give 0.003125 mm and join.
  const double offChords = longer * longer * turn / (4.0 * (a + b));
  return offChords <= settings_.share * move.tolerance.value_or(settings_.tolerance);
}

void CurveFitSource::Take(const ProgramMove& move) {
  const AxisPosition from = position_;
  position_ = move.target;
  if (!Fittable(move, from)) {
    Flush(false);
    continuation_.reset();
    out_.push_back(move);
    return;
  }
  const Vector3 piece = ToVector3(move.target) - ToVector3(from);
  // After a cut run_ is empty, but lastPiece_, feedrate_ and tolerance_ still describe its last
  // move, so the next one is tested against them before it may take over the curve's end.
  const bool joins = (!run_.empty() || continuation_) && Continues(move, piece);
  if (!joins) {
    Flush(false);
    continuation_.reset();
  }
  if (run_.empty()) points_.assign(1, ToVector3(from));
  run_.push_back(move);
  points_.push_back(ToVector3(move.target));
  lastPiece_ = piece;
  feedrate_ = move.feedrate;
  tolerance_ = move.tolerance;
  if (move.endCorner == CornerMode::ExactStop || move.dwell > 0.0)
    Flush(false);
  else if (run_.size() >= settings_.maxRun)
    Flush(true);
}

void CurveFitSource::Flush(bool cut) {
  if (run_.empty()) return;
  const double allowed = settings_.share * tolerance_.value_or(settings_.tolerance);
  const FitStart* start = continuation_ ? &*continuation_ : nullptr;
  const bool curveAtEnd = FitOrPass(0, run_.size(), start, allowed);
  // Reset only after the fit, since start points into it.
  continuation_.reset();
  if (cut && curveAtEnd) continuation_ = lastEnd_;
  run_.clear();
  points_.clear();
}

bool CurveFitSource::FitOrPass(std::size_t first, std::size_t last, const FitStart* start, double allowed) {
  const std::size_t count = last - first;
  if (count >= kShortestRun) {
    FitResult fit = FitPoints(std::span(points_).subspan(first, count + 1), allowed, settings_, start);
    if (fit.held) {
      // Copying the part's last move gives the curve that move's target, end corner and dwell.
      ProgramMove curve = run_[last - 1];
      fit.path.firstLine = run_[first].sourceLine;
      fit.path.lastLine = run_[last - 1].sourceLine;
      fit.path.moves = count;
      lastEnd_ = EndOf(fit.path);
      curve.path.shape = PathShape::Spline;
      curve.path.spline = std::make_shared<const SplinePath>(std::move(fit.path));
      out_.push_back(std::move(curve));
      ++stats_.curves;
      stats_.fitted += count;
      return true;
    }
    // The halves share the point at middle, and only the first can continue an earlier curve.
    // Seven moves split into 3 and 4; if the 4 fail too, their halves of 2 go out as lines.
    const std::size_t middle = first + count / 2;
    FitOrPass(first, middle, start, allowed);
    return FitOrPass(middle, last, nullptr, allowed);
  }
  for (std::size_t k = first; k < last; ++k) out_.push_back(run_[k]);
  return false;
}

}  // namespace korvath
