#include "app/ConversionRun.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/DeepCheck.h"
#include "app/FileReplacer.h"
#include "app/ProcessRunner.h"
#include "support/ExceptionUtil.h"
#include "support/FileFind.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

QString BareName(const QString& Path) { return QFileInfo(Path).fileName(); }

// The reason under a file's report line: indented, its stable name first.
QString ReasonLine(const TReason& Reason, const TLangText& LangText) {
  return QStringLiteral("    ") + ReasonName(Reason.Code) + QStringLiteral(": ") + ReasonSentence(Reason, LangText);
}

// The encoder writes next to the source, under the source's name with ".tmp" appended. A file
// that already has that name (a download in progress, say) is not ours to overwrite, so the
// first free name of the same form with a number before ".tmp" is taken instead. The name is
// taken by creating the file, journaled, so nothing that appears meanwhile can be overwritten.
TTemporaryFile CreateTemporaryFile(TRunJournal& Journal, const QString& Source) {
  for (int n = 0;; ++n) {
    const QString number = n == 0 ? QString() : QLatin1Char('.') + QString::number(n);
    TTemporaryFile file = Journal.Create(Source + number + QStringLiteral(".tmp"));
    if (file.Error() != EEXIST) return file;
  }
}

// Removes what runs killed before their clean-up left behind, and says so.
void RemoveLeftovers(const QString& JournalFolder, IRunFrontEnd& FrontEnd, const TLangText& LangText) {
  const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(JournalFolder);
  for (const QString& file : report.Removed)
    FrontEnd.AddLog(LangText(QStringLiteral("Удалён временный файл прерванного запуска: "),
                             QStringLiteral("Removed a temporary file of an interrupted run: ")) + file);
  for (const QString& file : report.Replaced)
    FrontEnd.AddLog(LangText(QStringLiteral("Удалён оригинал, уже заменённый прерванным запуском: "),
                             QStringLiteral("Removed an original that an interrupted run had already replaced: ")) +
                    file);
  for (const QString& problem : report.Problems) ExceptionUtil().Show(EError(problem));
}

// Restores the window's idle state however the run ends, an escaping error included.
class TRunCleanup {
public:
  explicit TRunCleanup(IRunFrontEnd& FrontEnd) : FFrontEnd(FrontEnd) {}
  TRunCleanup(const TRunCleanup&) = delete;
  TRunCleanup& operator=(const TRunCleanup&) = delete;
  ~TRunCleanup() {
    FFrontEnd.SetStatusText(QString());
    FFrontEnd.SetRunning(false);
    FFrontEnd.SetProgressPosition(0);
  }

private:
  IRunFrontEnd& FFrontEnd;
};

}  // namespace

int JobCount(int Jobs) {
  return Jobs > 0 ? Jobs : std::max(1, int(std::thread::hardware_concurrency()));
}

QString WorkModeCaption(int Mode, const TLangText& LangText) {
  switch (Mode) {
    case wmRewriteIncompatible:
      return LangText(QStringLiteral("Перезаписать MP3 теги несовместимых файлов"),
                      QStringLiteral("Rewrite MP3 tags for incompatible files"));
    case wmRewriteAll:
      return LangText(QStringLiteral("Перезаписать MP3 теги ВСЕХ файлов"),
                      QStringLiteral("Rewrite MP3 tags for ALL files"));
    case wmRewriteThenReencode:
      return LangText(QStringLiteral("Перезаписать MP3 теги и перекодировать несовместимые файлы"),
                      QStringLiteral("Rewrite MP3 tags and re-encode incompatible files"));
    case wmReencodeNonLame:
      return LangText(QStringLiteral("Перекодировать файлы, кодированные не Lame"),
                      QStringLiteral("Re-encode ONLY non-Lame files"));
    case wmReencodeVBR:
      return LangText(QStringLiteral("Перекодировать файлы, кодированные с VBR"),
                      QStringLiteral("Re-encode ONLY VBR files"));
    case wmReencodeAll:
      return LangText(QStringLiteral("Перекодировать ВСЕ файлы (*.mp3, *.wav)"),
                      QStringLiteral("Re-encode ALL (*.mp3, *.wav)"));
    default:
      return {};
  }
}

TConversionRun::TConversionRun(IRunFrontEnd& FrontEnd, TRunServices Services, TLangText LangText)
    : FFrontEnd(FrontEnd), FServices(Services), LangText(LangText) {}

// Only a run that may re-encode needs the encoder; a dry run needs it too, since it shows what
// the converting run would do, and that run would not start without it.
bool TConversionRun::CheckEncoder(bool CheckOnly) {
  const QString encoder = FFrontEnd.Settings().EncoderPath;
  if (!NeedsEncoder(CheckOnly, FFrontEnd.Settings().WorkMode) || !ResolveProgram(encoder).isEmpty())
    return true;
  const QString tried = encoder.contains(QLatin1Char('/'))
                            ? QStringLiteral("\"%1\" (%2)").arg(TFileUtil::AbsolutePath(encoder), WhyNotRunnable(encoder))
                            : LangText(QStringLiteral("\"%1\" рядом с программой и в PATH"),
                                       QStringLiteral("\"%1\" beside this program and on PATH"))
                                  .arg(encoder);
  FFrontEnd.ShowErrorBox(LangText(QStringLiteral("Не найден Lame.exe!"), QStringLiteral("Lame.exe not found!")) +
                         LangText(QStringLiteral(" Искали: "), QStringLiteral(" Looked for: ")) + tried);
  return false;
}

bool TConversionRun::CheckFolder() {
  if (TFileUtil::FolderExists(FFrontEnd.Settings().Folder)) return true;
  FFrontEnd.ShowErrorBox(LangText(QStringLiteral("Каталог файлов не существует"),
                                  QStringLiteral("File folder doesn't exist!")));
  return false;
}

void TConversionRun::CancelClick() {
  FFrontEnd.SetCancelEnabled(false);
  FFrontEnd.SetBreak(true);
  FFrontEnd.AddLog(LangText(QStringLiteral("Отмена операции! Подождите..."),
                            QStringLiteral("Aborting! Wait...")));
}

void TConversionRun::StopNow() {
  if (!FFrontEnd.IsBreak()) CancelClick();
  FStopNow = true;
}

TRunOutcome TConversionRun::ProcessFiles(bool CheckOnly) {
  Info = TInfoData{};
  FServices.Tags.Clear();

  if (!CheckFolder()) return TRunOutcome::NotStarted;

  FFrontEnd.ClearLog();
  if (!CheckEncoder(CheckOnly)) return TRunOutcome::NotStarted;

  FNotFixedCount = 0;
  FFrontEnd.SetRunning(true);
  FFrontEnd.SetBreak(false);

  const TRunSettings start = FFrontEnd.Settings();
  const QString mask = start.WorkMode == wmReencodeAll ? QStringLiteral("*.mp3;*.wav")
                                                       : QStringLiteral("*.mp3");
  TFileFind found;
  TRunCleanup cleanup(FFrontEnd);
  const TRunJournal::TKeepOpen journalOpen(FJournal);
  FStopNow = false;
  FUndo.reset();
  if (!CheckOnly && !start.DryRun) FUndo.emplace(FJournal.Folder(), start.Folder);
  if (!start.DryRun) RemoveLeftovers(FJournal.Folder(), FFrontEnd, LangText);
  found.FindFiles(start.Folder, mask, TFileFind::ToOptions(start.Recurse, true));

  FFrontEnd.AddLog(LangText(QStringLiteral("Всего файлов в каталоге: "),
                            QStringLiteral("Total FoundFiles in folder: ")) +
                   QString::number(found.FoundFiles.size()));
  FFrontEnd.AddLog(QString());
  const int total = int(found.FoundFiles.size());
  FFrontEnd.SetProgressMax(total);
  FFrontEnd.SetProgressPosition(0);

  TRunOutcome outcome = TRunOutcome::Finished;
  int done = 0;
  for (const QString& path : std::as_const(found.FoundFiles)) {
    FFrontEnd.ProcessPendingEvents();
    FFrontEnd.SetStatusText(LangText(QStringLiteral("Идет проверка: "), QStringLiteral("Testing: ")) +
                            BareName(path));
    FServices.Info.LoadInfo(Info, path);
    FServices.Tags.LoadFromFile(path);
    if (FFrontEnd.IsBreak()) {
      FFrontEnd.AddLog(LangText(QStringLiteral("Отмена!"), QStringLiteral("Aborted!")));
      outcome = TRunOutcome::Aborted;
      break;
    }
    ProcessFile(path, CheckOnly);
    FFrontEnd.ReportFile(FReport);
    FFrontEnd.SetProgressPosition(++done);
  }

  if (FNotFixedCount > 0) FFrontEnd.AddLog(QString());
  const QString count = QString::number(FNotFixedCount);
  if (outcome == TRunOutcome::Aborted) {
    // An aborted run says how far it got; it never claims that the folder was converted.
    const QString progress = QString::number(done) + LangText(QStringLiteral(" из "), QStringLiteral(" of ")) +
                             QString::number(total);
    FFrontEnd.AddLog(CheckOnly
                         ? LangText(QStringLiteral("Проверка прервана после файлов: "),
                                    QStringLiteral("Check aborted after files: ")) +
                               progress +
                               LangText(QStringLiteral(". Найдено несовместимых файлов: "),
                                        QStringLiteral(". Found incompatible files: ")) +
                               count
                         : LangText(QStringLiteral("Конвертация прервана после файлов: "),
                                    QStringLiteral("Conversion aborted after files: ")) +
                               progress +
                               LangText(QStringLiteral(". Осталось несовместимых файлов: "),
                                        QStringLiteral(". Incompatible files left: ")) +
                               count);
  } else if (start.DryRun) {
    FFrontEnd.AddLog(LangText(QStringLiteral("Пробный запуск: ничего не изменено. Не воспроизводится файлов: "),
                              QStringLiteral("Dry run: nothing was changed. Files that do not play: ")) +
                     count);
  } else if (CheckOnly) {
    FFrontEnd.AddLog(FNotFixedCount == 0
                         ? LangText(QStringLiteral("Несовместимых файлов нет!"),
                                    QStringLiteral("Found no incompatible files!"))
                         : LangText(QStringLiteral("Найдено несовместимых файлов: "),
                                    QStringLiteral("Found incompatible files: ")) + count);
  } else {
    FFrontEnd.AddLog(FNotFixedCount == 0
                         ? LangText(QStringLiteral("Конвертация завершена. Несовместимых файлов нет!"),
                                    QStringLiteral("Files were converted. Found no incompatible files!"))
                         : LangText(QStringLiteral("Осталось несовместимых файлов: "),
                                    QStringLiteral("Incompatible files left: ")) + count);
  }
  return outcome;
}

void TConversionRun::ProcessFile(const QString& P, bool CheckOnly) {
  TReason verdict;
  bool playable = IsPlayable(P, verdict);
  FReport = TFileReport{P, playable, TFileAction::None, TFileResult::Playable, verdict, {}, {}};
  if (CheckOnly) {
    if (!playable) ReportNotFixed(P, verdict);
    return;
  }
  const TFileAction action = PlannedAction(playable, FFrontEnd.Settings().WorkMode);
  if (FFrontEnd.Settings().DryRun) {
    PlanFile(P, action);
    return;
  }
  // Every file that is still unplayable when the run leaves it is counted, whatever the mode, so
  // that the summary and the exit status never claim a repair that did not happen.
  FReport.Result = TFileResult::Unchanged;
  if (action == TFileAction::RewriteTags || action == TFileAction::RewriteTagsThenReencode) {
    FReport.Action = TFileAction::RewriteTags;
    // A re-encode after the rewrite does not need the rewrite to have worked.
    if (RewriteTags(P, playable))
      FReport.Result = TFileResult::Done;
    else if (action == TFileAction::RewriteTags)
      return ReportNotFixed(P, FServices.Tags.LastWriteFailure(), playable);
  }
  if (action == TFileAction::Reencode || (action == TFileAction::RewriteTagsThenReencode && !playable)) {
    FReport.Action = action;
    Reencode(P, playable);
  } else if (!playable) {
    ReportNotFixed(P, FReport.Action == TFileAction::None ? verdict : TReason{TReasonCode::StillUnplayable});
  } else if (!FReport.Playable) {
    FReport.Result = TFileResult::Fixed;
  }
}

TFileAction TConversionRun::PlannedAction(bool Playable, int WorkMode) const {
  // A tag rewrite needs a snapshot to write back; a file without one is left as it is.
  const TFileAction rewrite = FServices.Tags.IsLoaded() ? TFileAction::RewriteTags : TFileAction::None;
  switch (WorkMode) {
    case wmRewriteIncompatible:
      return Playable ? TFileAction::None : rewrite;
    case wmRewriteAll:
      return rewrite;
    case wmRewriteThenReencode:
      if (Playable) return TFileAction::None;
      return FServices.Tags.IsLoaded() ? TFileAction::RewriteTagsThenReencode : TFileAction::Reencode;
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

void TConversionRun::PlanFile(const QString& P, TFileAction Action) {
  FReport.Action = Action;
  FReport.Result = TFileResult::Planned;
  QString plan;
  switch (Action) {
    case TFileAction::None:
      // The converting run would report it as it is.
      if (!FReport.Playable) ReportNotFixed(P, FReport.Reason);
      FReport.Result = TFileResult::Planned;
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
  if (!FReport.Playable) {
    ++FNotFixedCount;  // a dry run counts every file that does not play now
    plan += u'\n' + ReasonLine(FReport.Reason, LangText);
  }
  FFrontEnd.AddReportLog(plan);
}

bool TConversionRun::RewriteTags(const QString& F, bool& Playable) {
  if (!RewriteTags(F)) return false;
  // The rewrite was meant to make a file that did not play play: ask again rather than assume.
  // A file that played keeps its audio and gains a well-formed tag.
  TReason ignored;
  if (!Playable) Playable = IsPlayable(F, ignored);
  return true;
}

bool TConversionRun::IsPlayable(const QString& F, TReason& Reason) {
  bool playable = FServices.Probe.IsPlayable(F);
  Reason = FServices.Probe.LastReason();
  if (Reason.Code == TReasonCode::None) Reason.Code = playable ? TReasonCode::Plays : TReasonCode::DecoderError;
  if (!playable || !FFrontEnd.Settings().Deep || Info.InfoType != infoMP3) return playable;
  // A file the player opens may still be cut short or damaged further on; the walk tells.
  const QList<TStreamFinding> findings = DeepCheckFile(F, LangText);
  if (findings.isEmpty()) return true;
  // The first (most serious) finding is the verdict; the others follow it in its detail.
  QString detail = findings.first().Text;
  for (qsizetype i = 1; i < findings.size(); ++i)
    detail += QStringLiteral("; ") + ReasonSentence(TReason{ReasonCodeOf(findings[i].Code), findings[i].Text}, LangText);
  Reason = TReason{ReasonCodeOf(findings.first().Code), detail};
  return false;
}

bool TConversionRun::RewriteTags(const QString& F) {
  if (!FServices.Tags.IsLoaded()) return true;
  FServices.Tags.WriteInto(F);
  return FServices.Tags.LastWriteFailure().Code == TReasonCode::None;
}

void TConversionRun::ReportNotFixed(const QString& F, const TReason& Reason, bool Plays) {
  ++FNotFixedCount;
  FReport.Reason = Reason;
  FReport.Result = Plays ? TFileResult::Failed : TFileResult::Unplayable;
  // One entry of two lines: a log that shows the newest entry first keeps the reason under its file.
  FFrontEnd.AddReportLog(QString::number(FNotFixedCount) + QStringLiteral(": \"") + F + QStringLiteral(" \"") +
                         LangText(QStringLiteral(" [Не исправлен!]"), QStringLiteral(" [Can't fix!]")) + u'\n' +
                         ReasonLine(Reason, LangText));
}

void TConversionRun::Reencode(const QString& P, bool Plays) {
  FFrontEnd.SetStatusText(LangText(QStringLiteral("Перекодировка: "), QStringLiteral("Converting: ")) +
                          BareName(P));
  const auto fail = [&](TReasonCode Code, const QString& Detail, int Errno = 0) {
    ReportNotFixed(P, TReason{Code, Detail, Errno}, Plays);
  };
  // Whatever way this ends, the temporary file goes with `temp` unless it took the source's place.
  TTemporaryFile temp = CreateTemporaryFile(FJournal, P);
  if (!temp.IsCreated()) return fail(TReasonCode::TempFileFailed, temp.ErrorText(), temp.Error());
  const QString T = temp.Path();
  TProcessResult encoded;
  {
    const TRunSettings settings = FFrontEnd.Settings();
    encoded = FServices.Encoder.Encode(settings.EncoderPath, P, T, settings.BitrateText, [this] { return FStopNow; });
  }
  if (encoded.Stopped == TStopReason::Requested) {
    FReport.Result = TFileResult::Stopped;
    FReport.Reason = {TReasonCode::Stopped};
    return;
  }
  // An encoder that hung, failed or wrote nothing has failed this file; saying nothing would let
  // the summary claim success. One that reports an error is not trusted with the file it wrote.
  if (encoded.Stopped != TStopReason::None) return fail(TReasonCode::EncoderHung, encoded.ErrorText);
  if (!encoded.Started) return fail(TReasonCode::EncoderNotStarted, encoded.ErrorText);
  if (!encoded.ErrorText.isEmpty()) return fail(TReasonCode::EncoderFailed, encoded.ErrorText);
  if (!TFileUtil::FileExists(P)) return fail(TReasonCode::SourceVanished, {});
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
  FFrontEnd.ProcessPendingEvents();
  if (FStopNow) {
    FReport.Result = TFileResult::Stopped;
    FReport.Reason = {TReasonCode::Stopped};
    return;
  }

  const TRunSettings settings = FFrontEnd.Settings();
  const TReplaceOutcome replaced =
      ReplaceWithEncoded(P, T, settings.Backup, settings.UseTrash, [&temp, &P] { temp.WillReplace(P); });
  switch (replaced.Result) {
    case TReplaceResult::Replaced:
      FReport.Result = FReport.Playable ? TFileResult::Done : TFileResult::Fixed;
      FReport.Backup = replaced.KeptAs;
      if (replaced.NewName != P) FReport.Output = replaced.NewName;
      FFrontEnd.AddReportLog(LangText(QStringLiteral("Готов: "), QStringLiteral("Done: ")) + replaced.NewName);
      if (QString error; FUndo && !FUndo->Add(P, replaced, error)) ExceptionUtil().Show(EError(error));
      return;
    case TReplaceResult::BackupFailed:
      return fail(TReasonCode::BackupFailed, replaced.Error, replaced.Errno);
    case TReplaceResult::NameTaken:
      return fail(TReasonCode::NameTaken, replaced.Error);
    case TReplaceResult::Failed:
      return fail(TFileUtil::NameTaken(P) ? TReasonCode::ReplaceFailed : TReasonCode::SourceVanished, replaced.Error,
                  replaced.Errno);
  }
}

}  // namespace tagwright
