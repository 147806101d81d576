#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tagwright {

// Why a waited-for program was ended by us rather than on its own.
enum class TStopReason {
  None,
  Requested,  // the caller asked (the user wants the run to stop at once)
  Stalled,    // its output file did not grow for the stall limit
  OverTime,   // it ran longer than the time limit
};

struct TProcessResult {
  bool Started = false;
  bool Finished = false;   // ended on its own (normally or by crash) while we waited
  int ExitCode = -1;
  TStopReason Stopped = TStopReason::None;
  QString ErrorText;       // why it could not be started, was stopped or failed, for a person to read
};

// When RunProcess ends a program it waits for before it ends on its own. A zero duration is no
// limit. The program and everything it started share a process group of their own; stopping
// sends that group SIGTERM and, after KillGrace, SIGKILL.
struct TWaitLimits {
  std::function<bool()> StopRequested;  // asked after each slice's events were handled
  QString WatchedFile;                  // the program's output: a change of its size counts as progress
  std::chrono::milliseconds Stall{0};   // no change of WatchedFile's size for this long stops it
  std::chrono::milliseconds MaxRun{0};  // running this long stops it
  std::chrono::milliseconds KillGrace{2000};
};

// Starts Program with an argument list (no shell, so names with blanks, quotes or Cyrillic
// letters arrive intact). An empty Folder means the program's own folder, or the current one
// for a bare name. With Wait, waits for it to end while handling pending events every 100 ms,
// and stops it early as Limits say; a waited-for program also dies with our process.
TProcessResult RunProcess(const QString& Program, const QStringList& Parameters, bool Wait,
                          const QString& Folder, const TWaitLimits& Limits = {});
inline TProcessResult RunProcessWait(const QString& Program, const QStringList& Parameters,
                                     const QString& Folder, const TWaitLimits& Limits = {}) {
  return RunProcess(Program, Parameters, true, Folder, Limits);
}

// Finds an encoder given as the user typed it: a name with a '/' is taken as a path (relative
// to the current folder); a bare name is looked for beside our executable, then on PATH.
// Empty when there is no such executable file.
QString ResolveProgram(const QString& Program);
// Why ResolveProgram found nothing for Program, in the words the system uses for it.
QString WhyNotRunnable(const QString& Program);

}  // namespace tagwright
