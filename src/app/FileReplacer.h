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

// Puts the encoder's output Encoded in its source's place without the source ever leaving its
// name before that moment:
//   - the source is kept first, with Backup as a hard link or copy named after it (the first free
//     of NAME.bak, NAME.1.bak, NAME.2.bak...), otherwise with UseTrash as a trash entry;
//   - then one rename puts the new file in place, with the source's permission bits and (where
//     allowed) its owner.
// The new file holds MP3 data, so a source of another kind (a WAV) is not replaced but gets an
// MP3 beside it, NAME.mp3, and is then removed (it is in the backup or the trash, if asked for);
// when that name is taken, nothing is done. BeforeRenameBeside runs just before that rename, so
// that the caller can record that the source is to go (TTemporaryFile::WillReplace). No existing
// file is ever replaced but the source. A failure removes the backup or trash entry made for it;
// Encoded is left for the caller.
TReplaceOutcome ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup, bool UseTrash,
                                   const std::function<void()>& BeforeRenameBeside = {});

// Test seam: the next replacement stops where its source is kept but not yet replaced, runs
// AtThatMoment there (to look at the files, or to be killed), and then fails its rename as a real
// one can.
void FailNextRenameForTesting(std::function<void()> AtThatMoment = {});

}  // namespace tagwright
