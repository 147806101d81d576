#pragma once

#include <QDBusConnection>
#include <QProgressBar>

namespace tagwright {

// A progress bar that mirrors itself on the program's button in the dock or taskbar, through the
// com.canonical.Unity.LauncherEntry "Update" signal that KDE Plasma's and GNOME's docks follow:
// shown while it has a position above 0, as the share of its range, renewed as the position moves.
// Without a session bus nothing is sent.
class TTaskbarProgressBar final : public QProgressBar {
  Q_OBJECT
public:
  // DesktopFileName names the .desktop file the docks know the program by.
  explicit TTaskbarProgressBar(QWidget* Parent = nullptr, const QString& DesktopFileName = QStringLiteral("tagwright"),
                               QDBusConnection Bus = QDBusConnection::sessionBus());

private:
  void Mirror();

  QString FAppUri;
  QDBusConnection FBus;
  double FSentProgress = -1;
  bool FSentVisible = false;
};

}  // namespace tagwright
