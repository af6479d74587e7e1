// The Read command against a recording graph: what it sends, in what order, and what the samples
// say about the planned tour.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include <korvath/smooth/smooth_planner.h>

#include "app/read/read_command.h"
#include "recording_graph.h"

using namespace korvath;
using korvath::testing::GraphCall;
using korvath::testing::RecordingGraph;

namespace {

// Sample times are sums of 0.001 s cycles: a few ulps per step over thousands of steps.
constexpr double kTimeTolerance = 1e-9;
// The tour's lines are exact in X or Y, so off-line drift is rounding only.
constexpr double kPositionTolerance = 1e-9;
// The last sample lies less than a cycle before the stop, where the quintic can run a few
// billionths past the end point before settling.
constexpr double kEndTolerance = 1e-6;

std::vector<GraphCall> ExpectedSetUp(double xMin, double xMax, double yMin, double yMax) {
  std::vector<GraphCall> calls = {{"ResetPlot", {}, {}},
                                  {"SetVerticalCaption", {}, "vel"},
                                  {"SetHorizontalCaption", {}, "Time"},
                                  {"SetAxisRanges", {xMin, xMax, yMin, yMax}, {}}};
  for (int k = 0; k < 4; ++k) calls.push_back({"AppendCurve", {}, {}});
  const double colours[] = {0x000000FF, 0x00FF0000, 0x0000FF00, 0x00000000, 0x00A737FF};
  for (int k = 0; k < 5; ++k) {
    calls.push_back({"ActiveCurve", {static_cast<double>(k)}, {}});
    calls.push_back({"CurveColour", {colours[k]}, {}});
  }
  return calls;
}

QString Describe(const std::vector<GraphCall>& calls) {
  QStringList lines;
  for (const GraphCall& c : calls) {
    QStringList args;
    for (double a : c.args) args << QString::number(a, 'g', 17);
    lines << c.op + "(" + args.join(", ") + c.text + ")";
  }
  return lines.join("\n");
}

}  // namespace

class ReadCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void SetsUpTheGraphThenSendsOnePointPerCurvePerSample_data();
  void SetsUpTheGraphThenSendsOnePointPerCurvePerSample();
  void VelocityViewStaysWithinItsRangeAndZAndAStayAtZero();
  void PositionViewTracesTheSquareWithThreeRoundedCorners();
  void PositionViewDrawsThePlaneItIsGiven();
  void AllWaypointsAtTheOriginSendNoPoint();
  void CoincidingWaypointsDropTheirMove();
  void ReadingTwiceSendsTheSamePoints();
  void RejectedValuesSendNothing_data();
  void RejectedValuesSendNothing();
  void JerkViewIsTheDifferenceQuotientOfTheAccelView();
  void ReportCoversThePlottedRun();
  void StoppedProgramRunKeepsWhatCameBefore();
  void ProgramsLoadWithProgressAndStopWhenAsked();
  void ProgramPastTheCommandLinesSampleBoundRunsWhole();
  void SmoothPlannerRunsAProgramsArcsWhole();
  void SmoothPlannerReadsAsTheCommandLinePlansIt();
};

void ReadCommandTest::SetsUpTheGraphThenSendsOnePointPerCurvePerSample_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QList<double>>("yRange");  // empty: the position view's fixed square
  QTest::addColumn<int>("curvesWithPoints");
  QTest::newRow("velocity") << 0 << QList<double>{-5.0, 1.1 * 200.0} << 5;
  QTest::newRow("accel") << 1 << QList<double>{-1.1 * 400.0, 1.1 * 400.0} << 5;
  QTest::newRow("position") << 2 << QList<double>{} << 1;
  QTest::newRow("no view selected") << -1 << QList<double>{} << 0;
}

void ReadCommandTest::SetsUpTheGraphThenSendsOnePointPerCurvePerSample() {
  QFETCH(int, mode);
  QFETCH(QList<double>, yRange);
  QFETCH(int, curvesWithPoints);
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.plotMode = mode;

  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY2(outcome.tour.ok(), outcome.tour.error.c_str());
  QVERIFY(outcome.plotted);
  QCOMPARE(outcome.tour.movesQueued, std::size_t{4});
  QVERIFY(planner.Queued() == 0);

  const double total = outcome.tour.totalTime;
  const std::vector<GraphCall> expected =
      yRange.isEmpty() ? ExpectedSetUp(-5.0, 105.0, -5.0, 105.0) : ExpectedSetUp(0.0, total, yRange[0], yRange[1]);
  QVERIFY2(graph.calls == expected, qPrintable(Describe(graph.calls)));
  QCOMPARE(graph.callsAfterFirstPoint, std::size_t{0});
  QCOMPARE(graph.strayPoints, std::size_t{0});

  // One sample per started cycle of the planned time.
  const std::size_t samples = outcome.tour.samples;
  QVERIFY(std::fabs(static_cast<double>(samples) - total / kCycleTime) <= 1.0);
  QCOMPARE(graph.curves.size(), std::size_t{5});
  for (int k = 0; k < 5; ++k)
    QCOMPARE(graph.curves[k].size(), k < curvesWithPoints ? samples : std::size_t{0});

  if (mode == kVelocityView || mode == kAccelView) {
    for (const auto& curve : graph.curves) {
      QVERIFY(std::fabs(curve.front().x() - 0.001) < kTimeTolerance);
      for (std::size_t i = 1; i < curve.size(); ++i)
        QVERIFY(std::fabs(curve[i].x() - curve[i - 1].x() - kCycleTime) < kTimeTolerance);
      QVERIFY(std::fabs(curve.back().x() - total) <= kCycleTime);
      for (const QPointF& p : curve) QVERIFY(p.y() >= yRange[0] && p.y() <= yRange[1]);
    }
  }
}

void ReadCommandTest::VelocityViewStaysWithinItsRangeAndZAndAStayAtZero() {
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.feedrate = 60.0;  // low enough that every side cruises
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY2(outcome.tour.ok(), outcome.tour.error.c_str());
  QCOMPARE(graph.calls[3].args, (std::vector<double>{0.0, outcome.tour.totalTime, -5.0, 1.1 * 60.0}));
  // The path speed reaches the feedrate and stays near it: the quintic phases follow their boundary
  // states rather than the cosine ramps and run past the cruise speed by a few millionths.
  constexpr double kRampOvershoot = 1e-4;
  for (const QPointF& p : graph.curves[2]) QVERIFY(p.y() >= 0.0 && p.y() <= 60.0 * (1.0 + kRampOvershoot));
  QVERIFY(std::fabs(outcome.peakPathSpeed - 60.0) < 60.0 * kRampOvershoot);
  for (int k : {3, 4})
    for (const QPointF& p : graph.curves[k]) QCOMPARE(p.y(), 0.0);
  // X and Y never exceed the path speed of the same sample.
  for (std::size_t i = 0; i < graph.curves[2].size(); ++i)
    QVERIFY(std::hypot(graph.curves[0][i].y(), graph.curves[1][i].y()) <= graph.curves[2][i].y() * (1.0 + kRampOvershoot) + 1e-9);
}

void ReadCommandTest::PositionViewTracesTheSquareWithThreeRoundedCorners() {
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.plotMode = kPositionView;
  QVERIFY(RunReadCommand(planner, inputs, graph).tour.ok());
  const std::vector<QPointF>& path = graph.curves[0];

  // A quintic start from rest dips below 0 and is held at the origin; it never plots behind it.
  QVERIFY(path.front().x() >= 0.0 && path.front().y() == 0.0);
  QVERIFY(std::hypot(path.back().x(), path.back().y()) < kEndTolerance);
  for (const QPointF& p : path) QVERIFY(p.x() >= -5.0 && p.x() <= 105.0 && p.y() >= -5.0 && p.y() <= 105.0);

  // Leaving and reaching the origin run straight along the axes: that corner is not rounded.
  for (const QPointF& p : path) {
    if (p.x() < 50.0 && p.y() < 50.0) QVERIFY(std::fabs(p.y()) < kPositionTolerance || std::fabs(p.x()) < kPositionTolerance);
  }
  // The three waypoints are cut: the path passes them at a distance, but well inside the blend.
  const QPointF corners[] = {{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}};
  for (const QPointF& corner : corners) {
    double nearest = 1e9;
    for (const QPointF& p : path) nearest = std::min(nearest, std::hypot(p.x() - corner.x(), p.y() - corner.y()));
    QVERIFY2(nearest > 0.5 && nearest < 10.0, qPrintable(QString::number(nearest)));
  }
}

// A tour through X, Y and Z at once, seen in each plane: the plane's first axis across, its second up.
void ReadCommandTest::PositionViewDrawsThePlaneItIsGiven() {
  ReadInputs inputs;
  inputs.plotMode = kPositionView;
  inputs.waypoints = {{{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}}};
  ReadInputs overTime = inputs;
  overTime.extraView = ExtraView::kPositionOverTime;
  BlendPlanner planner;
  RecordingGraph positions;  // X, Y, path, Z, A over time
  QVERIFY(RunReadCommand(planner, overTime, positions).tour.ok());
  const struct { GcodePlane plane; std::size_t across, up; } planes[] = {
      {GcodePlane::XY, 0, 1}, {GcodePlane::ZX, 3, 0}, {GcodePlane::YZ, 1, 3}};
  for (const auto& p : planes) {
    inputs.plane = p.plane;
    RecordingGraph graph;
    QVERIFY(RunReadCommand(planner, inputs, graph).tour.ok());
    const std::vector<QPointF>& path = graph.curves[0];
    QCOMPARE(path.size(), positions.curves[0].size());
    for (std::size_t i = 0; i < path.size(); ++i) {
      QCOMPARE(path[i].x(), positions.curves[p.across][i].y());  // the same sample's position, exactly
      QCOMPARE(path[i].y(), positions.curves[p.up][i].y());
    }
  }
}

void ReadCommandTest::AllWaypointsAtTheOriginSendNoPoint() {
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.waypoints = {};
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY(outcome.tour.ok());
  QCOMPARE(outcome.tour.movesQueued, std::size_t{0});
  QCOMPARE(outcome.tour.totalTime, 0.0);
  QVERIFY2(graph.calls == ExpectedSetUp(0.0, 0.0, -5.0, 1.1 * 200.0), qPrintable(Describe(graph.calls)));
  QCOMPARE(graph.pointCount, std::size_t{0});
}

void ReadCommandTest::CoincidingWaypointsDropTheirMove() {
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.plotMode = kPositionView;
  inputs.waypoints[1] = inputs.waypoints[0];
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY(outcome.tour.ok());
  QCOMPARE(outcome.tour.movesQueued, std::size_t{3});
  QVERIFY(std::hypot(graph.curves[0].back().x(), graph.curves[0].back().y()) < kEndTolerance);
  QVERIFY(planner.Queued() == 0);
}

void ReadCommandTest::ReadingTwiceSendsTheSamePoints() {
  for (int mode : {kVelocityView, kAccelView, kPositionView}) {
    BlendPlanner planner;
    RecordingGraph first, second;
    ReadInputs inputs;
    inputs.plotMode = mode;
    RunReadCommand(planner, inputs, first);
    RunReadCommand(planner, inputs, second);
    QVERIFY(first.pointCount > 0);
    QVERIFY(first.calls == second.calls);
    QVERIFY(first.curves == second.curves);  // bit for bit: the planner keeps nothing between runs
  }
}

void ReadCommandTest::RejectedValuesSendNothing_data() {
  QTest::addColumn<double>("accel");
  QTest::addColumn<double>("jerk");
  QTest::addColumn<double>("feedrate");
  QTest::addColumn<double>("cv");
  QTest::addColumn<double>("waypoint2Y");
  QTest::addColumn<QString>("named");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  QTest::newRow("zero jerk") << 400.0 << 0.0 << 200.0 << 10.0 << 100.0 << "Jerk";
  QTest::newRow("negative zero accel") << -0.0 << 1000.0 << 200.0 << 10.0 << 100.0 << "Accel";
  QTest::newRow("infinite feedrate") << 400.0 << 1000.0 << inf << 10.0 << 100.0 << "Feedrate";
  QTest::newRow("negative CV") << 400.0 << 1000.0 << 200.0 << -1.0 << 100.0 << "CV";
  QTest::newRow("NaN waypoint") << 400.0 << 1000.0 << 200.0 << 10.0 << nan << "Waypoint 2: Y";
  QTest::newRow("too many samples") << 400.0 << 1000.0 << 1e-6 << 10.0 << 100.0 << "samples";
}

void ReadCommandTest::RejectedValuesSendNothing() {
  QFETCH(double, accel);
  QFETCH(double, jerk);
  QFETCH(double, feedrate);
  QFETCH(double, cv);
  QFETCH(double, waypoint2Y);
  QFETCH(QString, named);
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  inputs.accel = accel;
  inputs.jerk = jerk;
  inputs.feedrate = feedrate;
  inputs.cv = cv;
  inputs.waypoints[1][1] = waypoint2Y;
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY(!outcome.tour.ok());
  QVERIFY(!outcome.plotted);
  QVERIFY2(QString::fromStdString(outcome.tour.error).contains(named), outcome.tour.error.c_str());
  QVERIFY(graph.calls.empty());
  QCOMPARE(graph.pointCount, std::size_t{0});
  QVERIFY(planner.Queued() == 0);
}

void ReadCommandTest::JerkViewIsTheDifferenceQuotientOfTheAccelView() {
  BlendPlanner planner;
  RecordingGraph accel, jerk;
  ReadInputs inputs;
  inputs.plotMode = kAccelView;
  inputs.waypoints[1][3] = 30.0;  // the A axis moves too
  QVERIFY(RunReadCommand(planner, inputs, accel).tour.ok());
  inputs.extraView = ExtraView::kJerk;
  const ReadOutcome outcome = RunReadCommand(planner, inputs, jerk);
  QVERIFY(outcome.tour.ok());

  std::vector<GraphCall> expected = ExpectedSetUp(0.0, outcome.tour.totalTime, -1.1 * 1000.0, 1.1 * 1000.0);
  expected[1].text = "jerk";
  QVERIFY2(jerk.calls == expected, qPrintable(Describe(jerk.calls)));

  // Each curve's jerk, recomputed from the same run's acceleration: the planner starts at rest, and
  // a difference quotient over 0.001 s of accelerations near 400 rounds at about 1e-10 of the jerk.
  for (std::size_t k = 0; k < 5; ++k) {
    const auto& a = accel.curves[k];
    const auto& j = jerk.curves[k];
    QCOMPARE(j.size(), a.size());
    double previous = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const double recomputed = (a[i].y() - previous) / kCycleTime;
      QCOMPARE(j[i].x(), a[i].x());
      QVERIFY2(std::fabs(j[i].y() - recomputed) <= 1e-9 * std::max(1.0, std::fabs(recomputed)),
               qPrintable(QString("curve %1 sample %2: %3 vs %4").arg(k).arg(i).arg(j[i].y()).arg(recomputed)));
      previous = a[i].y();
      largest = std::max(largest, std::fabs(j[i].y()));
    }
    if (k != 3) QVERIFY2(largest > 100.0, qPrintable(QString("curve %1 never jerks").arg(k)));  // Z stays still
  }
}

void ReadCommandTest::ReportCoversThePlottedRun() {
  BlendPlanner planner;
  RecordingGraph graph;
  ReadInputs inputs;
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph);
  QVERIFY(outcome.report.has_value());
  const MotionReport& report = *outcome.report;
  QCOMPARE(report.totals.samples, outcome.tour.samples);
  QCOMPARE(report.totals.moves, std::size_t{4});
  QCOMPARE(report.moves.size(), std::size_t{4});  // the bench keeps every row of a short run
  // The report's peak path speed is where the path curve peaks. The report may take the length of
  // the X, Y, Z velocity where the plot takes the planner's path speed: on a line they agree to rounding.
  double peak = 0.0;
  for (const QPointF& p : graph.curves[2]) peak = std::max(peak, p.y());
  QVERIFY(std::fabs(report.limit(Quantity::PathSpeed).peak.value - peak) <= 1e-9 * peak);

  // A rejected tour has no report.
  inputs.jerk = 0.0;
  QVERIFY(!RunReadCommand(planner, inputs, graph).report.has_value());
}

void ReadCommandTest::StoppedProgramRunKeepsWhatCameBefore() {
  auto program = std::make_shared<BenchProgram>();
  program->targets = {AxisPosition{100, 0}, AxisPosition{100, 100}, AxisPosition{0, 100}, AxisPosition{}};
  program->high = {100, 100, 0};
  BlendPlanner planner;
  ReadInputs inputs;
  inputs.feedrate = 20.0;  // 20 s of motion: several progress calls
  inputs.program = program;

  RecordingGraph whole;
  std::vector<double> asked;
  const ReadOutcome full = RunReadCommand(planner, inputs, whole, [&](const RunPlace& p) { asked.push_back(p.time); return true; });
  QVERIFY(full.tour.ok() && !full.cancelled && full.report.has_value());
  QCOMPARE(asked.size(), full.tour.samples / kProgressSamples);
  QVERIFY(std::is_sorted(asked.begin(), asked.end()));

  RecordingGraph stopped;
  int calls = 0;
  const ReadOutcome outcome = RunReadCommand(planner, inputs, stopped, [&](const RunPlace&) { return ++calls < 2; });
  QVERIFY(outcome.cancelled);
  QVERIFY(!outcome.report.has_value());
  QCOMPARE(calls, 2);
  // The points before the stop, as the whole run sent them; none after.
  QCOMPARE(stopped.curves[2].size(), 2 * kProgressSamples - 1);
  QVERIFY(std::equal(stopped.curves[2].begin(), stopped.curves[2].end(), whole.curves[2].begin()));
  QVERIFY(planner.Queued() == 0);  // stopped, the planner is left empty
}

void ReadCommandTest::ProgramsLoadWithProgressAndStopWhenAsked() {
  QTemporaryDir dir;
  // 20 000 lines of a CAM-style contour: one G1 a line, every fifth an arc.
  const QString path = dir.filePath("contour.ngc");
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "G21 G90 G17\nG0 X0 Y0\n";
    for (int i = 1; i <= 20000; ++i) {
      const double x = 0.5 * i;
      text += i % 5 == 0 ? QByteArray("G3 X") + QByteArray::number(x) + " Y0 I0.25 J0 F1200\n"
                         : QByteArray("G1 X") + QByteArray::number(x) + " Y0 F1200\n";
    }
    file.write(text + "M30\n");
  }
  std::vector<double> shares;
  const ProgramLoad load = LoadProgram(path, [&](double share) { shares.push_back(share); return true; });
  QVERIFY2(load.program, qPrintable(load.error));
  QVERIFY(shares.size() >= 5);  // at the start and every few thousand lines
  QVERIFY(std::is_sorted(shares.begin(), shares.end()) && shares.back() <= 1.0 && shares.back() > 0.5);
  QVERIFY(load.program->moves.size() > 20000);  // the arcs' chords
  QVERIFY(load.program->summary.startsWith("20003 lines"));

  // Stopped on the third report: no program, no message.
  int calls = 0;
  const ProgramLoad stopped = LoadProgram(path, [&](double) { return ++calls < 3; });
  QVERIFY(stopped.cancelled && !stopped.program && stopped.error.isEmpty());
  QCOMPARE(calls, 3);

  // The same contour in a moves file reads as one.
  const QString moves = dir.filePath("contour.txt");
  QFile file(moves);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("# x, y\n10, 0\n10, 10\n");
  file.close();
  const ProgramLoad targets = LoadProgram(moves);
  QVERIFY(targets.program && targets.program->moves.empty());
  QCOMPARE(targets.program->targets.size(), std::size_t{2});
}

// 2100 s of motion, past the 2 000 000 samples the command line refuses by default: the Read runs it
// whole, its progress counts the program's lines, and its time is the one korvath-tour plans.
void ReadCommandTest::ProgramPastTheCommandLinesSampleBoundRunsWhole() {
  QTemporaryDir dir;
  const QString path = dir.filePath("long.ngc");
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "G21 G90 G17\n";
    for (int i = 0; i < 210; ++i) text += i % 2 == 0 ? "G1 X100 Y0 F600\n" : "G1 X0 Y1 F600\n";
    file.write(text);
  }
  const ProgramLoad load = LoadProgram(path);
  QVERIFY2(load.program, qPrintable(load.error));
  ReadInputs inputs;
  inputs.program = load.program;
  inputs.plotMode = kPositionView;  // one curve, to keep the recording small
  BlendPlanner planner;
  RecordingGraph graph;
  std::vector<RunPlace> places;
  const ReadOutcome outcome = RunReadCommand(planner, inputs, graph, [&](const RunPlace& p) {
    places.push_back(p);
    return true;
  });
  QVERIFY2(outcome.tour.ok(), outcome.tour.error.c_str());
  QVERIFY(outcome.tour.samples > kDefaultMaxSamples);
  QVERIFY(outcome.report.has_value());
  QCOMPARE(places.back().total, std::size_t{211});  // the last move's line
  for (std::size_t i = 1; i < places.size(); ++i) QVERIFY(places[i].done >= places[i - 1].done);
  QVERIFY(places.back().share() > 0.99 && places.front().share() < 0.01);

  QProcess tour;
  tour.start(KORVATH_TOUR_EXE, {"--gcode", path, "--time-only"});
  QVERIFY(tour.waitForFinished(60000) && tour.exitCode() == 0);
  const QRegularExpressionMatch planned =
      QRegularExpression("planned time: +([0-9.e+]+) s").match(QString::fromUtf8(tour.readAllStandardOutput()));
  QVERIFY(planned.hasMatch());
  // korvath-tour prints nine significant digits: 1e-5 s at this length.
  QVERIFY2(std::fabs(outcome.report->totals.totalTime - planned.captured(1).toDouble()) < 1e-5,
           qPrintable(QString::number(outcome.report->totals.totalTime, 'g', 17) + " vs " + planned.captured(1)));
}

// The Read's smooth planner is the command line's --planner smooth: on a program of lines and arcs
// both plan the same time and stray the same largest distance from the programmed path.
void ReadCommandTest::SmoothPlannerReadsAsTheCommandLinePlansIt() {
  const QString path = KORVATH_APP_PROGRAMS "/bracket.ngc";
  const ProgramLoad load = LoadProgram(path);
  QVERIFY2(load.program, qPrintable(load.error));
  ReadInputs inputs;
  inputs.program = load.program;
  inputs.planner = PlannerKind::Smooth;
  inputs.tolerance = 0.05;
  inputs.measurePathDeviation = true;
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(PlannerChoiceFor(inputs));
  QVERIFY(dynamic_cast<SmoothPlanner*>(planner.get()));
  RecordingGraph graph;
  const ReadOutcome outcome = RunReadCommand(*planner, inputs, graph);
  QVERIFY2(outcome.tour.ok(), outcome.tour.error.c_str());
  QVERIFY(outcome.report.has_value());

  QProcess tour;
  tour.start(KORVATH_TOUR_EXE, {"--gcode", path, "--planner", "smooth", "--tolerance", "0.05", "--path-deviation"});
  QVERIFY(tour.waitForFinished(60000) && tour.exitCode() == 0);
  const QString printed = QString::fromUtf8(tour.readAllStandardOutput());
  const QRegularExpressionMatch planned = QRegularExpression("planned time: +([0-9.e+]+) s").match(printed);
  const QRegularExpressionMatch deviation =
      QRegularExpression("largest path deviation: ([0-9.e+-]+) mm").match(printed);
  QVERIFY2(planned.hasMatch() && deviation.hasMatch(), qPrintable(printed));
  // korvath-tour prints six significant digits of the time (1e-4 s at 18 s) and three of the
  // deviation.
  QVERIFY2(std::fabs(outcome.report->totals.totalTime - planned.captured(1).toDouble()) < 1e-4,
           qPrintable(QString::number(outcome.report->totals.totalTime, 'g', 17) + " vs " + planned.captured(1)));
  const double printedDeviation = deviation.captured(1).toDouble();
  const double lastDigit = std::pow(10.0, std::floor(std::log10(printedDeviation)) - 2.0);
  QVERIFY2(std::fabs(outcome.pathDeviation - printedDeviation) <= 0.5 * lastDigit * (1.0 + 1e-9),
           qPrintable(QString::number(outcome.pathDeviation, 'g', 17) + " vs " + deviation.captured(1)));
  QVERIFY(outcome.pathDeviation > 0.0);
}

// A planner that runs curves is handed the program's arcs whole, one move each, and keeps every
// limit on them; the others get the chords.
void ReadCommandTest::SmoothPlannerRunsAProgramsArcsWhole() {
  const ProgramLoad load = LoadProgram(QString(KORVATH_APP_PROGRAMS) + "/bracket.ngc");
  QVERIFY2(load.program, qPrintable(load.error));
  const BenchProgram& program = *load.program;
  QVERIFY(program.wholeArcMoves.size() + 4 <= program.moves.size());  // four arcs, each of chords
  ReadInputs inputs;
  inputs.program = load.program;
  inputs.plotMode = kPositionView;
  SmoothPlanner smooth;
  RecordingGraph graph;
  const ReadOutcome outcome = RunReadCommand(smooth, inputs, graph);
  QVERIFY2(outcome.tour.ok(), outcome.tour.error.c_str());
  QVERIFY(outcome.tour.movesQueued <= program.wholeArcMoves.size());
  QVERIFY(outcome.report.has_value() && outcome.report->limitsHeld());
  BlendPlanner blend;
  RecordingGraph chords;
  QVERIFY(RunReadCommand(blend, inputs, chords).tour.movesQueued > program.wholeArcMoves.size());
}

QTEST_GUILESS_MAIN(ReadCommandTest)
#include "read_command_test.moc"
