#include "app/ProcessRunner.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr int kStopSliceMs = 20;
constexpr int kKilledWaitMs = 5000;      // SIGKILL cannot be refused; a process stuck in the kernel can delay it
constexpr qsizetype kOutputTail = 4096;  // enough for the tool's last complaint

using std::chrono::milliseconds;

bool IsPath(const QString& Program) { return Program.contains(u'/'); }

bool IsExecutableFile(const QString& Path) {
  return TFileUtil::FileExists(Path) && ::access(EncodeFileName(Path).constData(), X_OK) == 0;
}

// An argument list as execv takes it, made before the child starts: the child may do little
// more than call execv.
class TByteArguments {
public:
  explicit TByteArguments(const QStringList& Arguments) {
    for (const QString& argument : Arguments) FBytes.push_back(EncodeFileName(argument));
    for (QByteArray& bytes : FBytes) FArgv.push_back(bytes.data());
    FArgv.push_back(nullptr);
  }
  bool IsEmpty() const { return FBytes.empty(); }
  char* const* Argv() const { return FArgv.data(); }

private:
  std::vector<QByteArray> FBytes;
  std::vector<char*> FArgv;
};

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

QString LastLine(const QByteArray& Output) {
  // Progress lines end in a bare carriage return, or in a terminal's "erase the line" sequence
  // (ESC [ K); a complaint is the last line with words in it.
  static const QRegularExpression kTerminalControl(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
  const QStringList lines =
      QString::fromLocal8Bit(Output).replace(kTerminalControl, QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (!it->trimmed().isEmpty()) return it->trimmed();
  return {};
}

void KeepTail(QByteArray& Tail, const QByteArray& More) {
  Tail += More;
  if (Tail.size() > kOutputTail) Tail.remove(0, Tail.size() - kOutputTail);
}

QString Seconds(milliseconds Duration) { return QString::number(double(Duration.count()) / 1000.0); }

// Decides after each slice of waiting whether the program has to be stopped, and says why.
class TWatchdog {
public:
  explicit TWatchdog(const TWaitLimits& Limits) : FLimits(Limits) {
    FRunning.start();
    FQuiet.start();
  }

  TStopReason Check() {
    if (FLimits.StopRequested && FLimits.StopRequested()) return TStopReason::Requested;
    if (FLimits.MaxRun.count() > 0 && milliseconds(FRunning.elapsed()) >= FLimits.MaxRun)
      return TStopReason::OverTime;
    if (FLimits.Stall.count() > 0 && !FLimits.WatchedFile.isEmpty()) {
      const qint64 size = SizeOf(FLimits.WatchedFile);
      if (size != FLastSize) {
        FLastSize = size;
        FQuiet.restart();
      } else if (milliseconds(FQuiet.elapsed()) >= FLimits.Stall) {
        return TStopReason::Stalled;
      }
    }
    return TStopReason::None;
  }

  QString Why(TStopReason Reason, const QString& Program) const {
    switch (Reason) {
      case TStopReason::Requested:
        return UserText(QStringLiteral("%1 остановлен по запросу"), QStringLiteral("%1 was stopped on request")).arg(Program);
      case TStopReason::Stalled:
        return UserText(QStringLiteral("%1 остановлен: его выходной файл не рос %2 с"),
                        QStringLiteral("%1 was stopped: its output did not grow for %2 s"))
            .arg(Program, Seconds(FLimits.Stall));
      case TStopReason::OverTime:
        return UserText(QStringLiteral("%1 остановлен: всё ещё работал через %2 с"),
                        QStringLiteral("%1 was stopped: still running after %2 s"))
            .arg(Program, Seconds(FLimits.MaxRun));
      case TStopReason::None:
        break;
    }
    return {};
  }

private:
  static qint64 SizeOf(const QString& Name) {
    struct stat info {};
    return ::stat(EncodeFileName(Name).constData(), &info) == 0 ? qint64(info.st_size) : -1;
  }

  const TWaitLimits& FLimits;
  QElapsedTimer FRunning;
  QElapsedTimer FQuiet;  // since the watched file last changed size
  qint64 FLastSize = -1;
};

// Ends a program and whatever it started (a wrapper script's children included): they share the
// process group that Group leads. SIGTERM first, so that they may tidy up; SIGKILL for anything
// left after Grace.
void StopGroup(QProcess& Process, pid_t Group, milliseconds Grace) {
  ::kill(-Group, SIGTERM);
  const QDeadlineTimer deadline(Grace);
  while (!deadline.hasExpired()) {
    if (Process.state() != QProcess::NotRunning)
      Process.waitForFinished(kStopSliceMs);
    else if (::kill(-Group, 0) != 0)
      return;  // the whole group is gone
    else
      QThread::msleep(kStopSliceMs);
  }
  ::kill(-Group, SIGKILL);
  Process.waitForFinished(kKilledWaitMs);
}

// Why is the system's or Qt's own text.
QString CannotStartText(const QString& Program, const QString& Why) {
  return UserText(QStringLiteral("не удалось запустить %1: %2"), QStringLiteral("cannot start %1: %2")).arg(Program, Why);
}

}  // namespace

QString WhyNotRunnable(const QString& Program) {
  if (!IsPath(Program))
    return UserText(QStringLiteral("не найден ни рядом с программой, ни в PATH"),
                    QStringLiteral("not found beside this program or on PATH"));
  struct stat info {};
  int error = EACCES;
  if (::stat(EncodeFileName(Program).constData(), &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  return SystemReason(error);
}

QString ResolveProgram(const QString& Program) {
  if (Program.isEmpty()) return {};
  if (IsPath(Program)) return IsExecutableFile(Program) ? TFileUtil::AbsolutePath(Program) : QString();
  QString beside = TFileUtil::ExeFolder() + Program;
  if (IsExecutableFile(beside)) return beside;
  return QStandardPaths::findExecutable(Program);
}

TProcessResult RunProcess(const QString& Program, const QStringList& Parameters, bool Wait, const QString& Folder,
                          const TWaitLimits& Limits) {
  TProcessResult result;
  const QString path = ResolveProgram(Program);
  if (path.isEmpty()) {
    result.ErrorText = CannotStartText(Program, WhyNotRunnable(Program));
    return result;
  }

  QProcess process;
  process.setProgram(path);
  process.setArguments(Parameters);
  // The program is started by its absolute path, so the working folder cannot change which file runs.
  const QString workingFolder = !Folder.isEmpty()    ? Folder
                                : IsPath(Program) ? TFileUtil::GetFolder(path)
                                                  : QString();
  // QProcess hands arguments to the system as UTF-8 and would mangle a file name that is not; such
  // a start goes through execv with the names' own bytes instead (see the child's set-up below).
  const bool needsBytes = HasEscapedBytes(path) || HasEscapedBytes(workingFolder) ||
                          std::any_of(Parameters.begin(), Parameters.end(), HasEscapedBytes);
  TByteArguments byteArguments(needsBytes ? QStringList{path} + Parameters : QStringList());
  const QByteArray byteFolder = needsBytes ? EncodeFileName(workingFolder) : QByteArray();
  if (!needsBytes && !workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);

  if (!Wait) {
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    result.Started = process.startDetached();
    if (!result.Started) result.ErrorText = CannotStartText(path, process.errorString());
    return result;
  }

  process.setProcessChannelMode(QProcess::MergedChannels);
  // A Ctrl-C at the terminal goes to the whole foreground process group. The encoder gets a group
  // of its own, so that the interrupt reaches only us and we stop between files, as the abort
  // button does, instead of cutting off a file being written; the group also lets us stop it
  // with everything it started. Should we be killed outright, it dies with us rather than go on
  // writing as an orphan.
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent, &byteArguments, &byteFolder] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // we died before the line above took effect
    if (!byteArguments.IsEmpty()) {
      if (!byteFolder.isEmpty() && ::chdir(byteFolder.constData()) != 0) ::_exit(127);
      ::execv(byteArguments.Argv()[0], byteArguments.Argv());
      ::_exit(127);
    }
  });
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted()) {
    result.ErrorText = CannotStartText(path, process.errorString());
    return result;
  }
  result.Started = true;
  const auto group = pid_t(process.processId());

  QByteArray output;
  TWatchdog watchdog(Limits);
  // Only a time-out means "still running": any other failed wait ends the loop, so it cannot spin.
  while (!process.waitForFinished(kWaitSliceMs)) {
    KeepTail(output, process.readAll());
    if (process.state() == QProcess::NotRunning || process.error() != QProcess::Timedout) break;
    if (OnMainThread()) QCoreApplication::processEvents();
    result.Stopped = watchdog.Check();
    if (result.Stopped != TStopReason::None) {
      StopGroup(process, group, Limits.KillGrace);
      result.ErrorText = watchdog.Why(result.Stopped, path);
      return result;
    }
  }
  KeepTail(output, process.readAll());

  if (process.state() != QProcess::NotRunning) {
    result.ErrorText = UserText(QStringLiteral("потеряна связь с %1: %2"), QStringLiteral("lost track of %1: %2"))
                           .arg(path, process.errorString());
    return result;
  }
  result.Finished = true;
  if (process.exitStatus() == QProcess::CrashExit) {
    result.ErrorText = UserText(QStringLiteral("%1 завершился аварийно"), QStringLiteral("%1 crashed")).arg(path);
    return result;
  }
  result.ExitCode = process.exitCode();
  if (result.ExitCode != 0) {
    result.ErrorText = UserText(QStringLiteral("%1 завершился с кодом %2"), QStringLiteral("%1 exited with code %2"))
                           .arg(path, QString::number(result.ExitCode));
    const QString why = LastLine(output);
    if (!why.isEmpty()) result.ErrorText += QStringLiteral(": ") + why;
  }
  return result;
}

}  // namespace tagwright
