#include <korvath/planner/blending/blend_deviation.h>

#include <cmath>

namespace korvath {
namespace {

// The curve is smooth and turns once: a scan this fine brackets the closest point, which the
// golden-section search then finds to the last few bits of u.
constexpr int kScanIntervals = 64;
constexpr int kRefineSteps = 80;
constexpr double kGolden = 0.6180339887498949;  // (√5 − 1) / 2

double SquaredDistance(const BlendRows& blend, const Vector3& corner, double u) {
  const Vector3 d = WayPoint::EvaluateBlend(blend, u) - corner;
  return Dot(d, d);
}

}  // namespace

double BlendDeviation(const BlendRows& blend, const Vector3& corner) {
  int best = 0;
  double bestDistance = SquaredDistance(blend, corner, 0.0);
  for (int k = 1; k <= kScanIntervals; ++k) {
    const double d = SquaredDistance(blend, corner, static_cast<double>(k) / kScanIntervals);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  double lo = static_cast<double>(best > 0 ? best - 1 : 0) / kScanIntervals;
  double hi = static_cast<double>(best < kScanIntervals ? best + 1 : kScanIntervals) / kScanIntervals;
  double a = hi - kGolden * (hi - lo);
  double b = lo + kGolden * (hi - lo);
  double da = SquaredDistance(blend, corner, a);
  double db = SquaredDistance(blend, corner, b);
  for (int step = 0; step < kRefineSteps && a < b; ++step) {
    if (da < db) {
      hi = b;
      b = a;
      db = da;
      a = hi - kGolden * (hi - lo);
      da = SquaredDistance(blend, corner, a);
    } else {
      lo = a;
      a = b;
      da = db;
      b = lo + kGolden * (hi - lo);
      db = SquaredDistance(blend, corner, b);
    }
  }
  return std::sqrt(std::fmin(bestDistance, std::fmin(da, db)));
}

}  // namespace korvath
