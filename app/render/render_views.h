#pragma once

// Without a display: the default tour in each view, drawn by the dialog's graph into PNG files.

#include <QString>
#include <QTextStream>

#include "app/graph/plot_view.h"

namespace korvath {

// Gives a plot the dialog's font and the size of the dialog's graph, and shows it.
void ShowAsDialogGraph(PlotView& plot);

inline constexpr int kExitCannotWrite = 2;

// Writes DIR/velocity.png, DIR/accel.png and DIR/position.png, prints their paths and a summary.
// Returns the process exit code: 0, or 2 when DIR or a picture cannot be written.
int RenderDefaultViews(const QString& directory, QTextStream& out, QTextStream& err);

}  // namespace korvath
