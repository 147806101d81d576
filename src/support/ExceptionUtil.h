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

  QString LogFileName() const;
  void SetLogFolder(const QString& Folder);  // overrides the folder chosen by the rule above

private:
  mutable std::mutex FLock;
  QStringList FExtraDetails;
  QString FLogFolder;
  TShowHandler FShowHandler;
};

TExceptionUtil& ExceptionUtil();

}  // namespace tagwright
