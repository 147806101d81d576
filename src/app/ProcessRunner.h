#pragma once

#include <QString>
#include <QStringList>

namespace tagwright {

struct TProcessResult {
  bool Started = false;
  bool Finished = false;   // ended on its own (normally or by crash) while we waited
  int ExitCode = -1;
  QString ErrorText;       // why it could not be started or waited for, for a person to read
};

// Starts Program with an argument list (no shell, so names with blanks, quotes or Cyrillic
// letters arrive intact). An empty Folder means the program's own folder, or the current one
// for a bare name. With Wait, waits for it to end while handling pending events every 100 ms.
TProcessResult RunProcess(const QString& Program, const QStringList& Parameters, bool Wait,
                          const QString& Folder);
inline TProcessResult RunProcessWait(const QString& Program, const QStringList& Parameters,
                                     const QString& Folder) {
  return RunProcess(Program, Parameters, true, Folder);
}

// Finds an encoder given as the user typed it: a name with a '/' is taken as a path (relative
// to the current folder); a bare name is looked for beside our executable, then on PATH.
// Empty when there is no such executable file.
QString ResolveProgram(const QString& Program);

}  // namespace tagwright
