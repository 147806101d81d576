#include "cli/Help.h"

#include <QStringList>

#include "app/ConversionRun.h"

namespace tagwright {

namespace {

struct TText {
  const char* Russian;  // UTF-8
  const char* English;
};

// A term shown as it is (an option, an exit status) and what it means.
struct TEntry {
  const char* Term;
  TText Text;
};

constexpr const char* kSynopsis[] = {
    ("tagwright-cli check [--mode N] [--deep] [--jobs N] [--lame PATH] [--no-recurse] [--no-device-check]\n"
     "                    [--json] [-q] FOLDER"),
    ("tagwright-cli convert [--mode N] [--deep] [--jobs N] [--lame PATH] [--bitrate KBPS] [--no-backup]\n"
     "                      [--no-trash] [--dry-run] [--no-recurse] [--no-device-check] [--json] [-q] FOLDER"),
    "tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...",
    "tagwright-cli undo [--dry-run] FOLDER",
};

constexpr TText kDescription[] = {
    {"check перечисляет MP3-файлы каталога FOLDER (и его подкаталогов), которые проигрыватель не может открыть, "
     "и для каждого говорит почему; convert исправляет их, как велит режим работы; info показывает сведения о "
     "файлах; undo возвращает оригиналы, которые заменил последний запуск convert в FOLDER. Проверка открывает каждый файл так, как его открыл бы проигрыватель, поэтому ей нужно устройство "
     "вывода звука (см. --no-device-check). Кодировщик LAME нужен только convert в режимах 2-5.",
     "check lists the MP3 files of FOLDER (and its subfolders) that a player cannot open, and says why for "
     "each; convert repairs them as the work mode says; info shows what is known about single files; undo puts back the originals that the last convert in "
     "FOLDER replaced. The "
     "check opens each file as a player would, so it needs a sound output device (see --no-device-check). The "
     "LAME encoder is needed only by convert in modes 2 to 5."},
    {"Каждая строка \"[Не исправлен!]\" сопровождается строкой с кодом причины и её описанием. Байты имён "
     "файлов, которые не являются UTF-8, и управляющие символы в них показываются как \\xNN.",
     "Each \"[Can't fix!]\" line is followed by an indented line with the reason's code and its sentence. Bytes "
     "of file names that are not UTF-8, and control characters in them, are shown as \\xNN."},
};

constexpr TEntry kOptions[] = {
    {"--mode N", {"режим работы, 0-5 (по умолчанию 0)", "the work mode, 0 to 5 (default 0)"}},
    {"--no-recurse", {"только сам FOLDER, без подкаталогов", "only FOLDER itself, not its subfolders"}},
    {"--deep",
     {"ещё и пройти по всем кадрам каждого MP3: обрезанный или повреждённый звук либо посторонние данные перед "
      "ним делают файл несовместимым (режимы 0-2 тогда исправляют его как несовместимый)",
      "also walk every frame of each MP3 file: truncated or damaged audio, or junk before it, makes a file "
      "incompatible (modes 0 to 2 then repair it as such)"}},
    {"-j, --jobs N",
     {"сколько файлов обрабатывать одновременно, от 1 до 64 (по умолчанию по одному на ядро процессора); "
      "журнал и отчёт те же, что и при --jobs 1",
      "how many files to work on at once, 1 to 64 (default: one per processor core); the log and the report "
      "are the same as with --jobs 1"}},
    {"--lame PATH",
     {"кодировщик LAME (по умолчанию lame, который ищется рядом с программой и в PATH)",
      "the LAME encoder (default: lame, found beside this program or on PATH)"}},
    {"--bitrate KBPS",
     {"постоянный битрейт перекодированных файлов в кбит/с, одно из значений {bitrates} (по умолчанию 256)",
      "constant bit rate of re-encoded files in kbit/s, one of {bitrates} (default 256)"}},
    {"--no-backup",
     {"не сохранять оригинал как NAME.bak после перекодировки",
      "do not keep the original as NAME.bak after a re-encode"}},
    {"--no-trash",
     {"без резервной копии удалять оригинал, а не перемещать его в корзину",
      "without a backup, delete the original instead of moving it to the trash"}},
    {"--dry-run",
     {"convert только сообщает, что сделал бы с каждым файлом и почему; ничего не меняет и не запускает "
      "кодировщик",
      "convert only reports what it would do with each file and why; it changes nothing and runs no encoder"}},
    {"undo --dry-run",
     {"undo только показывает, что вернул бы", "undo only shows what it would put back"}},
    {"--no-device-check",
     {"работать и без устройства вывода звука (иначе каждый файл считался бы невоспроизводимым, поэтому "
      "запуск отказывается начинаться)",
      "run even without a sound output device (normally every file would then count as unplayable, so the "
      "run refuses to start)"}},
    {"--json",
     {"отчёт JSON Lines на stdout: объект на файл и итоговый объект; журнал идёт в stderr",
      "a JSON Lines report on stdout: one object per file and a summary object; the log goes to stderr"}},
    {"-q, --quiet",
     {"из журнала выводить только строки отчётов о файлах", "of the log, print only the lines of the files' reports"}},
    {"--no-probe",
     {"info: только сведения о потоке, без проверки проигрывателем",
      "info: only the stream info; do not ask the player whether the files play"}},
    {"--OPTION=VALUE", {"то же, что --OPTION VALUE", "the same as --OPTION VALUE"}},
    {"-h, --help", {"эта справка", "this help"}},
    {"--version", {"версия программы", "the program's version"}},
};

constexpr TEntry kExitStatuses[] = {
    {"0", {"несовместимых файлов не найдено или не осталось", "no incompatible file found or left"}},
    {"1",
     {"найдены или остались несовместимые файлы (строки \"[Не исправлен!]\"), или какой-то каталог не удалось "
      "прочитать (он назван)",
      "incompatible files found or left (the \"[Can't fix!]\" lines), or some folder could not be read (it is "
      "named)"}},
    {"2",
     {"неверный вызов, или запуск не смог начаться (каталога нет или его нельзя прочитать, нет кодировщика или "
      "устройства вывода звука)",
      "bad usage, or the run could not start (no folder or one that cannot be read, no encoder or sound output)"}},
    {"info 0, 1, 2",
     {"каждый файл прочитан (программой чтения потока или проигрывателем); какой-то файл не удалось прочитать "
      "вовсе или это не обычный файл (он назван); неверный вызов",
      "every file was read (by the stream reader or by the player); some file could not be read at all or is "
      "not a regular file (it is named); bad usage"}},
    {"undo 0, 1, 2",
     {"всё возвращено; какой-то файл оставлен как есть (и назван); неверный вызов, нет каталога или возвращать нечего",
      "all put back; some file was left alone (and named); bad usage, no such folder, or nothing on record"}},
    {"130, 143, 129, 141",
     {"прерван Ctrl-C, остановлен SIGTERM, SIGHUP или закрытым каналом вывода (SIGPIPE)",
      "interrupted by Ctrl-C, stopped by SIGTERM, SIGHUP or a closed output pipe (SIGPIPE)"}},
};

// A text of the help, with {bitrates} standing for the list the program takes.
QString Pick(const TText& Text, const TLangText& LangText) {
  return LangText(QString::fromUtf8(Text.Russian), QString::fromUtf8(Text.English))
      .replace(QLatin1String("{bitrates}"), BitrateList());
}

// Breaks Text into lines of at most Width characters; lines after the first start at Indent.
QString Wrap(const QString& Text, int Indent, int Width) {
  QString result;
  int column = Indent;
  for (const QString& word : Text.split(u' ', Qt::SkipEmptyParts)) {
    if (column > Indent && column + 1 + word.size() > Width) {
      result += u'\n' + QString(Indent, u' ');
      column = Indent;
    } else if (column > Indent) {
      result += u' ';
      ++column;
    }
    result += word;
    column += int(word.size());
  }
  return result;
}

QString Entries(const TEntry* Begin, const TEntry* End, const TLangText& LangText) {
  constexpr int kTermWidth = 18;
  QString text;
  for (const TEntry* entry = Begin; entry != End; ++entry) {
    QString term = QStringLiteral("  ") + QString::fromLatin1(entry->Term);
    term = term.size() + 1 > kTermWidth ? term + u'\n' + QString(kTermWidth, u' ') : term.leftJustified(kTermWidth);
    text += term + Wrap(Pick(entry->Text, LangText), kTermWidth, 100) + u'\n';
  }
  return text;
}

// Roff takes a backslash as an escape, a line starting with "." or "'" as a request, and "-"
// as a hyphen rather than the minus sign that options are written with.
QString Roff(const QString& Text) {
  QString out = Text;
  out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
  if (out.startsWith(u'.') || out.startsWith(u'\'')) out.prepend(QStringLiteral("\\&"));
  return out;
}

QString RoffEntries(const TEntry* Begin, const TEntry* End, const TLangText& English) {
  QString text;
  for (const TEntry* entry = Begin; entry != End; ++entry)
    text += QStringLiteral(".TP\n.B ") + Roff(QString::fromLatin1(entry->Term)) + u'\n' +
            Roff(Pick(entry->Text, English)) + u'\n';
  return text;
}

}  // namespace

QString BitrateList() {
  QStringList rates;
  for (const int rate : kBitrates) rates << QString::number(rate);
  return rates.join(QStringLiteral(", "));
}

QString HelpText(const TLangText& LangText) {
  QString text = LangText(QStringLiteral("Вызов:\n"), QStringLiteral("Usage:\n"));
  for (const char* line : kSynopsis) text += QStringLiteral("  ") + QString::fromLatin1(line) + u'\n';
  for (const TText& paragraph : kDescription) text += u'\n' + Wrap(Pick(paragraph, LangText), 0, 100) + u'\n';
  text += u'\n' + LangText(QStringLiteral("Режимы работы (--mode, по умолчанию 0):\n"),
                           QStringLiteral("Work modes (--mode, default 0):\n"));
  for (int mode = 0; mode < kWorkModeCount; ++mode)
    text += QStringLiteral("  %1  %2\n").arg(mode).arg(WorkModeCaption(mode, LangText));
  text += u'\n' + LangText(QStringLiteral("Параметры:\n"), QStringLiteral("Options:\n")) +
          Entries(std::begin(kOptions), std::end(kOptions), LangText);
  text += u'\n' + LangText(QStringLiteral("Код завершения:\n"), QStringLiteral("Exit status:\n")) +
          Entries(std::begin(kExitStatuses), std::end(kExitStatuses), LangText);
  return text;
}

QString ManPage() {
  const TLangText english(false);
  QString page = QStringLiteral(
      ".TH TAGWRIGHT\\-CLI 1 \"\" \"Tagwright\" \"User Commands\"\n"
      ".SH NAME\n"
      "tagwright\\-cli \\- find the MP3 files a player cannot open, and repair them\n"
      ".SH SYNOPSIS\n"
      ".nf\n");
  for (const char* line : kSynopsis) page += Roff(QString::fromLatin1(line).simplified()) + u'\n';
  page += QStringLiteral(".fi\n.SH DESCRIPTION\n");
  for (const TText& paragraph : kDescription) page += QStringLiteral(".PP\n") + Roff(Pick(paragraph, english)) + u'\n';
  page += QStringLiteral(".SS \"Work modes\"\n");
  for (int mode = 0; mode < kWorkModeCount; ++mode)
    page += QStringLiteral(".TP\n.B %1\n").arg(mode) + Roff(WorkModeCaption(mode, english)) + u'\n';
  page += QStringLiteral(".SH OPTIONS\n") + RoffEntries(std::begin(kOptions), std::end(kOptions), english);
  page += QStringLiteral(".SH \"EXIT STATUS\"\n") +
          RoffEntries(std::begin(kExitStatuses), std::end(kExitStatuses), english);
  page += QStringLiteral(".SH \"SEE ALSO\"\n.BR lame (1)\n");
  return page;
}

}  // namespace tagwright
