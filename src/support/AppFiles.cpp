/*
 * Finds the running executable through the /proc/self/exe link and decides where the settings file
 * lives: beside the executable when the process may write to its folder, else under the user's XDG
 * config folder.
 */
#include "support/AppFiles.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tagwright {

QString ExePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

QString WritableExeFolder() {
  const QString folder = QFileInfo(ExePath()).absolutePath();
  // access() checks the real user's rights, and 0 means the folder is writable; any refusal gives
  // an empty name.
  return ::access(QFile::encodeName(folder).constData(), W_OK) == 0 ? folder : QString();
}

QString SettingsFileName() {
  const QString portable = WritableExeFolder();
  if (!portable.isEmpty()) return QDir(portable).filePath(QFileInfo(ExePath()).completeBaseName() + QStringLiteral(".ini"));
  // An unset XDG_CONFIG_HOME reads as empty, which is not absolute, so it also falls back to
  // ~/.config.
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG base directory rules say to ignore a relative path there.
  if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/tagwright/tagwright.ini");
}

}  // namespace tagwright
