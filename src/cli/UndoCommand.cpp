/*
 * Runs the undo command: it reads the options and one folder, takes the folder lock (not in a dry
 * run), clears what a killed run left, and then calls UndoLastRun. UndoLastRun passes the steps
 * for each original to the OnOriginal callback. That callback feeds TUndoReport, which prints the
 * step lines at once and counts the outcomes for the closing summary. The stop watcher is polled
 * through StopRequested. The exit status comes from three things: whether the record could be
 * read, whether every reported step succeeded, and whether a signal came.
 */
#include "cli/UndoCommand.h"

#include <cstdio>

#include "app/FolderLock.h"
#include "app/RunJournal.h"
#include "app/UndoRecord.h"
#include "cli/RunCommand.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"
#include "support/StopSignals.h"

namespace tagwright {

namespace {

// Text goes through DisplayFileName and is written raw with fwrite, so nothing in it acts as a
// format directive; a newline is always added and the stream is not flushed here.
void Print(std::FILE* Stream, const QString& Text) {
  const QByteArray bytes = DisplayFileName(Text + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), Stream);
}

QString UsageText(const TLangText& Lang) {
  return Lang(QStringLiteral("вызов: tagwright-cli undo [--dry-run] FOLDER\n"
                             "  Возвращает оригиналы, которые заменил последний запуск convert в FOLDER, из резервных\n"
                             "  копий или корзины. Файл, изменённый после того запуска, остаётся как есть, и о нём сообщается.\n"
                             "  --dry-run  только сказать, что было бы восстановлено"),
              QStringLiteral("usage: tagwright-cli undo [--dry-run] FOLDER\n"
                             "  Puts back the originals that the last converting run in FOLDER replaced, from their\n"
                             "  backups or the trash. A file changed since that run is left alone and reported.\n"
                             "  --dry-run  only say what would be restored"));
}

// The problem, then a newline, then the usage text all go to stderr; kExitUsage is returned so
// each caller can return this call directly.
int Usage(const QString& Problem, const TLangText& Lang) {
  Print(stderr, QStringLiteral("tagwright-cli undo: ") + Problem + QLatin1Char('\n') + UsageText(Lang));
  return kExitUsage;
}

// The line that tells a person what became of one original; each name in it stays on one line.
QString StepText(const TUndoStep& Step, const TLangText& Lang) {
  const TUndoEntry& e = Step.Entry;
  const QString original = DisplayLine(e.Original), newFile = DisplayLine(e.NewFile), kept = DisplayLine(e.Kept);
  const QString from = QStringLiteral(" (") + Lang(QStringLiteral("из "), QStringLiteral("from ")) + kept + u')';
  // Detail gets its own indented line, and only the Restored, AlreadyBack, NeverReplaced and
  // Failed lines carry it.
  const QString detail = Step.Detail.isEmpty() ? QString() : QStringLiteral("\n    ") + Step.Detail;
  const QString cannot = Lang(QStringLiteral("Не восстановлен: "), QStringLiteral("Not restored: ")) + original;
  switch (Step.Result) {
    case TUndoResult::Restored:
      return Lang(QStringLiteral("Восстановлен: "), QStringLiteral("Restored: ")) + original + from +
             (Step.NewFileGone ? Lang(QStringLiteral(" (перекодированного файла уже не было)"),
                                      QStringLiteral(" (the re-encoded file was gone)"))
                               : QString()) +
             detail;
    case TUndoResult::AlreadyBack:
      return Lang(QStringLiteral("Восстановлен прежней отменой: "),
                  QStringLiteral("Restored by an earlier undo: ")) +
             original + detail;
    case TUndoResult::NeverReplaced:
      return Lang(QStringLiteral("Не был заменён, восстанавливать нечего: "),
                  QStringLiteral("Never replaced, nothing to restore: ")) +
             original + detail;
    case TUndoResult::WouldRestore:
      return Lang(QStringLiteral("Будет восстановлен: "), QStringLiteral("Would restore: ")) + original + from +
             (Step.NewFileGone ? Lang(QStringLiteral(" (перекодированного файла уже нет)"),
                                      QStringLiteral(" (the re-encoded file is gone)"))
              : e.NewFile == e.Original ? QString()
                                        : Lang(QStringLiteral(", удалив "), QStringLiteral(", removing ")) + newFile);
    case TUndoResult::Changed:
      return cannot + Lang(QStringLiteral("\n    файл изменён после запуска: "),
                           QStringLiteral("\n    changed since the run, left alone: ")) + newFile;
    case TUndoResult::CopyChanged:
      return cannot + Lang(QStringLiteral("\n    его копия изменена после запуска: "),
                           QStringLiteral("\n    its copy was changed since the run: ")) + kept;
    case TUndoResult::CopyMissing:
      return cannot + Lang(QStringLiteral("\n    его копии больше нет: "), QStringLiteral("\n    its copy is gone: ")) + kept;
    case TUndoResult::NoCopy:
      return cannot + Lang(QStringLiteral("\n    запуск не сохранил копию (без резервной копии и корзины)"),
                           QStringLiteral("\n    the run kept no copy of it (no backup, no trash)"));
    case TUndoResult::NameTaken:
      return cannot + Lang(QStringLiteral("\n    имя занято другим файлом"), QStringLiteral("\n    another file has its name now"));
    case TUndoResult::Failed:
      return cannot + detail;
  }
  // Reached only for a result outside the listed cases, which then prints as an empty line.
  return {};
}

// What the undo tells of its steps: each original once. A step whose original an earlier run's
// original replaced in the same undo, and one that an earlier undo had done, are told only when
// something went wrong with them.
class TUndoReport {
public:
  // FLang is kept by reference, so the TLangText must outlive the report; in RunUndoCommand both
  // are locals and lang is declared first.
  TUndoReport(bool DryRun, const TLangText& Lang) : FDryRun(DryRun), FLang(Lang) {}

  void Add(const QList<TUndoStep>& Steps) {
    for (const TUndoStep& step : Steps) {
      // Said, but no file was restored for it.
      if (step.Result == TUndoResult::NeverReplaced) {
        // These are counted apart from FTold, so they never keep AllBack from holding.
        ++FNeverReplaced;
        Print(stdout, StepText(step, FLang));
        continue;
      }
      // Quiet steps stay out of FTold and FDone. For example, take a Restored step, a superseded
      // AlreadyBack step with no Detail, and a NeverReplaced step: FTold becomes 1, FDone becomes
      // 1 if Succeeded holds for Restored, FNeverReplaced becomes 1, and the quiet step prints
      // nothing.
      const bool quiet = step.Superseded || step.Result == TUndoResult::AlreadyBack;
      if (!quiet) {
        ++FTold;
        if (Succeeded(step.Result)) ++FDone;
      } else if (step.Result == TUndoResult::AlreadyBack && !step.Superseded) {
        ++FAlreadyBack;
      }
      // A quiet step is shown only when it carries a Detail.
      if (!quiet || !step.Detail.isEmpty()) Print(stdout, StepText(step, FLang));
    }
    // Each original is told at once, as far as a kill lets it be.
    std::fflush(stdout);
  }

  // Also true when no step was counted at all (0 == 0), for example when every original was never
  // replaced.
  bool AllBack() const { return FDone == FTold; }

  // For example, a stopped run with 3 of 4 restored, 1 never replaced and 2 not reached gives
  // "Stopped. Files restored: 3 of 4; never replaced: 1; not looked at, left on record: 2".
  // NotLookedAt appears only when Stopped is set.
  QString Summary(qsizetype NotLookedAt, bool Stopped) const {
    QString text = Stopped ? FLang(QStringLiteral("Остановлено. "), QStringLiteral("Stopped. ")) : QString();
    text += (FDryRun ? FLang(QStringLiteral("Будет восстановлено файлов: "), QStringLiteral("Files that would be restored: "))
                     : FLang(QStringLiteral("Восстановлено файлов: "), QStringLiteral("Files restored: "))) +
            QString::number(FDone) + FLang(QStringLiteral(" из "), QStringLiteral(" of ")) + QString::number(FTold);
    if (FAlreadyBack > 0)
      text += FLang(QStringLiteral("; восстановлено прежней отменой: "),
                    QStringLiteral("; restored by an earlier undo: ")) +
              QString::number(FAlreadyBack);
    if (FNeverReplaced > 0)
      text += FLang(QStringLiteral("; не были заменены: "), QStringLiteral("; never replaced: ")) +
              QString::number(FNeverReplaced);
    if (Stopped)
      text += (FDryRun ? FLang(QStringLiteral("; не просмотрено: "), QStringLiteral("; not looked at: "))
                       : FLang(QStringLiteral("; не просмотрено, осталось для отмены: "),
                               QStringLiteral("; not looked at, left on record: "))) +
              QString::number(NotLookedAt);
    return text;
  }

private:
  bool FDryRun;
  const TLangText& FLang;
  qsizetype FTold = 0, FDone = 0, FAlreadyBack = 0, FNeverReplaced = 0;
};

}  // namespace

int RunUndoCommand(const QStringList& Arguments) {
  const TLangText lang = TLangText::ForUser();
  bool dryRun = false;
  bool optionsEnded = false;
  QStringList folders;
  for (const QString& argument : Arguments) {
    // After "--", any word is a folder; before it, any word not starting with "-", and a bare "-",
    // are folders too.
    if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
      folders << argument;
    } else if (argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (argument == QLatin1String("--dry-run")) {
      dryRun = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      Print(stdout, UsageText(lang));
      return kExitClean;
    } else {
      // An unknown option ends parsing at once, so later words are never looked at.
      return Usage(lang(QStringLiteral("неизвестный параметр "), QStringLiteral("unknown option ")) + DisplayLine(argument),
                   lang);
    }
  }
  // Exactly one folder is accepted; none and two or more get different messages.
  if (folders.size() != 1)
    return Usage(folders.isEmpty() ? lang(QStringLiteral("укажите каталог с музыкой"), QStringLiteral("name the music folder"))
                                   : lang(QStringLiteral("укажите один каталог с музыкой"), QStringLiteral("name one music folder")),
                 lang);

  // The folder as the run takes it: absolute, "." and ".." resolved as text; the record is then
  // found by the folder's real path, whatever name the run or this call gave it.
  const QString folder = TFileUtil::AbsolutePath(folders.first());
  // The messages name the folder as it was typed, not the absolute path.
  if (!TFileUtil::FolderExists(folder)) {
    Print(stderr, QStringLiteral("tagwright-cli undo: ") +
                      (TFileUtil::NameTaken(folder)
                           ? lang(QStringLiteral("%1 — не каталог; undo принимает каталог с музыкой, в котором работал convert"),
                                  QStringLiteral("%1 is not a folder; undo takes the music folder that convert worked in"))
                           : lang(QStringLiteral("нет каталога %1"), QStringLiteral("there is no folder %1")))
                          .arg(DisplayLine(folders.first())));
    return kExitUsage;
  }

  // Not while a converting run works in the folder: the record it writes is the one undone here.
  std::unique_ptr<TFolderLock> lock;
  // A dry run takes no lock, so it can look while a converting run works. The lock lives in lock
  // until the function returns, which covers the whole undo.
  if (QString error; !dryRun && !(lock = TFolderLock::Take(TFileUtil::StateFolder(), folder, error))) {
    Print(stderr, QStringLiteral("tagwright-cli undo: ") + error);
    return kExitUsage;
  }
  // What a killed run left behind (NAME.tmp and the like) goes first, as a converting run would
  // remove it: once its run is undone, nothing else would clear it away.
  if (!dryRun) {
    // Lines about removed leftovers go to stdout and problems go to stderr; neither one stops the
    // undo.
    const TRunJournal::TCleanReport leftovers = TRunJournal::RemoveLeftovers(TFileUtil::StateFolder());
    for (const QString& line : leftovers.Lines(lang)) Print(stdout, DisplayLine(line));
    for (const QString& problem : leftovers.Problems) Print(stderr, QStringLiteral("tagwright-cli undo: ") + problem);
  }
  // A signal to stop lets the original at hand come back whole, and the rest stays on record.
  const TStopSignalWatcher stop(TStopSignalWatcher::TFirstCtrlC::StopsAtOnce, {}, {});
  TUndoReport report(dryRun, lang);
  TUndoOptions options;
  options.DryRun = dryRun;
  // Both lambdas capture locals by reference; report and stop outlive the UndoLastRun call that
  // uses them.
  options.OnOriginal = [&report](const QList<TUndoStep>& Steps) { report.Add(Steps); };
  options.StopRequested = [&stop] { return stop.ExitStatus() != 0; };
  TUndoOutcome outcome;
  const bool recorded = UndoLastRun(TFileUtil::StateFolder(), folder, options, outcome);
  // Failing with no steps done and none left unvisited means there was nothing to undo: only the
  // error is printed, with no summary, and the status is 2.
  if (!recorded && outcome.Steps.isEmpty() && outcome.NotLookedAt == 0) {
    Print(stderr, QStringLiteral("tagwright-cli undo: ") + outcome.Error);
    return kExitUsage;
  }
  // The watcher is still alive here, so a signal that came during the undo shows up in this
  // status.
  const int stopped = stop.ExitStatus();
  Print(stdout, report.Summary(outcome.NotLookedAt, stopped != 0));
  std::fflush(stdout);
  // A record that failed after some steps were done still gets its summary first, followed by the
  // error.
  if (!recorded) Print(stderr, QStringLiteral("tagwright-cli undo: ") + outcome.Error);
  // A signal's status takes precedence over both the clean and the incompatible result.
  if (stopped != 0) return stopped;
  return recorded && report.AllBack() ? kExitClean : kExitIncompatible;
}

}  // namespace tagwright
