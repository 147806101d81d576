#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace tagwright {

// The one folder of this machine that a drag brings (a single file: link, naming an existing
// folder), as a path inside the program; empty for anything else: a file, several links, a link
// to another machine or of another kind, or text alone.
QString DraggedFolder(const QMimeData& Data);

// Lets widgets take a folder dragged onto them. A drag of links over a watched widget is taken
// (as a copy, never a move: the folder stays where it is) when it brings one local folder and
// Accepting allows, its drop then handing the folder to Take; any other drag of links is refused,
// so that no widget takes a link as text to be typed in. A drag of text alone is the widget's own.
class TFolderDrop final : public QObject {
public:
  TFolderDrop(QObject& Parent, std::function<bool()> Accepting, std::function<void(const QString&)> Take);

  void Watch(QWidget& Widget);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  std::function<bool()> FAccepting;
  std::function<void(const QString&)> FTake;
};

}  // namespace tagwright
