/*
 * Draws the icon in code, once per size instead of shrinking one large picture, so that lower
 * bounds on line width and dot size can keep small icons legible. DrawIcon paints the tile in
 * pixels, then maps the unit box of TourPath onto the area inside the margin.
 */
#include "app/dialog/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvath {
namespace {

inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QColor kTileColour(0x1F, 0x4E, 0x79);
const QColor kTourColour(0xFF, 0xFF, 0xFF);
const QColor kStartColour(0xFF, 0x37, 0x37);

// The tour of the default inputs: a square with its three far corners rounded, starting at the
// sharp bottom-left corner, in a 1 × 1 box.
QPainterPath TourPath() {
  constexpr double kRound = 0.22;
  QPainterPath path;
  path.moveTo(0.0, 1.0);
  path.lineTo(1.0 - kRound, 1.0);
  path.quadTo(1.0, 1.0, 1.0, 1.0 - kRound);
  path.lineTo(1.0, kRound);
  path.quadTo(1.0, 0.0, 1.0 - kRound, 0.0);
  path.lineTo(kRound, 0.0);
  path.quadTo(0.0, 0.0, 0.0, kRound);
  // Draws the last side, from (0, 0.22) down to the start, and makes that corner a true join
  // instead of two loose line ends.
  path.closeSubpath();
  return path;
}

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kTileColour);
  painter.drawRoundedRect(QRectF(0.0, 0.0, s, s), s * 0.18, s * 0.18);

  const double margin = s * 0.22, box = s - 2.0 * margin;
  painter.translate(margin, margin);
  painter.scale(box, box);
  // The painter now scales by box, so a width in pixels is divided by it first. At size 16 the
  // floor of 1.5 beats 16 × 0.09 = 1.44; at 256 the line is 23.04 pixels wide.
  QPen tourPen(kTourColour, std::max(1.5, s * 0.09) / box);
  tourPen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(tourPen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(TourPath());
  painter.setPen(Qt::NoPen);
  painter.setBrush(kStartColour);
  const double dot = std::max(2.5, s * 0.16) / box;
  // Drawn last to lie over the line; y grows downwards, so (0, 1) is the bottom-left start.
  painter.drawEllipse(QPointF(0.0, 1.0), dot / 2.0, dot / 2.0);
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : kIconSizes) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace korvath
