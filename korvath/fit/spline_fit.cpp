#include <korvath/fit/spline_fit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace korvath {
namespace {

constexpr int kDegree = 3;
constexpr int kSamples = 4;  // of the curve per interval between points, while knots are added
// Of the allowed distance, kept in hand for peaks between samples: over thousands of random
// polylines, sampling 8 times per interval and per knot in it missed them by 0.04 % at most.
constexpr double kSampleMargin = 0.01;
using Basis = std::array<double, kDegree + 1>;

Vector3 Scaled(const Vector3& v, double k) { return v * k; }

// The knot span [knots[i], knots[i+1]) holding u, for i from 3 to the last control point's index.
std::size_t SpanOf(const std::vector<double>& knots, std::size_t controls, double u) {
  const auto first = knots.begin() + kDegree + 1, last = knots.begin() + static_cast<std::ptrdiff_t>(controls);
  return static_cast<std::size_t>(std::upper_bound(first, last, u) - knots.begin()) - 1;
}

// The four cubic basis functions non-zero on span i at u (Cox–de Boor; Piegl & Tiller 1997, A2.2).
Basis BasisAt(const std::vector<double>& t, std::size_t i, double u) {
  Basis n{1.0, 0.0, 0.0, 0.0};
  std::array<double, kDegree + 1> left{}, right{};
  for (int j = 1; j <= kDegree; ++j) {
    left[j] = u - t[i + 1 - j];
    right[j] = t[i + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double temp = n[r] / (right[r + 1] + left[j - r]);
      n[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
  return n;
}

// The basis functions on span i and their derivatives up to `order` (Piegl & Tiller 1997, A2.3).
std::array<Basis, kDegree + 1> DerivativesAt(const std::vector<double>& t, std::size_t i, double u, int order) {
  double ndu[kDegree + 1][kDegree + 1];
  std::array<double, kDegree + 1> left{}, right{};
  ndu[0][0] = 1.0;
  for (int j = 1; j <= kDegree; ++j) {
    left[j] = u - t[i + 1 - j];
    right[j] = t[i + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  std::array<Basis, kDegree + 1> ders{};
  for (int j = 0; j <= kDegree; ++j) ders[0][j] = ndu[j][kDegree];
  double a[2][kDegree + 1];
  for (int r = 0; r <= kDegree; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= order; ++k) {
      double d = 0.0;
      const int rk = r - k, pk = kDegree - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : kDegree - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = d;
      std::swap(s1, s2);
    }
  }
  double factor = kDegree;
  for (int k = 1; k <= order; ++k) {
    for (int j = 0; j <= kDegree; ++j) ders[k][j] *= factor;
    factor *= kDegree - k;
  }
  return ders;
}

Vector3 Combine(const std::vector<Vector3>& points, std::size_t span, const Basis& n) {
  const std::size_t first = span - kDegree;
  Vector3 sum;
  for (int j = 0; j <= kDegree; ++j) sum = sum + Scaled(points[first + j], n[j]);
  return sum;
}

// Squared distance from p to the segment a–b.
double SegmentDistanceSquared(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a, ap = p - a;
  const double lengthSquared = Dot(ab, ab);
  double f = lengthSquared > 0.0 ? Dot(ap, ab) / lengthSquared : 0.0;
  f = std::clamp(f, 0.0, 1.0);
  const Vector3 off = ap - Scaled(ab, f);
  return Dot(off, off);
}

// A symmetric positive definite matrix of half-bandwidth 3, its LDLᵀ factors in place, and three
// right-hand sides (x, y, z) at once: solving costs O(n).
class BandSystem {
 public:
  explicit BandSystem(std::size_t size) : band_(size, Basis{}), rhs_(size) {}

  double& At(std::size_t row, std::size_t offset) { return band_[row][offset]; }  // entry (row, row - offset)
  Vector3& Rhs(std::size_t row) { return rhs_[row]; }

  // False when the matrix is not positive definite to working precision.
  bool Solve(std::vector<Vector3>& x) {
    const std::size_t n = band_.size();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t d = std::min<std::size_t>(i, kDegree); d >= 1; --d) {
        const std::size_t j = i - d;
        double sum = band_[i][d];
        for (std::size_t k = i - std::min<std::size_t>(i, kDegree); k < j; ++k)
          sum -= band_[i][i - k] * band_[j][j - k] * band_[k][0];
        band_[i][d] = sum / band_[j][0];
      }
      double diagonal = band_[i][0];
      for (std::size_t k = i - std::min<std::size_t>(i, kDegree); k < i; ++k)
        diagonal -= band_[i][i - k] * band_[i][i - k] * band_[k][0];
      if (!(diagonal > 0.0)) return false;
      band_[i][0] = diagonal;
    }
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      Vector3 y = rhs_[i];
      for (std::size_t d = 1; d <= std::min<std::size_t>(i, kDegree); ++d) y = y - Scaled(x[i - d], band_[i][d]);
      x[i] = y;
    }
    for (std::size_t i = 0; i < n; ++i) x[i] = Scaled(x[i], 1.0 / band_[i][0]);
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t d = 1; d <= kDegree && i + d < n; ++d) x[i] = x[i] - Scaled(x[i + d], band_[i + d][d]);
    return true;
  }

 private:
  std::vector<Basis> band_;
  std::vector<Vector3> rhs_;
};

class RunFit {
 public:
  RunFit(std::span<const Vector3> points, double allowed, const FitSettings& settings, const FitStart* start)
      : q_(points), allowed_(allowed * (1.0 - kSampleMargin)), settings_(settings), start_(start) {
    u_.resize(q_.size());
    u_[0] = 0.0;
    for (std::size_t k = 1; k < q_.size(); ++k) u_[k] = u_[k - 1] + Length(q_[k] - q_[k - 1]);
    density_ = static_cast<double>(q_.size() - 1) / u_.back();
  }

  FitResult Fit() {
    FitResult result;
    PlaceKnots();
    double best = INFINITY;
    std::size_t stalled = 0;
    for (result.rounds = 1; result.rounds <= settings_.maxRounds; ++result.rounds) {
      if (!Solve()) break;
      result.deviation = Measure(kSamples);
      // A fit that holds is checked again twice as densely, for a peak between samples.
      if (result.deviation <= allowed_) result.deviation = Measure(2 * kSamples);
      if (result.deviation <= allowed_) {
        result.held = true;
        result.path.knots = knots_;
        result.path.points = p_;
        return result;
      }
      // Knots past one per point only chase the same interpolating curve, and a fit that stops
      // getting closer will not hold: the caller splits the run instead.
      stalled = result.deviation < 0.95 * best ? 0 : stalled + 1;
      best = std::min(best, result.deviation);
      if (stalled == 2 || Controls() > q_.size() + kDegree || !Refine()) break;
    }
    result.rounds = std::min(result.rounds, settings_.maxRounds);
    return result;
  }

 private:
  std::size_t Controls() const { return knots_.size() - kDegree - 1; }

  // Spans of about equal numbers of points.
  void PlaceKnots() {
    const std::size_t intervals = q_.size() - 1;
    const std::size_t per = std::max<std::size_t>(settings_.pointsPerSpan, 1);
    const std::size_t spans = std::max<std::size_t>(1, (intervals + per / 2) / per);
    const double length = u_.back();
    knots_.assign(kDegree + 1, 0.0);
    for (std::size_t s = 1; s < spans; ++s) {
      const double at = static_cast<double>(s * intervals) / static_cast<double>(spans);
      const std::size_t k = static_cast<std::size_t>(at);
      const double f = at - static_cast<double>(k);
      knots_.push_back(u_[k] + f * (u_[k + 1] - u_[k]));
    }
    knots_.insert(knots_.end(), kDegree + 1, length);
  }

  // Least squares over the points with the third-derivative penalty; the fixed control points
  // (both ends, and the two after the start when the curve continues another) go to the right side.
  bool Solve() {
    const std::size_t controls = Controls();
    p_.assign(controls, Vector3{});
    p_.front() = q_.front();
    p_.back() = q_.back();
    std::size_t firstFree = 1;
    if (start_ != nullptr) {
      const double t4 = knots_[4], t5 = knots_[5];
      p_[1] = p_[0] + Scaled(start_->first, t4 / kDegree);
      p_[2] = p_[1] + Scaled(Scaled(start_->first, 1.0 / 3.0) + Scaled(start_->second, t4 / 6.0), t5);
      firstFree = 3;
    }
    const std::size_t lastFree = controls - 1;  // exclusive
    if (lastFree <= firstFree) return true;     // nothing left to choose
    BandSystem system(lastFree - firstFree);
    const auto add = [&](std::size_t span, const Basis& n, double weight, const Vector3* target) {
      const std::size_t first = span - kDegree;
      for (int a = 0; a <= kDegree; ++a) {
        const std::size_t ja = first + a;
        if (ja < firstFree || ja >= lastFree) continue;
        const std::size_t row = ja - firstFree;
        if (target != nullptr) system.Rhs(row) = system.Rhs(row) + Scaled(*target, weight * n[a]);
        for (int c = 0; c <= kDegree; ++c) {
          const std::size_t jc = first + c;
          const double w = weight * n[a] * n[c];
          if (jc < firstFree || jc >= lastFree)
            system.Rhs(row) = system.Rhs(row) - Scaled(p_[jc], w);
          else if (jc <= ja)
            system.At(row, ja - jc) += w;
        }
      }
    };
    std::size_t span = kDegree;
    for (std::size_t k = 1; k + 1 < q_.size(); ++k) {
      while (span + 1 < controls && u_[k] >= knots_[span + 1]) ++span;
      add(span, BasisAt(knots_, span, u_[k]), 1.0, &q_[k]);
    }
    // The penalty λ∫|C'''|²: beside the points' weight of one each, λ = ρ·(c/ρ)⁶ for ρ points per mm
    // damps wiggles shorter than about 2π·c point spacings, which the points do not pin down, and
    // pulls a curve of radius R by only about (c/ρ)⁶/R⁵.
    const double reach = settings_.smoothing / density_;
    const double lambda = density_ * reach * reach * reach * reach * reach * reach;
    for (std::size_t i = kDegree; i < controls; ++i) {
      const double h = knots_[i + 1] - knots_[i];
      if (h <= 0.0) continue;
      const Basis third = DerivativesAt(knots_, i, knots_[i] + 0.5 * h, kDegree)[kDegree];
      add(i, third, lambda * h, nullptr);
    }
    std::vector<Vector3> x;
    if (!system.Solve(x)) return false;
    for (std::size_t j = 0; j < x.size(); ++j) p_[firstFree + j] = x[j];
    return true;
  }

  // Each span as a cubic in u from its start, for sampling it cheaply.
  void MakePolynomials() {
    polynomials_.resize(Controls());
    for (std::size_t i = kDegree; i < Controls(); ++i) {
      if (knots_[i + 1] <= knots_[i]) continue;
      const auto ders = DerivativesAt(knots_, i, knots_[i], kDegree);
      polynomials_[i] = {Combine(p_, i, ders[0]), Combine(p_, i, ders[1]), Combine(p_, i, ders[2]) * 0.5,
                         Combine(p_, i, ders[3]) * (1.0 / 6.0)};
    }
  }

  Vector3 At(std::size_t span, double u) const {
    const std::array<Vector3, 4>& c = polynomials_[span];
    const double t = u - knots_[span];
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
  }

  // The largest distance either way, kept per knot span for refining: every point from the curve at
  // its parameter (at least its distance from the curve), and the curve from the polyline at
  // `samples` along every interval between points and as many more for each knot inside it.
  double Measure(int samples) {
    MakePolynomials();
    const std::size_t controls = Controls();
    spanWorst_.assign(controls, 0.0);
    double worst = 0.0;
    const auto note = [&](std::size_t span, double squared) {
      spanWorst_[span] = std::max(spanWorst_[span], squared);
      worst = std::max(worst, squared);
    };
    const std::size_t last = q_.size() - 1;
    const double nearEnough = 0.25 * allowed_ * allowed_;
    std::size_t span = kDegree;
    for (std::size_t k = 0; k < last; ++k) {
      const double u0 = u_[k], u1 = u_[k + 1];
      while (span + 1 < controls && u0 >= knots_[span + 1]) ++span;
      if (k > 0) {
        const Vector3 off = At(span, u0) - q_[k];
        note(span, Dot(off, off));
      }
      std::size_t knotsInside = 0;
      for (std::size_t i = span + 1; i < controls && knots_[i] < u1; ++i) ++knotsInside;
      const std::size_t count = static_cast<std::size_t>(samples) * (1 + knotsInside);
      std::size_t s = span;
      double previous = 0.0, before = 0.0;
      for (std::size_t j = 1; j < count; ++j) {
        const double u = u0 + (u1 - u0) * static_cast<double>(j) / static_cast<double>(count);
        while (s + 1 < controls && u >= knots_[s + 1]) ++s;
        const Vector3 c = At(s, u);
        double d = SegmentDistanceSquared(c, q_[k], q_[k + 1]);
        // The neighbouring lines can only be nearer; they matter where this one is far.
        if (d > nearEnough) {
          if (k > 0) d = std::min(d, SegmentDistanceSquared(c, q_[k - 1], q_[k]));
          if (k + 1 < last) d = std::min(d, SegmentDistanceSquared(c, q_[k + 1], q_[k + 2]));
        }
        note(s, d);
        // Between samples the distance peaks about where a parabola through three of them does.
        if (j >= 3) {
          const double a = std::sqrt(before), b = std::sqrt(previous), e = std::sqrt(d);
          const double curvature = a - 2.0 * b + e;
          if (curvature < 0.0 && b >= a && b >= e) {
            const double shift = 0.5 * (a - e) / curvature;
            const double peak = b - 0.25 * (a - e) * shift;
            note(s, peak * peak);
          }
        }
        before = previous;
        previous = d;
      }
    }
    return std::sqrt(worst);
  }

  // Splits every span that strays at its middle; false when none can be split further.
  bool Refine() {
    const double limit = allowed_ * allowed_;
    std::vector<double> added;
    for (std::size_t i = kDegree; i < Controls(); ++i) {
      if (spanWorst_[i] <= limit) continue;
      const double mid = 0.5 * (knots_[i] + knots_[i + 1]);
      if (mid > knots_[i] && mid < knots_[i + 1]) added.push_back(mid);
    }
    if (added.empty()) return false;
    std::vector<double> merged;
    merged.reserve(knots_.size() + added.size());
    std::merge(knots_.begin(), knots_.end(), added.begin(), added.end(), std::back_inserter(merged));
    knots_ = std::move(merged);
    return true;
  }

  std::span<const Vector3> q_;
  double allowed_;
  const FitSettings& settings_;
  const FitStart* start_;
  std::vector<double> u_;  // chord length at each point
  double density_ = 0.0;   // points per mm
  std::vector<double> knots_;
  std::vector<Vector3> p_;
  std::vector<double> spanWorst_;  // squared
  std::vector<std::array<Vector3, 4>> polynomials_;
};

}  // namespace

FitResult FitPoints(std::span<const Vector3> points, double allowed, const FitSettings& settings,
                    const FitStart* start) {
  if (points.size() < 2) return {};
  double length = 0.0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const double piece = Length(points[k] - points[k - 1]);
    if (!(piece > 0.0)) return {};  // a repeated point, or one not finite
    length += piece;
  }
  if (!std::isfinite(length)) return {};
  RunFit fit(points, allowed, settings, start);
  return fit.Fit();
}

CurvePoint EvaluateSpline(const SplinePath& path, double u) {
  const std::size_t controls = path.points.size();
  u = std::clamp(u, path.knots.front(), path.knots.back());
  const std::size_t span = SpanOf(path.knots, controls, u);
  const auto ders = DerivativesAt(path.knots, span, u, 2);
  return {SplinePoint(path, span, u), Combine(path.points, span, ders[1]), Combine(path.points, span, ders[2])};
}

FitStart EndOf(const SplinePath& path) {
  const CurvePoint end = EvaluateSpline(path, path.knots.back());
  return {path.points.back(), end.first, end.second};
}

}  // namespace korvath
