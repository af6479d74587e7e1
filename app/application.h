#pragma once

#include <QApplication>

namespace korvath {

// The application object: runs the main dialog modally and ends when it closes.
class CKorvathPlannerApp : public QApplication {
 public:
  CKorvathPlannerApp(int& argc, char** argv);
  int InitInstance();
};

}  // namespace korvath
