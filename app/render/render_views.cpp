/*
 * Renders each view by running the default tour afresh into its own plot, which is then dressed,
 * laid out and saved as a PNG. The views go one after another, and the first failure ends the run,
 * leaving the files written before it in place. The summary printed at the end comes from the last
 * view's run.
 */
#include "app/render/render_views.h"

#include <QApplication>
#include <QDir>

#include "app/dialog/dialog_units.h"
#include "app/graph/ntgraph_ctrl.h"
#include "app/read/plot_dressing.h"
#include "app/read/read_command.h"

namespace korvath {
namespace {

struct ViewFile {
  int plotMode;
  const char* fileName;
};

inline constexpr ViewFile kViewFiles[] = {
    {kVelocityView, "velocity.png"}, {kAccelView, "accel.png"}, {kPositionView, "position.png"}};

// The graph's size in the dialog, in dialog units.
inline constexpr int kGraphWidthUnits = 354;
inline constexpr int kGraphHeightUnits = 322;

// Plots one view of the default tour; an empty string or the reason it failed.
QString RenderView(const ViewFile& view, const QString& path, ReadOutcome& outcome) {
  PlotView plot;
  ShowAsDialogGraph(plot);
  CNtgraphctrl1 graph;
  // Attached before the run, which is given the graph control and reaches the plot through it.
  graph.Attach(&plot);
  ReadInputs inputs;
  inputs.plotMode = view.plotMode;
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(PlannerChoiceFor(inputs));
  outcome = RunReadCommand(*planner, inputs, graph);
  if (!outcome.tour.ok()) return QString::fromStdString(outcome.tour.error);
  DressPlot(plot, inputs);
  QApplication::processEvents();  // lay the chart out before it is drawn
  plot.CommitPoints();
  return plot.SavePng(path);
}

}  // namespace

void ShowAsDialogGraph(PlotView& plot) {
  plot.setFont(DialogFont());
  // Dialog units scale with the font, so the size is worked out from the same font the plot was
  // just given.
  plot.resize(ScaleFor(DialogFont()).ToPixels(kGraphWidthUnits, kGraphHeightUnits));
  plot.show();
}

int RenderDefaultViews(const QString& directory, QTextStream& out, QTextStream& err) {
  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(directory)) {
    err << "Cannot create the folder \"" << directory << "\"; choose a folder you can write to.\n";
    return kExitCannotWrite;
  }
  ReadOutcome outcome;
  for (const ViewFile& view : kViewFiles) {
    const QString path = QDir(directory).filePath(view.fileName);
    const QString error = RenderView(view, path, outcome);
    // An empty string means the picture was saved; a planning error and a write error both arrive
    // here as text.
    if (!error.isEmpty()) {
      err << error << "\n";
      return kExitCannotWrite;
    }
    out << path << "\n";
  }
  out << "Default tour: " << outcome.tour.movesQueued << " moves, total time " << outcome.tour.totalTime
      << " s, " << outcome.tour.samples << " samples, peak path speed " << outcome.peakPathSpeed << "\n";
  return 0;
}

}  // namespace korvath
