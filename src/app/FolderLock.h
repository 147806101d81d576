#pragma once

#include <QString>

#include <memory>

namespace tagwright {

// Keeps two runs that change files (converting runs, undo) off the same files at once: each holds
// this lock on its folder for as long as it works there. Two such runs on one folder, or on a
// folder and one inside it, would each re-encode the other's new files, take each other's names,
// and mix their entries in the undo record. Runs that only read (a check, a dry run) need none.
//
// The lock is a lock file per folder in the state folder, held with flock(2), so that a run that
// was killed holds nothing any more; the file names the folder, so that a run can tell whether a
// lock another run holds is on a folder above or below its own.
class TFolderLock {
public:
  // Locks Folder, or says why not in Error: another run holds it or a folder above or below it,
  // or the lock file cannot be made in StateFolder.
  static std::unique_ptr<TFolderLock> Take(const QString& StateFolder, const QString& Folder, QString& Error);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

private:
  explicit TFolderLock(int Fd) : FFd(Fd) {}
  int FFd;
};

}  // namespace tagwright
