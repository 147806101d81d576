#include "app/FileReplacer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

std::optional<std::function<void()>> FailNextRename;

// The encoder writes MP3 data, which only an MP3 name may hold.
QString NewNameFor(const QString& Source) {
  const QString suffix = QFileInfo(Source).suffix();
  if (suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0) return Source;
  if (suffix.isEmpty()) return Source + QStringLiteral(".mp3");
  return Source.left(Source.size() - suffix.size()) + QStringLiteral("mp3");
}

// The first free of NAME.bak, NAME.1.bak, NAME.2.bak...: an older backup is never replaced.
QString KeepBackup(const QString& Source) {
  for (int n = 0;; ++n) {
    QString name = n == 0 ? Source + QStringLiteral(".bak")
                          : Source + QLatin1Char('.') + QString::number(n) + QStringLiteral(".bak");
    if (TFileUtil::LinkOrCopy(Source, name)) return name;
    if (errno != EEXIST) return {};
  }
}

bool PutInPlace(const QString& Encoded, const QString& NewName, bool BesideSource) {
  if (FailNextRename) {
    const std::function<void()> atThatMoment = *std::exchange(FailNextRename, std::nullopt);
    if (atThatMoment) atThatMoment();
    errno = EIO;
    return false;
  }
  if (BesideSource) return TFileUtil::RenameNoReplace(Encoded, NewName);
  // rename(2) replaces the source atomically, which QFile::rename refuses to do.
  return std::rename(EncodeFileName(Encoded).constData(), EncodeFileName(NewName).constData()) == 0;
}

}  // namespace

void FailNextRenameForTesting(std::function<void()> AtThatMoment) { FailNextRename = std::move(AtThatMoment); }

TReplaceOutcome ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup, bool UseTrash,
                                   const std::function<void()>& BeforeRenameBeside) {
  const QString newName = NewNameFor(Source);
  const bool besideSource = newName != Source;
  const auto outcome = [&newName](TReplaceResult Result, const QString& Error) {
    return TReplaceOutcome{Result, newName, Error, 0, {}, false};
  };
  // A step the system refused: errno is taken before anything else can change it.
  const auto refused = [&newName](TReplaceResult Result, const QString& What) {
    const int why = errno;
    return TReplaceOutcome{Result, newName, What.arg(SystemReason(why)), why, {}, false};
  };
  const auto nameTaken = [&] {
    return outcome(TReplaceResult::NameTaken,
                   QStringLiteral("Cannot put the new file beside \"%1\": \"%2\" exists already.").arg(Source, newName));
  };

  if (besideSource && TFileUtil::NameTaken(newName)) return nameTaken();
  if (!TFileUtil::PrepareReplacement(Encoded, Source))
    return refused(TReplaceResult::Failed, QStringLiteral("Cannot prepare the new file \"%1\". %2").arg(Encoded));

  QString backup, inTrash;
  if (Backup) {
    backup = KeepBackup(Source);
    if (backup.isEmpty())
      return refused(TReplaceResult::BackupFailed, QStringLiteral("Cannot make a backup of \"%1\". %2").arg(Source));
  } else if (UseTrash && !TFileUtil::CopyToTrash(Source, &inTrash)) {
    return refused(TReplaceResult::BackupFailed, QStringLiteral("Cannot put \"%1\" in the trash. %2").arg(Source));
  }

  if (besideSource && BeforeRenameBeside) BeforeRenameBeside();
  if (!PutInPlace(Encoded, newName, besideSource)) {
    const int why = errno;
    // The source never left its name: what was made for it is a second name or a copy.
    if (!backup.isEmpty()) TFileUtil::DeleteFile(backup, false);
    if (!inTrash.isEmpty()) TFileUtil::RemoveFromTrash(inTrash);
    if (besideSource && why == EEXIST) return nameTaken();
    errno = why;
    return refused(TReplaceResult::Failed,
                   QStringLiteral("Cannot put the new file \"%1\" in place as \"%2\". %3").arg(Encoded, newName));
  }
  // The MP3 made from a WAV stands beside it now; the WAV is in the backup or the trash, or was
  // meant to go. Should it resist, it stays as a second copy of what the backup holds.
  if (besideSource) TFileUtil::DeleteFile(Source, false);
  TReplaceOutcome replaced = outcome(TReplaceResult::Replaced, {});
  replaced.KeptAs = backup.isEmpty() ? inTrash : backup;
  replaced.KeptInTrash = !inTrash.isEmpty();
  return replaced;
}

}  // namespace tagwright
