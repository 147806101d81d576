#pragma once

#include <QString>

namespace tagwright {

enum class TReplaceResult {
  Replaced,      // the encoded file now stands under the source's name
  BackupFailed,  // the source could not be renamed to its ".bak" name; nothing changed
  Failed,        // the encoded file could not take the source's place; the source is back
};

// Puts a re-encoded file into its source's place without ever losing either of them: with
// Backup the source becomes Source + ".bak"; otherwise, with UseTrash, it goes to the trash;
// otherwise it is replaced by one atomic rename. Any step that fails undoes the ones before it.
// The new file gets the source's permission bits.
TReplaceResult ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup,
                                  bool UseTrash);

QString BackupName(const QString& Source);

}  // namespace tagwright
