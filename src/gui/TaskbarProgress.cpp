/*
 * Mirrors the bar's position on the dock through a D-Bus signal sent on each value change. It
 * keeps what it sent last, so a repeat is skipped.
 */
#include "gui/TaskbarProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace tagwright {

namespace {

const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/tagwright");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

TTaskbarProgressBar::TTaskbarProgressBar(QWidget* Parent, const QString& DesktopFileName, QDBusConnection Bus)
    : QProgressBar(Parent), FAppUri(QStringLiteral("application://") + DesktopFileName + QStringLiteral(".desktop")),
      FBus(std::move(Bus)) {
  connect(this, &QProgressBar::valueChanged, this, &TTaskbarProgressBar::Mirror);
}

void TTaskbarProgressBar::Mirror() {
  if (!FBus.isConnected()) return;
  const int span = maximum() - minimum();
  // A range of 0 to 200 at 50 gives progress 0.25, shown. At the minimum, or with an empty range,
  // the entry is hidden and the progress is sent as 0.
  const bool visible = span > 0 && value() > minimum();
  const double progress = visible ? double(value() - minimum()) / span : 0.0;
  // The docks redraw on every signal; send one only when what they show changes.
  if (visible == FSentVisible && (!visible || progress == FSentProgress)) return;
  FSentVisible = visible;
  FSentProgress = progress;
  QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
  update << FAppUri << QVariantMap{{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), visible}};
  FBus.send(update);
}

}  // namespace tagwright
