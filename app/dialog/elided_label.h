#pragma once

// A label whose text never spills out of it. Lines too long for its width wrap at spaces (when it
// wraps) or end in "…"; a word longer than a line loses its middle, so that a file name keeps
// its extension; lines beyond its height are dropped, the last one shown ending in "…". Whenever
// anything is cut, the full text is in the tooltip.

#include <QLabel>

namespace korvath {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  ElidedLabel(bool wrap, QWidget* parent);

  // `tip`, when given, is the tooltip and holds at least what the text says (a path for a name);
  // else the full text is the tooltip whenever something is cut.
  void SetFullText(const QString& text, const QString& tip = {});
  const QString& FullText() const { return full_; }
  bool Elided() const { return elided_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fit();

  QString full_;
  QString tip_;
  bool wrap_;
  bool elided_ = false;
};

}  // namespace korvath
