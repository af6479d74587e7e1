/*
 * Projects the programmed path onto one G-code plane for drawing. Points, bounds and axis names
 * all take their axis pair from AxesOf, so they agree on what runs across and what runs up.
 */
#include "app/program/program_plane.h"

namespace korvath {
namespace {

const char* const kAxisNames[3] = {"X", "Y", "Z"};

}  // namespace

QString AcrossAxisName(GcodePlane plane) { return kAxisNames[AxesOf(plane).first]; }

QString UpAxisName(GcodePlane plane) { return kAxisNames[AxesOf(plane).second]; }

QString PlaneName(GcodePlane plane) { return AcrossAxisName(plane) + "-" + UpAxisName(plane); }

QPointF InPlane(const PathPoint& point, GcodePlane plane) {
  const PlaneAxes axes = AxesOf(plane);
  return {point[axes.first], point[axes.second]};
}

std::vector<QPointF> PathInPlane(const std::vector<PathPoint>& path, GcodePlane plane) {
  std::vector<QPointF> points;
  points.reserve(path.size());
  for (const PathPoint& p : path) points.push_back(InPlane(p, plane));
  return points;
}

QRectF BoundsInPlane(const BenchProgram& program, GcodePlane plane) {
  // The low corner becomes the rectangle's top left, so top() is the smallest up value and
  // bottom() the largest.
  return QRectF(InPlane(program.low, plane), InPlane(program.high, plane));
}

}  // namespace korvath
