// Takes the README's screenshots of the real dialog on a running X server: for each view it
// chooses the radio button, presses "Read" and grabs the screen around the dialog. With a number of
// seconds after the folder it then stays open on the last view, for an outside screenshot.
//   Xvfb :99 & DISPLAY=:99 dialog_screenshots docs [seconds]

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/dialog/korvath_planner_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("Usage: dialog_screenshots DIR [seconds to stay open]\n", stderr);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  korvath::CKorvathPlannerDlg dialog;
  dialog.move(20, 20);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;

  const struct { const char* radio; const char* file; } views[] = {
      {"velocityView", "dialog-velocity.png"}, {"accelView", "dialog-accel.png"}, {"positionView", "dialog-position.png"}};
  for (const auto& view : views) {
    dialog.findChild<QAbstractButton*>(view.radio)->click();
    dialog.findChild<QAbstractButton*>("read")->click();
    QTest::qWait(500);  // let the graph commit its points and repaint
    const QRect frame = dialog.frameGeometry().adjusted(-2, -2, 2, 2);
    const QPixmap shot = dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = dir.filePath(view.file);
    if (!shot.save(path)) {
      std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
      return 2;
    }
    std::printf("%s\n", qPrintable(path));
  }
  if (argc >= 3) QTest::qWait(QString(argv[2]).toInt() * 1000);
  return 0;
}
