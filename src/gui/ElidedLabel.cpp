/*
 * Keeps the whole text apart from the shown one, and cuts the shown one again to the label's width
 * whenever the text or the size changes.
 */
#include "gui/ElidedLabel.h"

#include <QFontMetrics>

namespace tagwright {

TElidedLabel::TElidedLabel(QWidget* Parent) : QLabel(Parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TElidedLabel::SetFullText(const QString& Text) {
  FFullText = Text;
  Elide();
}

QSize TElidedLabel::sizeHint() const { return minimumSizeHint(); }

QSize TElidedLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  // The width is only the margins, so the text never asks for room; the height is one line.
  return {margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

void TElidedLabel::resizeEvent(QResizeEvent* Event) {
  QLabel::resizeEvent(Event);
  Elide();
}

void TElidedLabel::Elide() {
  const QString shown = fontMetrics().elidedText(FFullText, Qt::ElideMiddle, contentsRect().width() - 2 * margin());
  setText(shown);
  // A text that was not cut clears the tool tip.
  setToolTip(shown == FFullText ? QString() : FFullText);
}

}  // namespace tagwright
