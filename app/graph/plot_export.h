#pragma once

// Saving what the plot holds: its curves as CSV (every point, not the thinned display) and its
// picture as PNG. Both return an empty string or a message naming the file and the reason.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/graph/plot_curve.h"

namespace korvath {

// One row per point: the curve's name, x, y; numbers in the shortest form that reads back exactly.
QString WriteCurvesCsv(const QString& path, const std::vector<PlotCurve>& curves, const QStringList& names);

QString SaveWidgetPng(QWidget& widget, const QString& path);

// The legend's name of curve k: its given name, else "curve k".
QString CurveName(const QStringList& names, std::size_t k);

}  // namespace korvath
