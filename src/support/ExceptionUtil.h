#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <mutex>

namespace tagwright {

// An error raised for a person: the message says what went wrong, the detail lines (file names,
// library texts) go to the error log with it.
class EError : public std::exception {
public:
  explicit EError(const QString& Message, const QStringList& Details = {});
  const char* what() const noexcept override { return FWhat.constData(); }
  const QString& Message() const { return FMessage; }
  const QStringList& Details() const { return FDetails; }

private:
  QString FMessage;
  QStringList FDetails;
  QByteArray FWhat;
};

// Writes reports of caught errors to the error log: beside the executable when that folder is
// writable (a build or portable folder), else $XDG_STATE_HOME/tagwright/tagwright-error.log.
// May be called from any thread.
//
// A report holds the error's type and message, the detail lines, a call stack when the program
// was started with a debug switch, and the program's facts (DEBUG, EXE, CMD and OS lines).
class TExceptionUtil {
public:
  // Adds a line to the next report only (e.g. which timer or file the error came from).
  void Details(const QString& ExtraDetails);
  // Appends a report of E to the log file; a log that cannot be written is skipped.
  void Log(const std::exception& E);
  // Logs E and shows its message to the person through the front end's handler (standard error
  // until one is set). Never raises, so a caller can report and go on with its work.
  void Show(const std::exception& E);
  using TShowHandler = std::function<void(const QString& Message)>;
  void SetShowHandler(TShowHandler Handler);
  // Shows an error that was logged already: what a TShowCapture kept, in its turn.
  void ShowLogged(const QString& Message, const QString& Report);
  // While a show handler runs, on its thread: the full report of the error it shows, ending with
  // the name of the log file that keeps it. Empty elsewhere.
  static QString ReportBeingShown();

  // Reads the switches Debug, DebugTimers and DebugThreads from a program's arguments (the first
  // is the program itself); a switch may start with "/", "-", "--" or a backslash, may carry
  // "=" and a value, and is matched without regard to case. Any of them puts the call stack of
  // the place that reports into every report, and "DEBUG: YES".
  void EnableFromCommandLine(const QStringList& Arguments);
  bool IsActive() const;

  QString LogFileName() const;
  void SetLogFolder(const QString& Folder);  // overrides the folder chosen by the rule above

private:
  // Writes the report of E to the log; answers the report with the log file's name at its end.
  QString WriteReport(const std::exception& E);

  mutable std::mutex FLock;
  QStringList FExtraDetails;
  QString FLogFolder;
  TShowHandler FShowHandler;
  bool FActive = false;
};

TExceptionUtil& ExceptionUtil();

// While it lives, the errors shown on this thread are logged as usual but kept here instead of
// being shown, for the thread's owner to show in order (ShowLogged). The worker threads of a run
// use it, so that an error appears beside the file it belongs to, not whenever it happened.
class TShowCapture {
public:
  struct TShown {
    QString Message;
    QString Report;
  };
  TShowCapture();
  ~TShowCapture();
  TShowCapture(const TShowCapture&) = delete;
  TShowCapture& operator=(const TShowCapture&) = delete;

  // What was shown since the last call, oldest first.
  QList<TShown> Take();

private:
  friend class TExceptionUtil;
  TShowCapture* FOuter;
  QList<TShown> FShown;
};

// Makes an error that nothing caught leave its report in the error log before the program ends.
void InstallTerminateHandler();

}  // namespace tagwright
