/*
 * Breaks and shortens a text to fit the label. New text, a resize and a font change all lead to
 * Fit, which starts again from full_ and not from the text shown, so words cut in a small label
 * return when it grows.
 */
#include "app/dialog/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace korvath {
namespace {

const QChar kEllipsis(0x2026);

// Greedy wrapping at spaces: as many words on a line as fit, at least one.
QStringList Wrapped(const QString& paragraph, const QFontMetrics& metrics, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + ' ' + word;
    // An empty line takes any word, even one too wide; Fit shortens it afterwards.
    if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
      line = longer;
    } else {
      lines << line;
      line = word;
    }
  }
  // A paragraph without words still yields one empty line, which keeps blank lines in the text.
  lines << line;
  return lines;
}

}  // namespace

ElidedLabel::ElidedLabel(bool wrap, QWidget* parent) : QLabel(parent), wrap_(wrap) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);  // the lines are made here, to the label's size
}

void ElidedLabel::SetFullText(const QString& text, const QString& tip) {
  full_ = text;
  tip_ = tip;
  Fit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) Fit();
}

void ElidedLabel::Fit() {
  const QFontMetrics metrics(font());
  const int width = std::max(contentsRect().width(), 1);
  // At least one line is kept even in a label lower than its font: height 30 with a spacing of 13
  // allows 2 lines, height 5 allows 1.
  const int maxLines = wrap_ ? std::max(contentsRect().height() / std::max(metrics.lineSpacing(), 1), 1) : 1;
  QStringList lines;
  for (const QString& paragraph : full_.split('\n')) {
    if (wrap_)
      lines << Wrapped(paragraph, metrics, width);
    else
      lines << paragraph;
  }
  const bool dropped = lines.size() > maxLines;
  if (dropped) {
    lines.resize(maxLines);
    // Added before the width is checked, so that the elision below makes room for it if the line
    // is now too long.
    lines.last() += kEllipsis;
  }
  bool cut = dropped;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool endsDropped = dropped && i + 1 == lines.size();
    // The last line before dropped text is cut at its right, keeping the ellipsis at the end where
    // the text breaks off.
    const QString fitted =
        metrics.elidedText(lines[i], wrap_ && !endsDropped ? Qt::ElideMiddle : Qt::ElideRight, width);
    if (fitted != lines[i]) cut = true;
    lines[i] = fitted;
  }
  elided_ = cut;
  setText(lines.join('\n'));
  // A given tip wins even when nothing is cut; an empty string removes the tooltip left from an
  // earlier, narrower fit.
  setToolTip(!tip_.isEmpty() ? tip_ : cut ? full_ : QString());
}

}  // namespace korvath
