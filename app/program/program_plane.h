#pragma once

// A path seen in one plane, as the position view draws it: the plane's first axis across and its
// second up (X–Y for G17, Z–X for G18 with Z across as on a lathe, Y–Z for G19).

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "app/program/bench_program.h"
#include <korvath/program/gcode/program_motion.h>

namespace korvath {

QString AcrossAxisName(GcodePlane plane);  // "X", "Z", "Y"
QString UpAxisName(GcodePlane plane);      // "Y", "X", "Z"
QString PlaneName(GcodePlane plane);       // "X-Y", "Z-X", "Y-Z"

QPointF InPlane(const PathPoint& point, GcodePlane plane);
std::vector<QPointF> PathInPlane(const std::vector<PathPoint>& path, GcodePlane plane);
// The program's box seen in the plane, the origin included.
QRectF BoundsInPlane(const BenchProgram& program, GcodePlane plane);

}  // namespace korvath
