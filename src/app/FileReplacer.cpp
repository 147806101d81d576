#include "app/FileReplacer.h"

#include <sys/stat.h>

#include <cstdio>

#include <QFile>

#include "support/FileUtil.h"

namespace tagwright {

namespace {

// rename(2) replaces an existing target atomically, which QFile::rename refuses to do.
bool RenameOver(const QString& From, const QString& To) {
  return std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
}

void CopyPermissionBits(const QString& From, const QString& To) {
  struct stat st {};
  if (::stat(QFile::encodeName(From).constData(), &st) == 0)
    ::chmod(QFile::encodeName(To).constData(), st.st_mode & 07777);
}

}  // namespace

QString BackupName(const QString& Source) { return Source + QStringLiteral(".bak"); }

TReplaceResult ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup,
                                  bool UseTrash) {
  CopyPermissionBits(Source, Encoded);

  if (Backup) {
    const QString backup = BackupName(Source);
    // An older backup of the same name is replaced by this rename, and kept if it fails.
    if (!RenameOver(Source, backup)) return TReplaceResult::BackupFailed;
    if (RenameOver(Encoded, Source)) return TReplaceResult::Replaced;
    RenameOver(backup, Source);
    return TReplaceResult::Failed;
  }

  if (UseTrash) {
    QString inTrash;
    if (!TFileUtil::MoveToTrash(Source, &inTrash)) return TReplaceResult::Failed;
    if (RenameOver(Encoded, Source)) return TReplaceResult::Replaced;
    TFileUtil::RestoreFromTrash(inTrash, Source);
    return TReplaceResult::Failed;
  }

  return RenameOver(Encoded, Source) ? TReplaceResult::Replaced : TReplaceResult::Failed;
}

}  // namespace tagwright
