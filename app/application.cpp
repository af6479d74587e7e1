/*
 * InitInstance blocks in the dialog's own event loop and returns 0 however the dialog is closed,
 * so accepting and cancelling look alike to the caller.
 */
#include "app/application.h"

#include "app/dialog/app_icon.h"
#include "app/dialog/korvath_planner_dlg.h"

namespace korvath {

CKorvathPlannerApp::CKorvathPlannerApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("KorvathPlanner");
  setApplicationVersion("1.0");
  setWindowIcon(AppIcon());
}

int CKorvathPlannerApp::InitInstance() {
  CKorvathPlannerDlg dialog;
  dialog.exec();
  return 0;
}

}  // namespace korvath
