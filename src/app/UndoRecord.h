#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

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
};

// The record of the last converting run in a folder that replaced files, kept in the user's state
// folder beside the run journals, one per folder. It is started anew by the first replacement of
// a run (so a run that replaced nothing leaves the one before it), and each entry is on disk
// before the run goes on. Names are kept as the bytes the system uses, escaped as in the journal.
// The folder is known by its real path (symlinks resolved), so that any name of it finds its
// record; the entries keep the names the run used.
class TUndoRecord {
public:
  TUndoRecord(QString StateFolder, QString RunFolder);
  TUndoRecord(const TUndoRecord&) = delete;
  TUndoRecord& operator=(const TUndoRecord&) = delete;
  ~TUndoRecord();

  QString FileName() const;

  // Adds what the replacement of Source did; false with Error set when it could not be recorded.
  bool Add(const QString& Source, const TReplaceOutcome& Replaced, QString& Error);

  // The entries on record for the folder, in the order the run made them; false with Error set
  // when there is no record or it cannot be read.
  bool Load(QList<TUndoEntry>& Entries, QString& Error) const;
  // Replaces the record by one holding Entries (none: the record goes).
  bool Save(const QList<TUndoEntry>& Entries, QString& Error) const;

private:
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
};

struct TUndoStep {
  TUndoEntry Entry;
  TUndoResult Result = TUndoResult::Failed;
  QString Detail;
  bool NewFileGone = false;  // the new file was deleted since the run: nothing of it is lost
};

// Puts back the originals of the last converting run recorded for RunFolder, the last replaced
// first. Each original comes back by a single rename of its backup or trash entry: over the new
// file when it has the original's name, and beside a new NAME.mp3 (which is then removed) only
// where the name is free; from a trash on another file system, by a flushed copy renamed into
// place. A new file that is gone is no loss: its original comes back where the name is free. A
// new file or a kept copy that is not as the run left it is left alone. Afterwards the record
// holds only the entries that may still be restored later. A dry run changes nothing, and promises
// only what the system would allow: a folder that may not be changed, or too little room for a
// copy across file systems, fails it as it would fail the real undo. False with Error set when
// there is no record to undo.
bool UndoLastRun(const QString& StateFolder, const QString& RunFolder, bool DryRun, QList<TUndoStep>& Steps,
                 QString& Error);

}  // namespace tagwright
