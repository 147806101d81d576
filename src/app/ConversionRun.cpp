#include "app/ConversionRun.h"

#include <QFileInfo>

#include <cerrno>

#include "app/FileReplacer.h"
#include "app/ProcessRunner.h"
#include "support/ExceptionUtil.h"
#include "support/FileFind.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

QString BareName(const QString& Path) { return QFileInfo(Path).fileName(); }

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
  if (ResolveProgram(FFrontEnd.Settings().EncoderPath).isEmpty()) {
    FFrontEnd.ShowErrorBox(LangText(QStringLiteral("Не найден Lame.exe!"),
                                    QStringLiteral("Lame.exe not found!")));
    return TRunOutcome::NotStarted;
  }

  FNotFixedCount = 0;
  FFrontEnd.SetRunning(true);
  FFrontEnd.SetBreak(false);

  const TRunSettings start = FFrontEnd.Settings();
  const QString mask = start.WorkMode == wmReencodeAll ? QStringLiteral("*.mp3;*.wav")
                                                       : QStringLiteral("*.mp3");
  TFileFind found;
  TRunCleanup cleanup(FFrontEnd);
  FStopNow = false;
  FUndo.reset();
  if (!CheckOnly) FUndo.emplace(FJournal.Folder(), start.Folder);
  RemoveLeftovers(FJournal.Folder(), FFrontEnd, LangText);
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
  FFindings.clear();
  bool playable = IsPlayable(P);
  if (CheckOnly) {
    if (!playable) ReportNotFixed(P);
    return;
  }
  // Every file that is still unplayable when the run leaves it is counted, whatever the mode, so
  // that the summary and the exit status never claim a repair that did not happen.
  if (DecideReencode(P, playable, FFrontEnd.Settings().WorkMode))
    Reencode(P);
  else if (!playable)
    ReportNotFixed(P);
}

bool TConversionRun::DecideReencode(const QString& P, bool& Playable, int WorkMode) {
  switch (WorkMode) {
    case wmRewriteIncompatible:
      if (!Playable) RewriteTags(P, Playable);
      return false;
    case wmRewriteAll:
      RewriteTags(P, Playable);
      return false;
    case wmRewriteThenReencode:
      if (Playable) return false;
      RewriteTags(P, Playable);
      return !Playable;
    case wmReencodeNonLame:
      return !(Info.isLoaded && Info.MP3.Encoder.toLower().contains(QLatin1String("lame")));
    case wmReencodeVBR:
      return Info.isLoaded && Info.MP3.VBR;
    case wmReencodeAll:
      return true;
    default:
      return false;
  }
}

void TConversionRun::RewriteTags(const QString& F, bool& Playable) {
  if (!FServices.Tags.IsLoaded()) return;
  FServices.Tags.WriteInto(F);
  // The rewrite was meant to make a file that did not play play: ask again rather than assume.
  // A file that played keeps its audio and gains a well-formed tag.
  if (!Playable) Playable = IsPlayable(F);
}

void TConversionRun::RewriteTags(const QString& F) {
  if (FServices.Tags.IsLoaded()) FServices.Tags.WriteInto(F);
}

bool TConversionRun::IsPlayable(const QString& F) {
  if (!FServices.Probe.IsPlayable(F)) return false;
  if (!FFrontEnd.Settings().Deep || Info.InfoType != infoMP3) return true;
  FFindings = DeepCheckFile(F, LangText);
  return FFindings.isEmpty();
}

void TConversionRun::ReportNotFixed(const QString& F) {
  ++FNotFixedCount;
  FFrontEnd.AddLog(QString::number(FNotFixedCount) + QStringLiteral(": \"") + F + QStringLiteral(" \"") +
                   LangText(QStringLiteral(" [Не исправлен!]"), QStringLiteral(" [Can't fix!]")));
  for (const TStreamFinding& finding : std::as_const(FFindings)) FFrontEnd.AddLog(QStringLiteral("    ") + finding.Text);
}

void TConversionRun::Reencode(const QString& P) {
  FFrontEnd.SetStatusText(LangText(QStringLiteral("Перекодировка: "), QStringLiteral("Converting: ")) +
                          BareName(P));
  // Whatever way this ends, the temporary file goes with `temp` unless it took the source's place.
  TTemporaryFile temp = CreateTemporaryFile(FJournal, P);
  if (!temp.IsCreated()) {
    ExceptionUtil().Show(EError(temp.ErrorText()));
    ReportNotFixed(P);
    return;
  }
  const QString T = temp.Path();
  TProcessResult encoded;
  {
    const TRunSettings settings = FFrontEnd.Settings();
    encoded = FServices.Encoder.Encode(settings.EncoderPath, P, T, settings.BitrateText, [this] { return FStopNow; });
  }
  if (encoded.Stopped == TStopReason::Requested) return;
  if (encoded.Stopped != TStopReason::None)
    ExceptionUtil().Show(EError(QStringLiteral("\"%1\" was not re-encoded: %2").arg(P, encoded.ErrorText)));
  // An encoder that wrote nothing, or hung, has failed this file; saying nothing would let the
  // summary claim success.
  if (encoded.Stopped != TStopReason::None || TFileUtil::GetSize(T) <= 0) {
    ReportNotFixed(P);
    return;
  }

  RewriteTags(T);
  if (!FServices.Probe.IsPlayable(T) || !FServices.Probe.LengthsAgree(P, T)) {
    ReportNotFixed(P);
    return;
  }
  // A stop asked for while the new file was checked is heard here, before anything is replaced.
  FFrontEnd.ProcessPendingEvents();
  if (FStopNow) return;

  const TRunSettings settings = FFrontEnd.Settings();
  const TReplaceOutcome replaced =
      ReplaceWithEncoded(P, T, settings.Backup, settings.UseTrash, [&temp, &P] { temp.WillReplace(P); });
  switch (replaced.Result) {
    case TReplaceResult::Replaced: {
      FFrontEnd.AddLog(LangText(QStringLiteral("Готов: "), QStringLiteral("Done: ")) + replaced.NewName);
      QString error;
      if (FUndo && !FUndo->Add(P, replaced, error)) ExceptionUtil().Show(EError(error));
      return;
    }
    case TReplaceResult::BackupFailed:
    case TReplaceResult::NameTaken:
    case TReplaceResult::Failed:
      ReportNotFixed(P);
      return;
  }
}

}  // namespace tagwright
