#include "app/FileWork.h"

#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/ConversionRun.h"
#include "app/DeepCheck.h"
#include "app/ProcessRunner.h"
#include "app/UndoRecord.h"
#include "support/ExceptionUtil.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

QString BareName(const QString& Path) { return QFileInfo(Path).fileName(); }

// The reason under a file's report line: indented, its stable name first.
QString ReasonLine(const TReason& Reason, const TLangText& LangText) {
  return QStringLiteral("    ") + ReasonName(Reason.Code) + QStringLiteral(": ") + ReasonSentence(Reason, LangText);
}

// What would stop a re-encode of P that the dry run can see beforehand: the new file's name is
// another file's, or the folder takes no new file (for the encoder's output).
std::optional<TReason> ForeseenReencodeFailure(const QString& P, const QString& NewName) {
  if (NewName != P && TFileUtil::NameTaken(NewName)) return TReason{TReasonCode::NameTaken, NameTakenText(P, NewName)};
  const QString folder = QFileInfo(P).absolutePath();
  if (::access(EncodeFileName(folder).constData(), W_OK | X_OK) != 0) {
    const int why = errno;
    return TReason{TReasonCode::TempFileFailed,
                   UserText(QStringLiteral("Не удалось создать файл в \"%1\": %2"),
                            QStringLiteral("Cannot create a file in \"%1\": %2"))
                       .arg(folder, SystemReason(why)),
                   why};
  }
  return std::nullopt;
}

}  // namespace

TFileWork::TFileWork(TRunServices Services, IWorkHost& Host, TLangText LangText)
    : FServices(Services), FHost(Host), LangText(LangText) {}

TFileOutcome TFileWork::Process(const QString& P, const TRunSettings& Settings, bool CheckOnly) {
  TShowCapture capture;
  FCapture = &capture;
  FSettings = Settings;
  FOutcome = {};
  FServices.Info.LoadInfo(Info, P);
  // A check never writes tags back, so it does not read them.
  if (CheckOnly)
    FServices.Tags.Clear();
  else
    FServices.Tags.LoadFromFile(P);
  ProcessFile(P, CheckOnly);
  TakeShownErrors();
  FCapture = nullptr;
  return std::move(FOutcome);
}

void TFileWork::Add(TFileOutcome::TKind Kind, const QString& Text) {
  TakeShownErrors();
  FOutcome.Entries.append({Kind, Text, {}});
}

void TFileWork::TakeShownErrors() {
  if (!FCapture) return;
  for (TShowCapture::TShown& shown : FCapture->Take())
    FOutcome.Entries.append({TFileOutcome::TKind::Error, std::move(shown.Message), std::move(shown.Report)});
}

void TFileWork::ProcessFile(const QString& P, bool CheckOnly) {
  TFileReport& report = FOutcome.Report;
  TReason verdict;
  bool playable = IsPlayable(P, verdict);
  report = TFileReport{P, playable, TFileAction::None, TFileResult::Playable, verdict, {}, {},
                       playable || IsFrameWalkFinding(verdict.Code)};
  if (CheckOnly) {
    if (!playable) ReportNotFixed(P, verdict);
    return;
  }
  // A file that is empty, gone or not to be read holds nothing a repair could work with: its
  // verdict says more than the encoder's refusal would.
  const bool nothingToRepair = verdict.Code == TReasonCode::EmptyFile || verdict.Code == TReasonCode::NotFound ||
                               verdict.Code == TReasonCode::NotAFile || verdict.Code == TReasonCode::Unreadable;
  const TFileAction action = nothingToRepair ? TFileAction::None : PlannedAction(playable, FSettings.WorkMode);
  // A repair puts a new file in P's place, which through a symbolic link replaces the link itself
  // (or, for a tag edit in place, changes a file that may lie outside the folder). The file it
  // points to is for the user to repair where it is.
  if (action != TFileAction::None && TFileUtil::IsSymLink(P)) {
    ReportNotFixed(P, TReason{TReasonCode::SymbolicLink,
                              LangText(QStringLiteral("указывает на "), QStringLiteral("it points to ")) +
                                  TFileUtil::SymLinkTarget(P)},
                   playable);
    if (FSettings.DryRun) report.Result = TFileResult::Planned;
    return;
  }
  if (FSettings.DryRun) {
    PlanFile(P, action);
    return;
  }
  // Every file that is still unplayable when the run leaves it is counted, whatever the mode, so
  // that the summary and the exit status never claim a repair that did not happen.
  report.Result = TFileResult::Unchanged;
  // A re-encode may follow the rewrite, and its backup must hold the file as it was before the
  // rewrite, not as the rewrite left it: the original is kept first, as a copy of its own.
  TKeptSource kept;
  if (action == TFileAction::RewriteTagsThenReencode) {
    const TKeepOutcome keep = KeepSourceCopy(P, FSettings.Backup, FSettings.UseTrash);
    if (!keep.Kept) return ReportNotFixed(P, TReason{TReasonCode::BackupFailed, keep.Error, keep.Errno}, playable);
    kept = keep.Source;
  }
  bool rewritten = false;
  TReason after = verdict;
  if (action == TFileAction::RewriteTags || action == TFileAction::RewriteTagsThenReencode) {
    report.Action = TFileAction::RewriteTags;
    // A re-encode after the rewrite does not need the rewrite to have worked.
    rewritten = RewriteTags(P, playable, after);
    if (rewritten)
      report.Result = TFileResult::Done;
    else if (action == TFileAction::RewriteTags)
      return ReportNotFixed(P, FServices.Tags.LastWriteFailure(), playable);
  }
  if (action == TFileAction::Reencode || (action == TFileAction::RewriteTagsThenReencode && !playable)) {
    report.Action = action == TFileAction::RewriteTagsThenReencode && !rewritten ? TFileAction::Reencode : action;
    // The rewritten file stands where the original did: undo is told before the encoder runs,
    // which may take a while that a kill can come in.
    const bool onRecord = rewritten && RecordRewrite(P, kept);
    const bool replaced = Reencode(P, playable, kept.Path.isEmpty() ? nullptr : &kept, onRecord);
    // The kept original is the file's only copy as it was once the rewrite changed it.
    if (!replaced && rewritten)
      KeepOriginal(kept);
    else if (!replaced)
      DropKeptSource(kept);
    return;
  }
  // The rewrite alone made it play (or nothing was done): its original was kept for nothing.
  DropKeptSource(kept);
  if (!playable) {
    // A frame walk's finding is not something a rewrite could mend, and says more than that.
    ReportNotFixed(P, report.Action == TFileAction::None || IsFrameWalkFinding(after.Code)
                          ? after
                          : TReason{TReasonCode::StillUnplayable});
  } else if (!report.Playable) {
    report.Result = TFileResult::Fixed;
  }
}

bool TFileWork::HasTagsToRewrite() const { return FServices.Tags.IsLoaded() && FServices.Tags.HoldsTags(); }

TFileAction TFileWork::PlannedAction(bool Playable, int WorkMode) const {
  // A tag rewrite needs a snapshot with a tag to write back; a file without one is left as it is.
  const TFileAction rewrite = HasTagsToRewrite() ? TFileAction::RewriteTags : TFileAction::None;
  switch (WorkMode) {
    case wmRewriteIncompatible:
      return Playable ? TFileAction::None : rewrite;
    case wmRewriteAll:
      return rewrite;
    case wmRewriteThenReencode:
      if (Playable) return TFileAction::None;
      return HasTagsToRewrite() ? TFileAction::RewriteTagsThenReencode : TFileAction::Reencode;
    case wmReencodeNonLame:
      return Info.isLoaded && Info.MP3.Encoder.toLower().contains(QLatin1String("lame")) ? TFileAction::None
                                                                                         : TFileAction::Reencode;
    case wmReencodeVBR:
      return Info.isLoaded && Info.MP3.VBR ? TFileAction::Reencode : TFileAction::None;
    case wmReencodeAll:
      return TFileAction::Reencode;
    default:
      return TFileAction::None;
  }
}

void TFileWork::PlanFile(const QString& P, TFileAction Action) {
  TFileReport& report = FOutcome.Report;
  report.Action = Action;
  report.Result = TFileResult::Planned;
  if (Action == TFileAction::Reencode || Action == TFileAction::RewriteTagsThenReencode) {
    const QString newName = EncodedNameFor(P);
    if (const std::optional<TReason> failure = ForeseenReencodeFailure(P, newName)) {
      ReportNotFixed(P, *failure, report.Playable);
      report.Result = TFileResult::Planned;
      return;
    }
    if (newName != P) report.Output = newName;
  }
  QString plan;
  switch (Action) {
    case TFileAction::None:
      // The converting run would report it as it is.
      if (!report.Playable) ReportNotFixed(P, report.Reason);
      report.Result = TFileResult::Planned;
      return;
    case TFileAction::RewriteTags:
      plan = LangText(QStringLiteral("Будут перезаписаны теги: "), QStringLiteral("Would rewrite the tags: ")) + P;
      break;
    case TFileAction::Reencode:
      plan = LangText(QStringLiteral("Будет перекодирован: "), QStringLiteral("Would re-encode: ")) + P;
      break;
    case TFileAction::RewriteTagsThenReencode:
      plan = LangText(QStringLiteral("Будут перезаписаны теги, а если не поможет, файл будет перекодирован: "),
                      QStringLiteral("Would rewrite the tags, and re-encode if it still does not play: ")) +
             P;
      break;
  }
  if (!report.Playable) {
    FOutcome.CountsNotFixed = true;  // a dry run counts every file that does not play now
    plan += u'\n' + ReasonLine(report.Reason, LangText);
  }
  Add(TFileOutcome::TKind::ReportLog, plan);
}

bool TFileWork::RewriteTags(const QString& F, bool& Playable, TReason& Reason) {
  if (!RewriteTags(F)) return false;
  // The rewrite was meant to make a file that did not play play: ask again rather than assume.
  // A file that played keeps its audio and gains a well-formed tag.
  if (!Playable) Playable = IsPlayable(F, Reason);
  return true;
}

bool TFileWork::IsPlayable(const QString& F, TReason& Reason) {
  bool playable = FServices.Probe.IsPlayable(F);
  Reason = FServices.Probe.LastReason();
  if (Reason.Code == TReasonCode::None) Reason.Code = playable ? TReasonCode::Plays : TReasonCode::DecoderError;
  if (!playable || !FSettings.Deep) return playable;
  // A file the player opens may still be cut short or damaged further on; the walk tells. The
  // stream-info reader gives up on a stream cut within its first frames, which the MPEG decoder
  // still plays: such a file is walked too.
  if (Info.InfoType != infoMP3 && !FServices.Probe.LastReadAsMPEG()) return playable;
  const QList<TStreamFinding> findings = DeepCheckFile(F, LangText);
  if (findings.isEmpty()) return true;
  // The first (most serious) finding is the verdict; the others follow it in its detail.
  QString detail = findings.first().Text;
  for (qsizetype i = 1; i < findings.size(); ++i)
    detail += QStringLiteral("; ") + ReasonSentence(TReason{ReasonCodeOf(findings[i].Code), findings[i].Text}, LangText);
  Reason = TReason{ReasonCodeOf(findings.first().Code), detail};
  return false;
}

bool TFileWork::RewriteTags(const QString& F) {
  if (!FServices.Tags.IsLoaded()) return true;
  FServices.Tags.WriteInto(F);
  return FServices.Tags.LastWriteFailure().Code == TReasonCode::None;
}

void TFileWork::ReportNotFixed(const QString& F, const TReason& Reason, bool Plays) {
  FOutcome.CountsNotFixed = true;
  FOutcome.Report.Reason = Reason;
  FOutcome.Report.Result = Plays ? TFileResult::Failed : TFileResult::Unplayable;
  // One entry of two lines: a log that shows the newest entry first keeps the reason under its file.
  Add(TFileOutcome::TKind::NotFixed, QStringLiteral(": \"") + F + QStringLiteral(" \"") +
                                         LangText(QStringLiteral(" [Не исправлен!]"), QStringLiteral(" [Can't fix!]")) +
                                         u'\n' + ReasonLine(Reason, LangText));
}

namespace {

// What the undo record is told of a replacement: the new file's name and what keeps the original.
TReplaceOutcome ReplacementOf(const QString& NewName, const TKeptSource& Kept) {
  TReplaceOutcome replaced;
  replaced.Result = TReplaceResult::Replaced;
  replaced.NewName = NewName;
  replaced.KeptAs = Kept.Path;
  replaced.KeptInTrash = Kept.InTrash;
  return replaced;
}

}  // namespace

bool TFileWork::RecordRewrite(const QString& P, const TKeptSource& Kept) {
  if (Kept.Path.isEmpty()) return false;
  QString error;
  if (FHost.RecordReplacement(P, ReplacementOf(P, Kept), P, error)) return true;
  ExceptionUtil().Show(EError(error));
  return false;
}

bool TFileWork::Reencode(const QString& P, bool Plays, const TKeptSource* KeptAlready, bool OnRecord) {
  TFileReport& report = FOutcome.Report;
  FHost.SetStatusText(LangText(QStringLiteral("Перекодировка: "), QStringLiteral("Converting: ")) + BareName(P));
  const auto fail = [&](TReasonCode Code, const QString& Detail, int Errno = 0) {
    ReportNotFixed(P, TReason{Code, Detail, Errno}, Plays);
    return false;
  };
  const auto stopped = [&] {
    report.Result = TFileResult::Stopped;
    report.Reason = {TReasonCode::Stopped};
    // The summary counts only the files done; the one at hand is named.
    Add(TFileOutcome::TKind::ReportLog,
        LangText(QStringLiteral("Остановлено до конца перекодировки, новый файл удалён: "),
                 QStringLiteral("Stopped before its re-encode was done, the new file dropped: ")) +
            P);
    return false;
  };
  // The file as the encoder is about to read it: one that another program changes meanwhile (a
  // tag editor saving, a sync tool bringing a new version) is not to be replaced by the
  // re-encode of what it was.
  const TFileStamp source = TFileStamp::Of(P);
  // Whatever way this ends, the temporary file goes with `temp` unless it took the source's place.
  TTemporaryFile temp = FHost.CreateTemporaryFile(P);
  if (!temp.IsCreated()) return fail(TReasonCode::TempFileFailed, temp.ErrorText(), temp.Error());
  const QString T = temp.Path();
  const TProcessResult encoded = FServices.Encoder.Encode(FSettings.EncoderPath, P, T, FSettings.BitrateText,
                                                          [this] { return FHost.StopRequested(); });
  if (encoded.Stopped == TStopReason::Requested) return stopped();
  // A source that went away is why the encoder could read nothing, not a fault of the encoder.
  if (!TFileUtil::FileExists(P)) return fail(TReasonCode::SourceVanished, {});
  // An encoder that hung, failed or wrote nothing has failed this file; saying nothing would let
  // the summary claim success. One that reports an error is not trusted with the file it wrote.
  if (encoded.Stopped != TStopReason::None) return fail(TReasonCode::EncoderHung, encoded.ErrorText);
  if (!encoded.Started) return fail(TReasonCode::EncoderNotStarted, encoded.ErrorText);
  if (!encoded.ErrorText.isEmpty()) return fail(TReasonCode::EncoderFailed, encoded.ErrorText);
  if (TFileUtil::GetSize(T) <= 0) return fail(TReasonCode::EncoderOutputEmpty, {});

  if (!RewriteTags(T)) {
    const TReason failure = FServices.Tags.LastWriteFailure();
    return fail(failure.Code, failure.Detail, failure.Errno);
  }
  if (!FServices.Probe.IsPlayable(T)) {
    TReason why = FServices.Probe.LastReason();
    return fail(TReasonCode::EncodedUnplayable, why.Code == TReasonCode::None ? QString() : ReasonSentence(why, LangText));
  }
  if (!FServices.Probe.LengthsAgree(P, T)) return fail(TReasonCode::EncoderOutputShort, {});
  // A stop asked for while the new file was checked is heard here, before anything is replaced.
  FHost.PollEvents();
  if (FHost.StopRequested()) return stopped();
  if (const TFileStamp now = TFileStamp::Of(P); now != source)
    return fail(now.Exists() ? TReasonCode::SourceChanged : TReasonCode::SourceVanished, {});

  // The replacement is on record for undo before it happens, so that a kill at any moment leaves
  // none that undo does not know of; one that cannot be recorded does not happen.
  const auto beforeRename = [&](const TKeptSource& Kept) {
    const QString newName = EncodedNameFor(P);
    if (newName != P) temp.WillReplace(P);
    if (OnRecord) return QString();
    QString error;
    return FHost.RecordReplacement(P, ReplacementOf(newName, Kept), T, error) ? QString() : error;
  };
  const TReplaceOutcome replaced =
      ReplaceWithEncoded(P, T, FSettings.Backup, FSettings.UseTrash, beforeRename, KeptAlready);
  switch (replaced.Result) {
    case TReplaceResult::Replaced:
      report.Result = report.Playable ? TFileResult::Done : TFileResult::Fixed;
      report.Backup = replaced.KeptAs;
      if (replaced.NewName != P) report.Output = replaced.NewName;
      Add(TFileOutcome::TKind::ReportLog, LangText(QStringLiteral("Готов: "), QStringLiteral("Done: ")) + replaced.NewName);
      if (QString error; !FHost.RecordPlaced(replaced.NewName, replaced.KeptAs, error))
        ExceptionUtil().Show(EError(error));
      return true;
    case TReplaceResult::BackupFailed:
      return fail(TReasonCode::BackupFailed, replaced.Error, replaced.Errno);
    case TReplaceResult::NameTaken:
      return fail(TReasonCode::NameTaken, replaced.Error);
    case TReplaceResult::Failed:
      return fail(TFileUtil::NameTaken(P) ? TReasonCode::ReplaceFailed : TReasonCode::SourceVanished, replaced.Error,
                  replaced.Errno);
  }
  return false;
}

void TFileWork::KeepOriginal(const TKeptSource& Kept) {
  if (Kept.Path.isEmpty()) return;
  FOutcome.Report.Backup = Kept.Path;
  const QString line = LangText(QStringLiteral("    Исходный файл, каким он был до перезаписи тегов, сохранён: "),
                                QStringLiteral("    The file as it was before its tags were rewritten is kept: ")) +
                       Kept.Path;
  // Part of the file's report, which comes just before: a log that shows the newest entry first
  // would put a line of its own above the report, among the lines of the file before.
  TakeShownErrors();
  if (!FOutcome.Entries.isEmpty() && FOutcome.Entries.back().Kind == TFileOutcome::TKind::NotFixed)
    FOutcome.Entries.back().Text += u'\n' + line;
  else
    Add(TFileOutcome::TKind::ReportLog, line);
}

}  // namespace tagwright
