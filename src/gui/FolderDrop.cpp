#include "gui/FolderDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

// A file: link names this machine's files when it names no host, or this machine.
bool OnThisMachine(const QUrl& Url) {
  const QString host = Url.host();
  return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
         host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The action a drop is taken with: the dragged folder is only named, never moved away.
std::optional<Qt::DropAction> TakingAction(const QDropEvent& Event) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction})
    if (Event.possibleActions().testFlag(action)) return action;
  return std::nullopt;
}

}  // namespace

QString DraggedFolder(const QMimeData& Data) {
  const QList<QUrl> urls = Data.urls();
  if (urls.size() != 1 || !urls.front().isLocalFile() || !OnThisMachine(urls.front())) return {};
  // The link's bytes, not Qt's reading of them as UTF-8: a folder's name need not be UTF-8.
  QString folder = DecodeFileName(QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()));
  if (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  return folder.startsWith(u'/') && TFileUtil::FolderExists(folder) ? folder : QString();
}

TFolderDrop::TFolderDrop(QObject& Parent, std::function<bool()> Accepting, std::function<void(const QString&)> Take)
    : QObject(&Parent), FAccepting(std::move(Accepting)), FTake(std::move(Take)) {}

void TFolderDrop::Watch(QWidget& Widget) {
  Widget.setAcceptDrops(true);
  Widget.installEventFilter(this);
}

bool TFolderDrop::eventFilter(QObject*, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  // QDragEnterEvent and QDragMoveEvent are drop events too.
  auto& drop = static_cast<QDropEvent&>(*Event);
  if (!drop.mimeData() || !drop.mimeData()->hasUrls()) return false;
  const std::optional<Qt::DropAction> action = TakingAction(drop);
  const QString folder = action && FAccepting() ? DraggedFolder(*drop.mimeData()) : QString();
  if (folder.isEmpty()) {
    drop.ignore();
    return true;
  }
  drop.setDropAction(*action);
  drop.accept();
  if (type == QEvent::Drop) FTake(folder);
  return true;
}

}  // namespace tagwright
