#pragma once

#include <QLabel>
#include <QString>

namespace tagwright {

// A one-line label that shows a text too long for it cut in the middle ("…"), so that both its
// start (what is being done) and its end (a file's name and ending) stay in view; the whole text
// is then its tool tip. The text is plain, whatever it holds, and its length asks nothing of the
// layout: a long file name never widens the window.
class TElidedLabel final : public QLabel {
public:
  explicit TElidedLabel(QWidget* Parent = nullptr);

  void SetFullText(const QString& Text);
  const QString& FullText() const { return FFullText; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void Elide();

  QString FFullText;
};

}  // namespace tagwright
