/*
 * Builds error reports, appends them to a size-limited log file and passes an error's message on
 * to the person. Log and Show both go through WriteReport. It takes the pending extra details
 * under the lock and adds an EError's own details. When debugging is on it adds a call stack, and
 * it always adds the program's facts. Show then either stores the message and report in its
 * thread's innermost TShowCapture, or hands the message to the show handler. While the handler
 * runs, ReportBeingShown points at the report. Each public reporting path catches its own
 * exceptions.
 */
#include "support/ExceptionUtil.h"

#include "support/AppFiles.h"
#include "support/FileUtil.h"
#include "support/FileName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace tagwright {

// FWhat keeps a UTF-8 copy of the message, so what() can return a pointer that lives as long as
// the error.
EError::EError(const QString& Message, const QStringList& Details)
    : FMessage(Message), FDetails(Details), FWhat(Message.toUtf8()) {}

namespace {

constexpr int kMaxStackFrames = 64;
constexpr const char* kDebugSwitches[] = {"debug", "debugtimers", "debugthreads"};
const QString kTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// These are per thread: each thread has its own report being shown and its own chain of captures,
// so one worker's capture never takes another thread's errors.
thread_local const QString* tReportBeingShown = nullptr;
thread_local TShowCapture* tCapture = nullptr;

QString Demangle(const char* Mangled) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so the result goes back through free. A nonzero status
  // leaves the mangled name as it was.
  const std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(Mangled, nullptr, nullptr, &status),
                                                          &std::free);
  return QString::fromUtf8(status == 0 && plain ? plain.get() : Mangled);
}

QString TypeName(const std::exception& E) {
  QString name = Demangle(typeid(E).name());
  // This turns "tagwright::EError" into "EError" for the "[EError]" heading line.
  name.remove(QStringLiteral("tagwright::"));
  return name;
}

QString CommandLine() {
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // Arguments are NUL-separated and end with a NUL. Chopping that last one first keeps the line
  // from ending in a blank, so "tagwright\0--debug\0" becomes "tagwright --debug".
  if (bytes.endsWith('\0')) bytes.chop(1);
  return QString::fromLocal8Bit(bytes.replace('\0', ' '));
}

// The calls that led here, within this program's own executable, one a line as
// "module => function => +offset" (the offset in the module, for addr2line).
QString CallStack() {
  void* frames[kMaxStackFrames];
  const int count = ::backtrace(frames, kMaxStackFrames);
  // backtrace_symbols returns one malloc'd block holding every string, so it is freed once.
  const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  const QString module = QFileInfo(ExePath()).fileName();
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    // "/path/module(symbol+0x1f) [0x5566...]", the symbol empty where the executable exports none.
    const QByteArray entry(symbols.get()[i]);
    const qsizetype open = entry.indexOf('('), plus = entry.indexOf('+', open), close = entry.indexOf(')', open);
    if (open < 0 || plus < 0 || close < plus) continue;
    // Frames in shared libraries such as Qt or libc are dropped; only this executable's frames are
    // kept.
    if (QFileInfo(QString::fromLocal8Bit(entry.left(open))).fileName() != module) continue;
    const QByteArray symbol = entry.mid(open + 1, plus - open - 1);
    const QString function = symbol.isEmpty() ? QString() : Demangle(symbol.constData());
    // The reporting code's own frames are skipped, so the stack starts at the place that reported.
    if (function.startsWith(QLatin1StringView("tagwright::TExceptionUtil::")) ||
        function.startsWith(QLatin1StringView("tagwright::(anonymous namespace)::CallStack")))
      continue;
    // The offset keeps its plus sign: "(sym+0x1f)" gives "+0x1f".
    const QString offset = QString::fromLatin1(entry.mid(plus, close - plus));
    lines << (function.isEmpty() ? module + QStringLiteral(" => ") + offset
                                 : module + QStringLiteral(" => ") + function + QStringLiteral(" => ") + offset);
  }
  return lines.join(u'\n');
}

QString FullText(const std::exception& E, const QStringList& Details, const QString& Stack, bool Debug) {
  QStringList lines{u'[' + TypeName(E) + u']', QString::fromUtf8(E.what()).trimmed(), QString()};
  if (!Details.isEmpty()) lines << QStringLiteral("DETAILS:") << Details << QString();
  if (!Stack.isEmpty()) lines << QStringLiteral("STACK:") << Stack << QString();
  const QFileInfo exe(ExePath());
  QString exeLine = QStringLiteral("EXE: ") + exe.fileName() + QStringLiteral(" v.") + TFileUtil::ExeVersion(true);
  // The build time is the executable's modification time, left out when it can't be read.
  if (const QDateTime built = exe.lastModified(); built.isValid())
    exeLine += QStringLiteral(" (") + built.toString(kTimeFormat) + u')';
  lines << (Debug ? QStringLiteral("DEBUG: YES") : QStringLiteral("DEBUG: NO")) << exeLine
        << QStringLiteral("CMD: ") + CommandLine()
        << QStringLiteral("OS: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") +
               QSysInfo::kernelVersion();
  return lines.join(u'\n');
}

// A run over a large library may report thousands of errors, and runs come one after another:
// once the log passes its limit it becomes NAME.old (the one before goes), and a new one begins,
// so that it keeps the latest reports and never grows without end.
constexpr qint64 kLogLimit = 1024 * 1024;

void AppendToLog(const QString& FileName, const QByteArray& Entry) {
  static std::mutex writing;  // a parallel run's workers report at once
  const std::lock_guard lock(writing);
  // mkpath creates the log's folder on first use, for example a fresh state folder.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  // The size is checked before appending, so the entry that crosses the limit still lands in the
  // current log and the next entry starts a new one. A missing file has size 0 and is never
  // renamed.
  if (QFileInfo(FileName).size() > kLogLimit)
    std::rename(EncodeFileName(FileName).constData(), EncodeFileName(FileName + QStringLiteral(".old")).constData());
  QFile file(FileName);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(Entry);
}

bool IsDebugSwitch(const QString& Argument) {
  // Only the text before the first "=" counts: "--DebugTimers=1" becomes "DebugTimers" once the
  // dashes go.
  QStringView name = QStringView(Argument).left(Argument.indexOf(u'=') < 0 ? Argument.size() : Argument.indexOf(u'='));
  // "--" is tested first; otherwise the "-" branch would strip one dash and leave "-debug", which
  // matches nothing.
  if (name.startsWith(QLatin1StringView("--")))
    name = name.sliced(2);
  else if (name.startsWith(u'/') || name.startsWith(u'-') || name.startsWith(u'\\'))
    name = name.sliced(1);
  for (const char* debugSwitch : kDebugSwitches)
    if (name.compare(QLatin1StringView(debugSwitch), Qt::CaseInsensitive) == 0) return true;
  return false;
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
  // The folder is chosen in this order: the one set by SetLogFolder, then the writable executable
  // folder, then the state folder.
  if (folder.isEmpty()) folder = WritableExeFolder();
  if (folder.isEmpty()) return TFileUtil::StateFolder() + QStringLiteral("/tagwright-error.log");
  return QDir(folder).filePath(QFileInfo(ExePath()).completeBaseName() + QStringLiteral("-error.log"));
}

void TExceptionUtil::SetLogFolder(const QString& Folder) {
  const std::lock_guard lock(FLock);
  FLogFolder = Folder;
}

void TExceptionUtil::EnableFromCommandLine(const QStringList& Arguments) {
  // The min skips the program's own name, and an empty list starts at begin, so nothing reads past
  // the end.
  const bool active = std::any_of(Arguments.begin() + std::min<qsizetype>(1, Arguments.size()), Arguments.end(),
                                  IsDebugSwitch);
  const std::lock_guard lock(FLock);
  FActive = active;
}

bool TExceptionUtil::IsActive() const {
  const std::lock_guard lock(FLock);
  return FActive;
}

QString TExceptionUtil::WriteReport(const std::exception& E) {
  QStringList details;
  bool debug = false;
  {
    const std::lock_guard lock(FLock);
    // The swap takes the pending lines and leaves FExtraDetails empty, so Details() lines go into
    // this one report only.
    details.swap(FExtraDetails);
    debug = FActive;
  }
  // An EError's own detail lines follow the extra ones.
  if (const auto* error = dynamic_cast<const EError*>(&E)) details << error->Details();
  // The stack is gathered only when debugging is on.
  const QString text = FullText(E, details, debug ? CallStack() : QString(), debug);
  const QString fileName = LogFileName();
  // Each log entry is a timestamp line, the report, then a line of 80 "=" signs.
  const QString entry = QDateTime::currentDateTime().toString(kTimeFormat) + u'\n' + text + u'\n' + QString(80, u'=') + u'\n';
  AppendToLog(fileName, DisplayFileName(entry).toUtf8());
  // The returned text, with the log file's name, is what ReportBeingShown exposes to the handler.
  return text + QStringLiteral("\n\nLOG FILE: ") + fileName;
}

void TExceptionUtil::Log(const std::exception& E) {
  try {
    WriteReport(E);
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

void TExceptionUtil::SetShowHandler(TShowHandler Handler) {
  const std::lock_guard lock(FLock);
  FShowHandler = std::move(Handler);
}

QString TExceptionUtil::ReportBeingShown() { return tReportBeingShown ? *tReportBeingShown : QString(); }

void TExceptionUtil::Show(const std::exception& E) {
  try {
    const QString report = WriteReport(E);
    const auto* error = dynamic_cast<const EError*>(&E);
    // Other exceptions show what() decoded as UTF-8.
    const QString message = error ? error->Message() : QString::fromUtf8(E.what());
    // With a capture alive on this thread, nothing is shown now; the innermost capture keeps the
    // message and its report.
    if (tCapture) {
      tCapture->FShown.append({message, report});
      return;
    }
    ShowLogged(message, report);
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

void TExceptionUtil::ShowLogged(const QString& Message, const QString& Report) {
  try {
    TShowHandler handler;
    {
      const std::lock_guard lock(FLock);
      // The handler is copied under the lock and called outside it. A handler that reports again
      // or sets a handler would otherwise deadlock on the mutex, which is not recursive.
      handler = FShowHandler;
    }
    if (handler) {
      // The outer report is saved and restored, even when the handler throws, so a show nested
      // inside a handler leaves the outer one's report in place afterwards.
      const QString* outer = tReportBeingShown;
      tReportBeingShown = &Report;
      try {
        handler(Message);
      } catch (...) {
        tReportBeingShown = outer;
        throw;
      }
      tReportBeingShown = outer;
    } else {
      // With no handler set, the message goes to standard error as one line in the local 8-bit
      // encoding.
      const QByteArray line = DisplayFileName(Message).toLocal8Bit() + '\n';
      std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

// Captures nest as a stack per thread: construction pushes and destruction pops back to FOuter, so
// they must end in reverse order on the thread that made them.
TShowCapture::TShowCapture() : FOuter(tCapture) { tCapture = this; }

TShowCapture::~TShowCapture() { tCapture = FOuter; }

// exchange leaves the list empty, so the next Take answers only newer errors.
QList<TShowCapture::TShown> TShowCapture::Take() { return std::exchange(FShown, {}); }

TExceptionUtil& ExceptionUtil() {
  // A function-local static is built once, on first use, in a thread-safe way.
  static TExceptionUtil instance;
  return instance;
}

void InstallTerminateHandler() {
  std::set_terminate([] {
    // Terminate may run with no active exception, and then nothing is logged. Rethrowing recovers
    // a std::exception's type for the report.
    if (const std::exception_ptr error = std::current_exception()) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& E) {
        ExceptionUtil().Log(E);
      } catch (...) {
        ExceptionUtil().Log(EError(QStringLiteral("An error of an unknown kind ended the program.")));
      }
    }
    // The program ends with abort(), as the default terminate handler does.
    std::abort();
  });
}

}  // namespace tagwright
