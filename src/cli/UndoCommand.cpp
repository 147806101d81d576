#include "cli/UndoCommand.h"

#include <cstdio>

#include "app/FolderLock.h"
#include "app/UndoRecord.h"
#include "cli/RunCommand.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

namespace tagwright {

namespace {

void Print(std::FILE* Stream, const QString& Text) {
  const QByteArray bytes = DisplayFileName(Text + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), Stream);
}

QString UsageText(const TLangText& Lang) {
  return Lang(QStringLiteral("вызов: tagwright-cli undo [--dry-run] FOLDER\n"
                             "  Возвращает оригиналы, которые заменил последний запуск convert в FOLDER, из резервных\n"
                             "  копий или корзины. Файл, изменённый после того запуска, остаётся как есть и называется.\n"
                             "  --dry-run  только сказать, что было бы восстановлено"),
              QStringLiteral("usage: tagwright-cli undo [--dry-run] FOLDER\n"
                             "  Puts back the originals that the last converting run in FOLDER replaced, from their\n"
                             "  backups or the trash. A file changed since that run is left alone and reported.\n"
                             "  --dry-run  only say what would be restored"));
}

int Usage(const QString& Problem, const TLangText& Lang) {
  Print(stderr, QStringLiteral("tagwright-cli undo: ") + Problem + QLatin1Char('\n') + UsageText(Lang));
  return kExitUsage;
}

// The line that tells a person what became of one original.
QString StepText(const TUndoStep& Step, const TLangText& Lang) {
  const TUndoEntry& e = Step.Entry;
  const QString from = QStringLiteral(" (") + Lang(QStringLiteral("из "), QStringLiteral("from ")) + e.Kept + u')';
  const QString cannot = Lang(QStringLiteral("Не восстановлен: "), QStringLiteral("Not restored: ")) + e.Original;
  switch (Step.Result) {
    case TUndoResult::Restored:
      return Lang(QStringLiteral("Восстановлен: "), QStringLiteral("Restored: ")) + e.Original + from +
             (Step.NewFileGone ? Lang(QStringLiteral(" (перекодированного файла уже не было)"),
                                      QStringLiteral(" (the re-encoded file was gone)"))
                               : QString()) +
             (Step.Detail.isEmpty() ? QString() : QStringLiteral("\n    ") + Step.Detail);
    case TUndoResult::WouldRestore:
      return Lang(QStringLiteral("Будет восстановлен: "), QStringLiteral("Would restore: ")) + e.Original + from +
             (Step.NewFileGone ? Lang(QStringLiteral(" (перекодированного файла уже нет)"),
                                      QStringLiteral(" (the re-encoded file is gone)"))
              : e.NewFile == e.Original ? QString()
                                        : Lang(QStringLiteral(", удалив "), QStringLiteral(", removing ")) + e.NewFile);
    case TUndoResult::Changed:
      return cannot + Lang(QStringLiteral("\n    файл изменён после запуска: "),
                           QStringLiteral("\n    changed since the run, left alone: ")) + e.NewFile;
    case TUndoResult::CopyChanged:
      return cannot + Lang(QStringLiteral("\n    его копия изменена после запуска: "),
                           QStringLiteral("\n    its copy was changed since the run: ")) + e.Kept;
    case TUndoResult::CopyMissing:
      return cannot + Lang(QStringLiteral("\n    его копии больше нет: "), QStringLiteral("\n    its copy is gone: ")) + e.Kept;
    case TUndoResult::NoCopy:
      return cannot + Lang(QStringLiteral("\n    запуск не сохранил копию (без резервной копии и корзины)"),
                           QStringLiteral("\n    the run kept no copy of it (no backup, no trash)"));
    case TUndoResult::NameTaken:
      return cannot + Lang(QStringLiteral("\n    имя занято другим файлом"), QStringLiteral("\n    another file has its name now"));
    case TUndoResult::Failed:
      return cannot + QStringLiteral("\n    ") + Step.Detail;
  }
  return {};
}

}  // namespace

int RunUndoCommand(const QStringList& Arguments) {
  const TLangText lang = TLangText::ForUser();
  bool dryRun = false;
  QStringList folders;
  for (const QString& argument : Arguments) {
    if (argument == QLatin1String("--dry-run")) {
      dryRun = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      Print(stdout, UsageText(lang));
      return kExitClean;
    } else if (argument.startsWith(u'-') && argument != QLatin1String("-")) {
      return Usage(lang(QStringLiteral("неизвестный параметр "), QStringLiteral("unknown option ")) + argument, lang);
    } else {
      folders << argument;
    }
  }
  if (folders.size() != 1)
    return Usage(folders.isEmpty() ? lang(QStringLiteral("укажите каталог с музыкой"), QStringLiteral("name the music folder"))
                                   : lang(QStringLiteral("укажите один каталог с музыкой"), QStringLiteral("name one music folder")),
                 lang);

  // The folder as the run takes it: absolute, "." and ".." resolved as text; the record is then
  // found by the folder's real path, whatever name the run or this call gave it.
  const QString folder = TFileUtil::AbsolutePath(folders.first());
  if (!TFileUtil::FolderExists(folder)) {
    Print(stderr, QStringLiteral("tagwright-cli undo: ") +
                      (TFileUtil::NameTaken(folder)
                           ? lang(QStringLiteral("%1 — не каталог; undo принимает каталог с музыкой, в котором работал convert"),
                                  QStringLiteral("%1 is not a folder; undo takes the music folder that convert worked in"))
                           : lang(QStringLiteral("нет каталога %1"), QStringLiteral("there is no folder %1")))
                          .arg(folders.first()));
    return kExitUsage;
  }
  QList<TUndoStep> steps;
  QString error;
  // Not while a converting run works in the folder: the record it writes is the one undone here.
  std::unique_ptr<TFolderLock> lock;
  if (!dryRun && !(lock = TFolderLock::Take(TFileUtil::StateFolder(), folder, error))) {
    Print(stderr, QStringLiteral("tagwright-cli undo: ") + error);
    return kExitUsage;
  }
  if (!UndoLastRun(TFileUtil::StateFolder(), folder, dryRun, steps, error)) {
    for (const TUndoStep& step : std::as_const(steps)) Print(stdout, StepText(step, lang));
    Print(stderr, QStringLiteral("tagwright-cli undo: ") + error);
    return steps.isEmpty() ? kExitUsage : kExitIncompatible;
  }
  int done = 0;
  for (const TUndoStep& step : std::as_const(steps)) {
    Print(stdout, StepText(step, lang));
    if (step.Result == TUndoResult::Restored || step.Result == TUndoResult::WouldRestore) ++done;
  }
  Print(stdout, (dryRun ? lang(QStringLiteral("Будет восстановлено файлов: "), QStringLiteral("Files that would be restored: "))
                        : lang(QStringLiteral("Восстановлено файлов: "), QStringLiteral("Files restored: "))) +
                    QString::number(done) + lang(QStringLiteral(" из "), QStringLiteral(" of ")) +
                    QString::number(steps.size()));
  std::fflush(stdout);
  return done == steps.size() ? kExitClean : kExitIncompatible;
}

}  // namespace tagwright
