#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

#include "app/FileReplacer.h"

namespace tagwright {

// Which file stands under a name: its inode number, size, modification time and status change
// time. A file that was written to, replaced, or given other permissions since has another stamp,
// even where its modification time was put back (as a tag rewrite does): no program can set the
// status change time.
struct TFileStamp {
  quint64 Inode = 0;
  qint64 Size = -1;
  qint64 Seconds = 0;  // of the modification time
  qint64 Nanoseconds = 0;
  qint64 ChangeSeconds = 0;  // of the status change time
  qint64 ChangeNanoseconds = 0;

  static TFileStamp Of(const QString& Path);  // a Size of -1 when there is no regular file there
  bool Exists() const { return Size >= 0; }
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// One original that a converting run replaced: where it stood, the new file that took its place
// (the same name, or NAME.mp3 beside a WAV), and the backup or trash entry that keeps it.
struct TUndoEntry {
  QString Original;
  QString NewFile;
  TFileStamp NewStamp;
  QString Kept;  // empty when the run was told to keep no copy
  bool KeptInTrash = false;
  TFileStamp KeptStamp;
  // False for an entry written before the new file took its name (a kill may have come between):
  // NewStamp is then that of the new file under its temporary name, and its status change time,
  // which the rename changes, is no sign of a change.
  bool Placed = true;
  friend bool operator==(const TUndoEntry&, const TUndoEntry&) = default;
};

// The record of the last converting run in a folder that replaced files, kept in the user's state
// folder beside the run journals, one per folder. It is started anew by the first replacement of
// a run (so a run that replaced nothing leaves the one before it), and each entry is on disk
// before the run goes on. Names are kept as the bytes the system uses, escaped as in the journal.
// The folder is known by its real path (symlinks resolved), so that any name of it finds its
// record, and so are the names below it that the entries keep: a run given the folder through a
// symlink can be undone once that link is gone. The names come back below the folder as the
// record was opened with (Folder), as a person named it; a name outside the folder (a trash
// entry, or a record written before names were kept this way) is kept as it is.
class TUndoRecord {
public:
  TUndoRecord(QString StateFolder, QString Folder);
  TUndoRecord(const TUndoRecord&) = delete;
  TUndoRecord& operator=(const TUndoRecord&) = delete;
  ~TUndoRecord();

  QString FileName() const;

  // Adds what the replacement of Source does, the new file standing at NewContent now: under its
  // temporary name before the replacement (each entry is on disk before the run changes a file,
  // so a kill leaves no replacement off the record), or under its own name after one. False with
  // Error set when it could not be recorded.
  bool Add(const QString& Source, const TReplaceOutcome& Replaced, const QString& NewContent, QString& Error);
  // The new file of the last entry for NewName took that name, or was changed there by the run;
  // Kept is that entry's kept copy (empty for none).
  bool Placed(const QString& NewName, const QString& Kept, QString& Error);

  // The entries on record for the folder, in the order the run made them; false with Error set
  // when there is no record or it cannot be read. Error, like every message here, shows a name
  // on one line (DisplayLine).
  bool Load(QList<TUndoEntry>& Entries, QString& Error) const;
  // Replaces the record by one holding Entries (none: the record goes).
  bool Save(const QList<TUndoEntry>& Entries, QString& Error) const;

private:
  bool Append(QByteArray Bytes, bool Durable, QString& Error);

  QString FStateFolder;
  QString FRunFolder;
  QString FRealFolder;
  int FFd = -1;
};

enum class TUndoResult {
  Restored,       // the original is back under its name, the new file is gone
  WouldRestore,   // a dry run: it would be restored
  Changed,        // the new file was changed or replaced since the run: left alone
  CopyChanged,    // the backup or trash entry was changed since the run: left alone
  CopyMissing,    // the backup or trash entry is gone
  NoCopy,         // the run kept no copy of the original
  NameTaken,      // another file took the original's name (beside a new NAME.mp3)
  Failed,         // the system refused; Detail says why
  AlreadyBack,    // an earlier undo that was stopped or killed put it back already
  NeverReplaced,  // a run killed before the new file took the name: the original never left it
};

inline bool Succeeded(TUndoResult Result) {
  return Result == TUndoResult::Restored || Result == TUndoResult::WouldRestore || Result == TUndoResult::AlreadyBack ||
         Result == TUndoResult::NeverReplaced;
}

struct TUndoStep {
  TUndoEntry Entry;
  TUndoResult Result = TUndoResult::Failed;
  QString Detail;
  bool NewFileGone = false;  // the new file was deleted since the run: nothing of it is lost
  // Two runs replaced the same file (or the MP3 made from a WAV): what this step put back was the
  // earlier run's new file, which the earlier run's original then replaced in the same undo.
  bool Superseded = false;
};

struct TUndoOptions {
  bool DryRun = false;
  // Hears the steps of each original as soon as it is done (one step, or one for each run that
  // replaced it, the last run's first).
  std::function<void(const QList<TUndoStep>& Steps)> OnOriginal;
  // Asked before each original: true stops the undo there, and the rest stays on record.
  std::function<bool()> StopRequested;
};

struct TUndoOutcome {
  QList<TUndoStep> Steps;    // in the order they were taken
  qsizetype NotLookedAt = 0;  // originals left on record by a stop, untouched
  QString Error;
};

// Puts back the originals of the last converting run recorded for RunFolder, the last replaced
// first. Each original comes back by a single rename of its backup or trash entry: over the new
// file when it has the original's name, and beside a new NAME.mp3 (which is then removed) only
// where the name is free; from a trash on another file system, by a flushed copy renamed into
// place. A new file that is gone is no loss: its original comes back where the name is free. A
// new file or a kept copy that is not as the run left it is left alone. Afterwards the record
// holds only the entries that may still be restored later. A dry run changes nothing, and promises
// only what the system would allow: a folder that may not be changed, or too little room for a
// copy across file systems, fails it as it would fail the real undo.
//
// A record holding several entries for one name (runs that overlapped wrote into one record) is
// taken back the last run's entry first, down to the oldest copy, which is the original: each
// earlier run's new file has to be what the later run kept of it, or it counts as changed since
// that run. An original found back under its name already, as an undo that was stopped or killed
// left it, counts as back (AlreadyBack) and leaves the record; what that undo had still to do for
// it (remove the MP3 beside a WAV, a trash entry copied back across file systems) is done.
// False with Outcome.Error set when there is no record to undo (no steps then), or when the
// record could not be shortened afterwards.
bool UndoLastRun(const QString& StateFolder, const QString& RunFolder, const TUndoOptions& Options,
                 TUndoOutcome& Outcome);

}  // namespace tagwright
