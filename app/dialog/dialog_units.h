#pragma once

// Dialog layouts are given in dialog units, which scale with the dialog font: a horizontal unit is
// a quarter of the font's average character width, a vertical one an eighth of its height.

#include <QFont>
#include <QRect>

namespace korvath {

struct DialogUnitScale {
  int averageCharWidth = 4;  // pixels
  int charHeight = 8;        // pixels

  QRect ToPixels(int x, int y, int width, int height) const;
  QSize ToPixels(int width, int height) const;
};

// The dialog font: the Windows shell dialog face at 8 points, or the nearest installed face.
QFont DialogFont();

// Average width measured over the 52 Latin letters, as dialog units are defined.
DialogUnitScale ScaleFor(const QFont& font);

}  // namespace korvath
