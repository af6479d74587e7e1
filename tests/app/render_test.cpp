// korvath-planner --render: the three pictures without a display, and a clear failure when the
// folder cannot be written.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// Runs the planner as a separate process and judges it from outside, by exit code, printed text
// and the PNG files it leaves. Each test builds its own temporary folder, passes a path in it to
// RunPlanner and checks the Run that comes back.
struct Run {
  int exitCode;
  QString out, err;
};

Run RunPlanner(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("QT_QPA_PLATFORM");  // --render must choose the offscreen platform itself
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  process.setProcessEnvironment(environment);
  process.start(KORVATH_PLANNER_EXE, arguments);
  // Also reached when the program could not be started. The -1 matches neither 0 nor 2, the codes
  // the tests expect, so such a run fails them.
  if (!process.waitForFinished(120'000)) return {-1, {}, "did not finish"};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class RenderTest : public QObject {
  Q_OBJECT

 private slots:
  void WritesTheThreeViewsIntoANewFolder();
  void ExitsWithTwoWhenTheFolderCannotBeWritten();
};

void RenderTest::WritesTheThreeViewsIntoANewFolder() {
  QTemporaryDir temp;
  // Neither level exists in the fresh temporary folder, so the planner has to create both.
  const QString dir = temp.filePath("nested/out");
  const Run run = RunPlanner({"--render", dir});
  QVERIFY2(run.exitCode == 0, qPrintable(run.err));
  for (const char* name : {"velocity.png", "accel.png", "position.png"}) {
    const QString path = QDir(dir).filePath(name);
    QVERIFY2(run.out.contains(path), qPrintable(run.out));
    const QImage picture(path);
    QVERIFY2(!picture.isNull() && picture.width() > 100 && picture.height() > 100, name);
    // Something besides the white background and grey lines was drawn: the red X curve.
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
      for (int x = 0; x < picture.width() && !red; ++x) {
        const QColor c = picture.pixelColor(x, y);
        // White fails on green and blue, and a grey has equal channels, so neither can pass for
        // red.
        red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
    QVERIFY2(red, name);
  }
  // Group 1 is the time in seconds, group 2 the sample count: 1.2345 s with 1235 samples differs
  // by 0.5 and passes below.
  const QRegularExpression summary(R"(4 moves, total time ([0-9.]+) s, ([0-9]+) samples, peak path speed [0-9.]+)");
  const QRegularExpressionMatch match = summary.match(run.out);
  QVERIFY2(match.hasMatch(), qPrintable(run.out));
  // One sample per started millisecond of the planned time.
  QVERIFY(std::fabs(match.captured(2).toDouble() - match.captured(1).toDouble() * 1000.0) <= 1.0);
}

void RenderTest::ExitsWithTwoWhenTheFolderCannotBeWritten() {
  QTemporaryDir temp;
  // A regular file where a parent folder is needed blocks creation whatever rights the user has.
  QFile blocker(temp.filePath("file"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const Run run = RunPlanner({"--render", temp.filePath("file/out")});
  QCOMPARE(run.exitCode, 2);
  QVERIFY2(run.err.contains(temp.filePath("file/out")), qPrintable(run.err));

  QCOMPARE(RunPlanner({"--render"}).exitCode, 2);  // no folder given
}

QTEST_GUILESS_MAIN(RenderTest)
#include "render_test.moc"
