/*
 * Lays out a fixed-size box by hand, with places given in dialog units and converted by the scale
 * of the dialog's own font. The font is therefore set before the scale is taken; the other order
 * would size the box for a different font.
 */
#include "app/dialog/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/dialog/app_icon.h"
#include "app/dialog/dialog_units.h"

namespace korvath {
namespace {

inline constexpr int kIconPixels = 32;  // the system's large icon

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle("About KorvathPlanner");
  setFont(DialogFont());
  const DialogUnitScale scale = ScaleFor(font());
  setFixedSize(scale.ToPixels(170, 62));

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(kIconPixels, kIconPixels));
  // Only the corner is scaled. The icon stays 32 pixels square at any font size, so the width and
  // height passed here are zero and unused.
  const QRect iconPlace = scale.ToPixels(14, 14, 0, 0);
  icon->setGeometry(iconPlace.x(), iconPlace.y(), kIconPixels, kIconPixels);

  auto* version = new QLabel("KorvathPlanner, Version 1.0", this);
  version->setObjectName("versionLabel");
  version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  version->setGeometry(scale.ToPixels(42, 14, 114, 8));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  ok->setGeometry(scale.ToPixels(113, 41, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

}  // namespace korvath
