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
#include "support/Language.h"

namespace tagwright {

namespace {

std::optional<std::function<void()>> FailNextRename;

}  // namespace

QString NameTakenText(const QString& Source, const QString& NewName) {
  return UserText(QStringLiteral("Не удалось поставить новый файл рядом с \"%1\": \"%2\" уже есть."),
                  QStringLiteral("Cannot put the new file beside \"%1\": \"%2\" exists already."))
      .arg(Source, NewName);
}

QString EncodedNameFor(const QString& Source) {
  const QString suffix = QFileInfo(Source).suffix();
  if (suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0) return Source;
  if (suffix.isEmpty()) return Source + QStringLiteral(".mp3");
  return Source.left(Source.size() - suffix.size()) + QStringLiteral("mp3");
}

namespace {

// The first free of NAME.bak, NAME.1.bak, NAME.2.bak...: an older backup is never replaced.
QString KeepBackup(const QString& Source, TFileUtil::TSecondName How = TFileUtil::TSecondName::LinkOrCopy) {
  for (int n = 0;; ++n) {
    QString name = NameBeside(Source, n, ".bak");
    if (TFileUtil::LinkOrCopy(Source, name, How)) return name;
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

namespace {

TKeepOutcome KeepSource(const QString& Source, bool Backup, bool UseTrash, TFileUtil::TSecondName How) {
  TKeepOutcome outcome;
  // Russian and English name Source as %1 and the system's reason as %2.
  const auto refused = [&](const QString& Russian, const QString& English) {
    outcome.Errno = errno;
    outcome.Error = UserText(Russian, English).arg(Source, SystemReason(outcome.Errno));
    return outcome;
  };
  if (Backup) {
    outcome.Source.Path = KeepBackup(Source, How);
    if (outcome.Source.Path.isEmpty())
      return refused(QStringLiteral("Не удалось сделать резервную копию \"%1\". %2"),
                     QStringLiteral("Cannot make a backup of \"%1\". %2"));
  } else if (UseTrash) {
    if (!TFileUtil::CopyToTrash(Source, &outcome.Source.Path, How))
      return refused(QStringLiteral("Не удалось поместить \"%1\" в корзину. %2"),
                     QStringLiteral("Cannot put \"%1\" in the trash. %2"));
    outcome.Source.InTrash = true;
  }
  outcome.Kept = true;
  return outcome;
}

}  // namespace

TKeepOutcome KeepSourceCopy(const QString& Source, bool Backup, bool UseTrash) {
  return KeepSource(Source, Backup, UseTrash, TFileUtil::TSecondName::Copy);
}

void DropKeptSource(const TKeptSource& Kept) {
  if (Kept.Path.isEmpty()) return;
  if (Kept.InTrash)
    TFileUtil::RemoveFromTrash(Kept.Path);
  else
    TFileUtil::DeleteFile(Kept.Path, false);
}

TReplaceOutcome ReplaceWithEncoded(const QString& Source, const QString& Encoded, bool Backup, bool UseTrash,
                                   const TBeforeRename& BeforeRename, const TKeptSource* KeptAlready) {
  const QString newName = EncodedNameFor(Source);
  const bool besideSource = newName != Source;
  const auto outcome = [&newName](TReplaceResult Result, const QString& Error) {
    return TReplaceOutcome{Result, newName, Error, 0, {}, false};
  };
  // A step the system refused: errno is taken before anything else can change it, and its text
  // follows the Message.
  const auto refused = [&newName](TReplaceResult Result, const QString& Message) {
    const int why = errno;
    return TReplaceOutcome{Result, newName, Message + SystemReason(why), why, {}, false};
  };
  const auto nameTaken = [&] { return outcome(TReplaceResult::NameTaken, NameTakenText(Source, newName)); };

  if (besideSource && TFileUtil::NameTaken(newName)) return nameTaken();
  if (!TFileUtil::PrepareReplacement(Encoded, Source))
    return refused(TReplaceResult::Failed, UserText(QStringLiteral("Не удалось подготовить новый файл \"%1\". "),
                                                    QStringLiteral("Cannot prepare the new file \"%1\". "))
                                               .arg(Encoded));

  TKeptSource kept;
  if (KeptAlready) {
    kept = *KeptAlready;
  } else {
    const TKeepOutcome made = KeepSource(Source, Backup, UseTrash, TFileUtil::TSecondName::LinkOrCopy);
    if (!made.Kept) return TReplaceOutcome{TReplaceResult::BackupFailed, newName, made.Error, made.Errno, {}, false};
    kept = made.Source;
  }

  if (const QString refused = BeforeRename ? BeforeRename(kept) : QString(); !refused.isEmpty()) {
    if (!KeptAlready) DropKeptSource(kept);
    return TReplaceOutcome{TReplaceResult::BackupFailed, newName, refused, 0, {}, false};
  }
  if (!PutInPlace(Encoded, newName, besideSource)) {
    const int why = errno;
    // The source never left its name: what was made for it is a second name or a copy.
    if (!KeptAlready) DropKeptSource(kept);
    if (besideSource && why == EEXIST) return nameTaken();
    errno = why;
    return refused(TReplaceResult::Failed,
                   UserText(QStringLiteral("Не удалось поставить новый файл \"%1\" на место под именем \"%2\". "),
                            QStringLiteral("Cannot put the new file \"%1\" in place as \"%2\". "))
                       .arg(Encoded, newName));
  }
  // The MP3 made from a WAV stands beside it now; the WAV is in the backup or the trash, or was
  // meant to go. Should it resist, it stays as a second copy of what the backup holds.
  if (besideSource) TFileUtil::DeleteFile(Source, false);
  TReplaceOutcome replaced = outcome(TReplaceResult::Replaced, {});
  replaced.KeptAs = kept.Path;
  replaced.KeptInTrash = kept.InTrash;
  return replaced;
}

}  // namespace tagwright
