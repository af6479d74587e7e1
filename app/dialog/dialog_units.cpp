/*
 * Measures a font and converts dialog units to whole pixels with integer arithmetic, rounding to
 * the nearest pixel.
 */
#include "app/dialog/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace korvath {
namespace {

inline constexpr int kDialogFontPoints = 8;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Must equal the number of letters in kAlphabet, as it divides their total width.
inline constexpr int kAlphabetLength = 52;

// Half the divisor is added before dividing: 3 units at a character width of 6 give (18 + 2) / 4 =
// 5.
int ScaleX(int units, const DialogUnitScale& s) { return (units * s.averageCharWidth + 2) / 4; }
int ScaleY(int units, const DialogUnitScale& s) { return (units * s.charHeight + 4) / 8; }

}  // namespace

QRect DialogUnitScale::ToPixels(int x, int y, int width, int height) const {
  // Position and size are rounded separately, so a right edge can differ by a pixel from x + width
  // converted at once.
  return {ScaleX(x, *this), ScaleY(y, *this), ScaleX(width, *this), ScaleY(height, *this)};
}

QSize DialogUnitScale::ToPixels(int width, int height) const {
  return {ScaleX(width, *this), ScaleY(height, *this)};
}

QFont DialogFont() {
  QFont font;
  font.setFamilies({"MS Shell Dlg", "Microsoft Sans Serif", "Tahoma", "Liberation Sans", "Arial", "DejaVu Sans"});
  font.setPointSize(kDialogFontPoints);
  return font;
}

DialogUnitScale ScaleFor(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabetWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
  // The same rounding by half: an alphabet 340 pixels wide gives (340 + 26) / 52 = 7, where plain
  // division would give 6.
  return {(alphabetWidth + kAlphabetLength / 2) / kAlphabetLength, metrics.height()};
}

}  // namespace korvath
