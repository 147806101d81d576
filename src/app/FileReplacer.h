#pragma once

#include <QString>

#include <functional>

namespace tagwright {

enum class TReplaceResult {
  Replaced,      // the new file stands under NewName; the source is kept as asked
  BackupFailed,  // no backup or trash entry of the source could be made; nothing changed
  NameTaken,     // the name the new file needs belongs to another file; nothing changed
  Failed,        // the new file could not be put in place; the source is as it was
};

struct TReplaceOutcome {
  TReplaceResult Result = TReplaceResult::Failed;
  QString NewName;  // the full name the new file has, or was to have
  QString Error;    // what went wrong, for a person; empty when replaced
  int Errno = 0;    // when the system refused a step: its errno
  QString KeptAs;   // where the source was kept when replaced: its backup or trash entry, or empty
  bool KeptInTrash = false;
};

// The name the encoder's output takes: the source's own for an MP3, NAME.mp3 beside any other
// (the encoder writes MP3 data, which only an MP3 name may hold).
QString EncodedNameFor(const QString& Source);
// Why a new file cannot be put beside Source under NewName, for a person.
QString NameTakenText(const QString& Source, const QString& NewName);

// Where a source was kept before anything changed it: its backup or its trash entry.
struct TKeptSource {
  QString Path;  // empty when nothing was kept
  bool InTrash = false;
};

struct TKeepOutcome {
  bool Kept = false;  // true also when neither a backup nor the trash was asked for
  TKeptSource Source;
  QString Error;  // for a person, when it could not be kept
  int Errno = 0;
};

// Keeps Source as ReplaceWithEncoded does (a backup, else with UseTrash a trash entry), for a
// caller that is about to change Source in place before a replacement may follow: the backup or
// trash entry is a copy of its own, never a second name that the change would reach.
TKeepOutcome KeepSourceCopy(const QString& Source, bool Backup, bool UseTrash);
// Drops what KeepSourceCopy kept, once it is not needed after all.
void DropKeptSource(const TKeptSource& Kept);

// Puts the encoder's output Encoded in its source's place without the source ever leaving its
// name before that moment:
//   - the source is kept first, with Backup as a hard link or copy named after it (the first free
//     of NAME.bak, NAME.1.bak, NAME.2.bak...), otherwise with UseTrash as a trash entry;
//   - then one rename puts the new file in place, with the source's permission bits and (where
//     allowed) its owner.
// The new file holds MP3 data, so a source of another kind (a WAV) is not replaced but gets an
// MP3 beside it, NAME.mp3, and is then removed (it is in the backup or the trash, if asked for);
// when that name is taken, nothing is done. BeforeRename runs, given what keeps the source, just
// before the rename, while nothing is changed yet, so that the caller can record the replacement
// (for undo, and that a WAV is to go: TTemporaryFile::WillReplace); a text it answers says why it
// could not, and the replacement is given up (BackupFailed). No existing file is ever replaced but
// the source. A failure removes the backup or trash entry made for it; Encoded is left for the
// caller. With KeptAlready (from KeepSourceCopy) no other is made, and that one stays with the
// caller whatever happens.
using TBeforeRename = std::function<QString(const TKeptSource& Kept)>;
TReplaceOutcome ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup, bool UseTrash,
                                   const TBeforeRename& BeforeRename = {}, const TKeptSource* KeptAlready = nullptr);

// Test seam: the next replacement stops where its source is kept but not yet replaced, runs
// AtThatMoment there (to look at the files, or to be killed), and then fails its rename as a real
// one can.
void FailNextRenameForTesting(std::function<void()> AtThatMoment = {});

}  // namespace tagwright
