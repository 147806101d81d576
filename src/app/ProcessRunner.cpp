#include "app/ProcessRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "support/FileUtil.h"

namespace tagwright {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr qsizetype kOutputTail = 4096;  // enough for the tool's last complaint

bool IsPath(const QString& Program) { return Program.contains(u'/'); }

bool IsExecutableFile(const QString& Path) {
  const QFileInfo info(Path);
  return info.isFile() && info.isExecutable();
}

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Why Program cannot be run, in the words the system uses for it.
QString WhyNotRunnable(const QString& Program) {
  if (!IsPath(Program)) return QStringLiteral("not found beside this program or on PATH");
  struct stat info {};
  int error = EACCES;
  if (::stat(QFile::encodeName(Program).constData(), &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  return QString::fromStdString(std::generic_category().message(error));
}

QString LastLine(const QByteArray& Output) {
  // Progress lines end in a bare carriage return; a complaint is the last line with words in it.
  const QStringList lines = QString::fromLocal8Bit(Output).replace(u'\r', u'\n').split(u'\n');
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (!it->trimmed().isEmpty()) return it->trimmed();
  return {};
}

void KeepTail(QByteArray& Tail, const QByteArray& More) {
  Tail += More;
  if (Tail.size() > kOutputTail) Tail.remove(0, Tail.size() - kOutputTail);
}

}  // namespace

QString ResolveProgram(const QString& Program) {
  if (Program.isEmpty()) return {};
  if (IsPath(Program)) return IsExecutableFile(Program) ? QFileInfo(Program).absoluteFilePath() : QString();
  const QString beside = TFileUtil::ExeFolder() + Program;
  if (IsExecutableFile(beside)) return beside;
  return QStandardPaths::findExecutable(Program);
}

TProcessResult RunProcess(const QString& Program, const QStringList& Parameters, bool Wait, const QString& Folder) {
  TProcessResult result;
  const QString path = ResolveProgram(Program);
  if (path.isEmpty()) {
    result.ErrorText = QStringLiteral("cannot start %1: %2").arg(Program, WhyNotRunnable(Program));
    return result;
  }

  QProcess process;
  process.setProgram(path);
  process.setArguments(Parameters);
  // The program is started by its absolute path, so the working folder cannot change which file runs.
  process.setWorkingDirectory(!Folder.isEmpty() ? Folder
                              : IsPath(Program) ? QFileInfo(path).absolutePath()
                                                : QDir::currentPath());

  if (!Wait) {
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    result.Started = process.startDetached();
    if (!result.Started) result.ErrorText = QStringLiteral("cannot start %1: %2").arg(path, process.errorString());
    return result;
  }

  process.setProcessChannelMode(QProcess::MergedChannels);
  // A Ctrl-C at the terminal goes to the whole foreground process group. The encoder gets a group
  // of its own, so that the interrupt reaches only us and we stop between files, as the abort
  // button does, instead of cutting off a file being written.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted()) {
    result.ErrorText = QStringLiteral("cannot start %1: %2").arg(path, process.errorString());
    return result;
  }
  result.Started = true;

  QByteArray output;
  // Only a time-out means "still running": any other failed wait ends the loop, so it cannot spin.
  while (!process.waitForFinished(kWaitSliceMs)) {
    KeepTail(output, process.readAll());
    if (process.state() == QProcess::NotRunning || process.error() != QProcess::Timedout) break;
    if (OnMainThread()) QCoreApplication::processEvents();
  }
  KeepTail(output, process.readAll());

  if (process.state() != QProcess::NotRunning) {
    result.ErrorText = QStringLiteral("lost track of %1: %2").arg(path, process.errorString());
    return result;
  }
  result.Finished = true;
  if (process.exitStatus() == QProcess::CrashExit) {
    result.ErrorText = path + QStringLiteral(" crashed");
    return result;
  }
  result.ExitCode = process.exitCode();
  if (result.ExitCode != 0) {
    result.ErrorText = path + QStringLiteral(" exited with code ") + QString::number(result.ExitCode);
    const QString why = LastLine(output);
    if (!why.isEmpty()) result.ErrorText += QStringLiteral(": ") + why;
  }
  return result;
}

}  // namespace tagwright
