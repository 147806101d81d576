#include "support/ExceptionUtil.h"

#include "support/FileUtil.h"
#include "support/FileName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tagwright {

EError::EError(const QString& Message, const QStringList& Details)
    : FMessage(Message), FDetails(Details), FWhat(Message.toUtf8()) {}

namespace {

QString TypeName(const std::exception& E) {
  const char* mangled = typeid(E).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  QString name = QString::fromUtf8(status == 0 && plain ? plain.get() : mangled);
  name.remove(QStringLiteral("tagwright::"));
  return name;
}

QString ExePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

QString CommandLine() {
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (bytes.endsWith('\0')) bytes.chop(1);
  return QString::fromLocal8Bit(bytes.replace('\0', ' '));
}

QString FullText(const std::exception& E, const QStringList& Details) {
  QStringList lines{u'[' + TypeName(E) + u']', QString::fromUtf8(E.what()).trimmed(), QString()};
  if (!Details.isEmpty()) lines << QStringLiteral("DETAILS:") << Details << QString();
  lines << QStringLiteral("DEBUG: NO")
        << QStringLiteral("EXE: ") + QFileInfo(ExePath()).fileName() + QStringLiteral(" v.") +
               TFileUtil::ExeVersion(true)
        << QStringLiteral("CMD: ") + CommandLine()
        << QStringLiteral("OS: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") +
               QSysInfo::kernelVersion();
  return lines.join(u'\n');
}

}  // namespace

void TExceptionUtil::Details(const QString& ExtraDetails) {
  if (ExtraDetails.isEmpty()) return;
  const std::lock_guard lock(FLock);
  FExtraDetails << ExtraDetails;
}

QString TExceptionUtil::LogFileName() const {
  QString folder;
  {
    const std::lock_guard lock(FLock);
    folder = FLogFolder;
  }
  const QString exe = ExePath();
  if (folder.isEmpty()) {
    const QString exeFolder = QFileInfo(exe).absolutePath();
    if (access(QFile::encodeName(exeFolder).constData(), W_OK) == 0) {
      folder = exeFolder;
    } else {
      return TFileUtil::StateFolder() + QStringLiteral("/tagwright-error.log");
    }
  }
  return QDir(folder).filePath(QFileInfo(exe).completeBaseName() + QStringLiteral("-error.log"));
}

void TExceptionUtil::SetLogFolder(const QString& Folder) {
  const std::lock_guard lock(FLock);
  FLogFolder = Folder;
}

void TExceptionUtil::Log(const std::exception& E) {
  try {
    QStringList details;
    {
      const std::lock_guard lock(FLock);
      details.swap(FExtraDetails);
    }
    if (const auto* error = dynamic_cast<const EError*>(&E)) details << error->Details();
    const QString report = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                           u'\n' + FullText(E, details) + u'\n' + QString(80, u'=') + u'\n';
    const QString fileName = LogFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(report.toUtf8());
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

void TExceptionUtil::SetShowHandler(TShowHandler Handler) {
  const std::lock_guard lock(FLock);
  FShowHandler = std::move(Handler);
}

void TExceptionUtil::Show(const std::exception& E) {
  Log(E);
  try {
    const auto* error = dynamic_cast<const EError*>(&E);
    const QString message = error ? error->Message() : QString::fromUtf8(E.what());
    TShowHandler handler;
    {
      const std::lock_guard lock(FLock);
      handler = FShowHandler;
    }
    if (handler) {
      handler(message);
    } else {
      const QByteArray line = DisplayFileName(message).toLocal8Bit() + '\n';
      std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

TExceptionUtil& ExceptionUtil() {
  static TExceptionUtil instance;
  return instance;
}

}  // namespace tagwright
