#pragma once

#include <QDialog>

namespace korvath {

// "About KorvathPlanner": the icon, the version and "OK".
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace korvath
