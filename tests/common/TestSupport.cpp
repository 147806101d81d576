#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

namespace tagwright::testing {

QString FixturePath(const QString& Name) {
  return QDir(QStringLiteral(TAGWRIGHT_TEST_DATA)).filePath(Name);
}

QByteArray RunTool(const QString& Program, const QStringList& Arguments) {
  QProcess process;
  process.start(Program, Arguments);
  if (!process.waitForFinished(120000)) {
    ADD_FAILURE() << Program.toStdString() << " did not finish: " << process.errorString().toStdString();
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << Program.toStdString() << ' ' << Arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
  }
  return process.readAllStandardOutput();
}

QString WriteFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) {
  const QString path = QDir(Folder).filePath(Name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
  return path;
}

QByteArray ReadFile(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tagwright-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static objects are torn down.
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

ScopedEnv::ScopedEnv(const char* Name, std::optional<QByteArray> Value) : FName(Name) {
  if (qEnvironmentVariableIsSet(Name)) FOld = qgetenv(Name);
  if (Value)
    qputenv(Name, *Value);
  else
    qunsetenv(Name);
}

ScopedEnv::~ScopedEnv() {
  if (FOld)
    qputenv(FName, *FOld);
  else
    qunsetenv(FName);
}

}  // namespace tagwright::testing
