/*
 * Builds the help texts and manual pages of both programs from constant tables of Russian/English
 * text pairs. HelpText and WindowHelpText pick each text through the caller's TLangText and lay it
 * out for a terminal: terms in a column 18 wide, the text wrapped at 100 characters. ManPage and
 * WindowManPage render the same tables as roff, always in English, escaping every text through
 * Roff. Pick replaces {bitrates} in any text with the bit rates the program takes. The files and
 * environment tables carry a TPages tag that decides which of the two pages lists each entry.
 */
#include "cli/Help.h"

#include <QStringList>

#include <span>

#include "app/ConversionRun.h"

namespace tagwright {

namespace {

// Both strings are read with fromUtf8, so either may hold non-ASCII text; Pick chooses one and
// does the {bitrates} replacement.
struct TText {
  const char* Russian;  // UTF-8
  const char* English;
};

// A term shown as it is (an option, an exit status) and what it means.
struct TEntry {
  // Read with fromLatin1 wherever it is shown, so a term must stay ASCII to come out as written.
  const char* Term;
  TText Text;
};

// Printed as they stand in the help, two spaces before each line; an embedded line break there
// continues the command on an indented line. RoffHead simplifies each line, which folds that break
// and its indentation into single spaces, so each command is one line in the manual page.
constexpr const char* kSynopsis[] = {
    ("tagwright-cli check [--mode N] [--deep] [--jobs N] [--lame PATH] [--no-recurse] [--no-device-check]\n"
     "                    [--json] [-q] FOLDER"),
    ("tagwright-cli convert [--mode N] [--deep] [--jobs N] [--lame PATH] [--bitrate KBPS] [--no-backup]\n"
     "                      [--no-trash] [--dry-run] [--no-recurse] [--no-device-check] [--json] [-q] FOLDER"),
    "tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...",
    "tagwright-cli undo [--dry-run] FOLDER",
};

// Each element is one paragraph with no line breaks of its own: Wrap and roff's filling place the
// breaks.
constexpr TText kDescription[] = {
    {"check находит в каталоге FOLDER (и его подкаталогах) MP3-файлы, которые не открываются в проигрывателе, и "
     "для каждого указывает причину; convert исправляет их согласно режиму работы; info показывает сведения об "
     "отдельных файлах; undo возвращает оригиналы, заменённые последним запуском convert в FOLDER. При проверке "
     "каждый файл открывается так же, как его открыл бы проигрыватель, поэтому нужно устройство вывода звука (см. "
     "--no-device-check). Кодировщик LAME нужен только для convert в режимах 2-5.",
     "check lists the MP3 files of FOLDER (and its subfolders) that a player cannot open, and says why for "
     "each; convert repairs them as the work mode says; info shows what is known about single files; undo puts back the originals that the last convert in "
     "FOLDER replaced. The "
     "check opens each file as a player would, so it needs a sound output device (see --no-device-check). The "
     "LAME encoder is needed only by convert in modes 2 to 5."},
    {"За каждой строкой \"[Не исправлен!]\" следует строка с отступом: код причины и её описание. Байты имён "
     "файлов, не являющиеся UTF-8, и управляющие символы в именах выводятся как \\xNN.",
     "Each \"[Can't fix!]\" line is followed by an indented line with the reason's code and its sentence. Bytes "
     "of file names that are not UTF-8, and control characters in them, are shown as \\xNN."},
};

// The options both programs take.
constexpr TEntry kHelpEntry{"-h, --help", {"эта справка", "this help"}};
// Shared by kOptions and kWindowOptions, so both programs word these two options alike.
constexpr TEntry kVersionEntry{"--version", {"версия программы", "the program's version"}};

// Rendered by Entries and RoffEntries in this order. In the help, a term of 17 characters or more,
// with its two-space indent, gets a line of its own: "--no-device-check" (17) is on its own line,
// "--OPTION=VALUE" (14) is not.
constexpr TEntry kOptions[] = {
    {"--mode N", {"режим работы от 0 до 5 (по умолчанию 0)", "the work mode, 0 to 5 (default 0)"}},
    {"--no-recurse", {"только сам каталог FOLDER, без подкаталогов", "only FOLDER itself, not its subfolders"}},
    {"--deep",
     {"проверять также все кадры каждого MP3-файла: файл, звук которого обрезан, повреждён или предварён "
      "посторонними данными, считается несовместимым (и режимы 0-2 исправляют его как несовместимый)",
      "also walk every frame of each MP3 file: truncated or damaged audio, or junk before it, makes a file "
      "incompatible (modes 0 to 2 then repair it as such)"}},
    {"-j, --jobs N",
     {"сколько файлов обрабатывать одновременно, от 1 до 64 (по умолчанию столько, сколько ядер у процессора); "
      "журнал и отчёт такие же, как при --jobs 1",
      "how many files to work on at once, 1 to 64 (default: one per processor core); the log and the report "
      "are the same as with --jobs 1"}},
    {"--lame PATH",
     {"путь к кодировщику LAME (по умолчанию lame: ищется рядом с программой, затем в PATH)",
      "the LAME encoder (default: lame, found beside this program or on PATH)"}},
    {"--bitrate KBPS",
     {"постоянный битрейт перекодированных файлов в кбит/с: одно из значений {bitrates} (по умолчанию 256)",
      "constant bit rate of re-encoded files in kbit/s, one of {bitrates} (default 256)"}},
    {"--no-backup",
     {"не сохранять оригинал как NAME.bak после перекодирования",
      "do not keep the original as NAME.bak after a re-encode"}},
    {"--no-trash",
     {"если резервная копия не сохраняется, удалять оригинал насовсем, а не перемещать в корзину",
      "without a backup, delete the original instead of moving it to the trash"}},
    {"--dry-run",
     {"convert только сообщает, что и почему сделал бы с каждым файлом; ничего не меняет и не запускает "
      "кодировщик",
      "convert only reports what it would do with each file and why; it changes nothing and runs no encoder"}},
    {"undo --dry-run",
     {"undo только показывает, что было бы возвращено", "undo only shows what it would put back"}},
    {"--no-device-check",
     {"работать даже без устройства вывода звука (без этого параметра запуск тогда не начинается: иначе любой "
      "файл считался бы невоспроизводимым)",
      "run even without a sound output device (normally every file would then count as unplayable, so the "
      "run refuses to start)"}},
    {"--json",
     {"отчёт в формате JSON Lines в stdout: по объекту на каждый файл и итоговый объект; журнал выводится в "
      "stderr",
      "a JSON Lines report on stdout: one object per file and a summary object; the log goes to stderr"}},
    {"-q, --quiet",
     {"выводить из журнала только отчёты о файлах", "of the log, print only the lines of the files' reports"}},
    {"--no-probe",
     {"info: только сведения о потоке, без проверки в проигрывателе",
      "info: only the stream info; do not ask the player whether the files play"}},
    {"--OPTION=VALUE", {"то же, что --OPTION VALUE", "the same as --OPTION VALUE"}},
    kHelpEntry,
    kVersionEntry,
};

// Rendered like the options; the terms are free text, so one entry can name several statuses or
// one command's statuses.
constexpr TEntry kExitStatuses[] = {
    {"0", {"несовместимые файлы не найдены или их не осталось", "no incompatible file found or left"}},
    {"1",
     {"найдены или остались несовместимые файлы (строки \"[Не исправлен!]\") либо какой-то каталог не удалось "
      "прочитать (о нём сообщается)",
      "incompatible files found or left (the \"[Can't fix!]\" lines), or some folder could not be read (it is "
      "named)"}},
    {"2",
     {"неверный вызов или запуск не удалось начать (каталога нет или его нельзя прочитать, нет кодировщика или "
      "устройства вывода звука)",
      "bad usage, or the run could not start (no folder or one that cannot be read, no encoder or sound output)"}},
    {"info 0, 1, 2",
     {"все файлы прочитаны (модулем чтения потока или проигрывателем); какой-то файл не удалось прочитать "
      "совсем или это не обычный файл (о нём сообщается); неверный вызов",
      "every file was read (by the stream reader or by the player); some file could not be read at all or is "
      "not a regular file (it is named); bad usage"}},
    {"undo 0, 1, 2",
     {"всё возвращено; какой-то файл оставлен как есть (о нём сообщается); неверный вызов, нет такого каталога "
      "или возвращать нечего",
      "all put back; some file was left alone (and named); bad usage, no such folder, or nothing on record"}},
    {"130, 143, 129, 141",
     {"прерван по Ctrl-C, остановлен сигналом SIGTERM, SIGHUP или закрытием канала вывода (SIGPIPE)",
      "interrupted by Ctrl-C, stopped by SIGTERM, SIGHUP or a closed output pipe (SIGPIPE)"}},
};

// A single line, passed on as a span of one where a synopsis list is taken.
constexpr const char* kWindowSynopsis = "tagwright [--debug]";

// Paragraphs of the window's help and manual page, in both languages.
constexpr TText kWindowDescription[] = {
    {"tagwright — окно программы Tagwright: находит в каталоге MP3-файлы, которые не открываются в "
     "проигрывателе, указывает для каждого причину и исправляет их согласно режиму работы (перезаписывает теги, "
     "перекодирует кодировщиком LAME). Окно хранит свои настройки в файле tagwright.ini.",
     "tagwright is the window of Tagwright: it finds the MP3 files of a folder that a player cannot open, says "
     "why for each, and repairs them as the work mode says (rewrites their tags, re-encodes them with the LAME "
     "encoder). The window keeps its choices in the settings file tagwright.ini."},
    {"tagwright-cli — вариант программы для командной строки: те же проверка и исправление, а также команды "
     "info и undo — для терминала и сценариев (tagwright-cli --help). Подробнее: man tagwright и man "
     "tagwright-cli.",
     "tagwright-cli is its command-line twin: the same check and repair, and info and undo as well, for a "
     "terminal or a script (tagwright-cli --help). More in the manual: man tagwright, man tagwright-cli."},
};

// Options of the window program, laid out like kOptions.
constexpr TEntry kWindowOptions[] = {
    {"--debug",
     {"добавлять в каждый отчёт об ошибке стек вызовов (также /debug, -DebugThreads, -DebugTimers)",
      "add the call stack to each error report (also /debug, -DebugThreads, -DebugTimers)"}},
    kHelpEntry,
    kVersionEntry,
};

// One paragraph after the window's options: Paragraphs takes it as a span of one, and
// WindowManPage gives it its own .PP after the options.
constexpr TText kQtOptions = {"Принимаются и общие параметры Qt, например -platform и -style.",
                              "Qt's common options, such as -platform and -style, are taken as well."};

// Which manual pages list a file or a variable.
enum class TPages { Both, Window };

// A file or an environment variable as a manual page lists it (in English: the pages are).
struct TManEntry {
  // Read with fromLatin1, so it must stay ASCII.
  const char* Term;
  // English only and not passed through Pick, so a {bitrates} here would stay as written.
  const char* Text;
  // Both: listed on either page; Window: only on the window's page.
  TPages Pages;
};

// Rendered under FILES by RoffFilesAndEnvironment, in this order, filtered by Pages.
constexpr TManEntry kFiles[] = {
    {"$XDG_CONFIG_HOME/tagwright/tagwright.ini",
     "The window's settings: its choices (all but the encoder's path) and its place on the screen. Kept beside "
     "the program instead when the program's folder is writable (a build or portable folder). XDG_CONFIG_HOME "
     "is ~/.config by default.",
     TPages::Window},
    {"CommonENG.lng, Common.lng, ENG.lng, .lng",
     "Optional language files in the settings file's folder, read in that order: UTF-8 INI files whose sections "
     "Dialog.SelectFolder and Common.Exception replace the captions of the folder dialog and of the error "
     "window, and whose section Messages replaces the texts of messages.",
     TPages::Window},
    {"$XDG_STATE_HOME/tagwright/tagwright-error.log",
     "The error log: each error the program reported, with its details. Kept beside the program instead (as "
     "NAME-error.log, NAME being the program's) when the program's folder is writable. Past 1 MiB the log "
     "takes its name with .old added, replacing the one before, and a new one begins. XDG_STATE_HOME is "
     "~/.local/state by default.",
     TPages::Both},
    {"$XDG_STATE_HOME/tagwright/run-*.journal",
     "The run journals: while a run re-encodes, one for each running program lists the temporary files it "
     "writes beside the music, and is removed when its work is done. A run starts by removing what runs that "
     "were killed left behind.",
     TPages::Both},
    {"$XDG_STATE_HOME/tagwright/undo-*.record",
     "The undo records: what the last converting run in a folder replaced and where each original went (a "
     "NAME.bak backup or the trash), one for each folder. tagwright-cli undo FOLDER puts those originals back.",
     TPages::Both},
};

// Rendered under ENVIRONMENT the same way as kFiles.
constexpr TManEntry kEnvironment[] = {
    {"TAGWRIGHT_CODEPAGE",
     "The 8-bit code page, a number such as 1251, that the texts of rewritten tags are kept in. By default the "
     "Windows code page of the locale's language: 1251 for Russian, Ukrainian or Belarusian, 1252 for most "
     "Western languages.",
     TPages::Both},
    {"LC_ALL, LC_MESSAGES, LANG",
     "The first of them that is set names the locale: the program's texts are Russian when its country is "
     "Russia, English otherwise.",
     TPages::Both},
    {"XDG_CONFIG_HOME", "The folder of the settings file (see FILES).", TPages::Window},
    {"XDG_STATE_HOME", "The folder of the error log, the run journals and the undo records (see FILES).",
     TPages::Both},
    {"XDG_DATA_HOME", "The folder of the trash that replaced originals go to (~/.local/share by default).",
     TPages::Both},
};

// A text of the help, with {bitrates} standing for the list the program takes.
QString Pick(const TText& Text, const TLangText& LangText) {
  // For example an English text "one of {bitrates} (default 256)" becomes "one of " followed by
  // BitrateList()'s comma-separated list, then "(default 256)".
  return LangText(QString::fromUtf8(Text.Russian), QString::fromUtf8(Text.English))
      .replace(QLatin1String("{bitrates}"), BitrateList());
}

// Breaks Text into lines of at most Width characters; lines after the first start at Indent.
QString Wrap(const QString& Text, int Indent, int Width) {
  // Wrap writes no indentation before the first word: the caller's term column already stands
  // there.
  QString result;
  // Starting at Indent means the first word never breaks, whatever its length.
  int column = Indent;
  // SkipEmptyParts folds runs of spaces into one; the text's own line breaks are not break points
  // and stay inside words.
  for (const QString& word : Text.split(u' ', Qt::SkipEmptyParts)) {
    // A word that would pass Width goes to a new line. With Indent 18 and Width 100, after "the"
    // the column is 21, and a next word of 79 characters (21 + 1 + 79 = 101) moves down. A word
    // longer than the line is never split and overflows.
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

// Lines of the plain help are at most this wide, but for single words longer than a line.
constexpr int kLineWidth = 100;

QString Paragraphs(std::span<const TText> Texts, const TLangText& LangText) {
  QString text;
  // Each paragraph starts and ends with a line break, so paragraphs in sequence stand with one
  // blank line between them.
  for (const TText& paragraph : Texts) text += u'\n' + Wrap(Pick(paragraph, LangText), 0, kLineWidth) + u'\n';
  return text;
}

QString Entries(std::span<const TEntry> List, const TLangText& LangText) {
  // Width of the term column, the two-space indent included; Wrap indents the text's later lines
  // to match.
  constexpr int kTermWidth = 18;
  QString text;
  for (const TEntry& entry : List) {
    QString term = QStringLiteral("  ") + QString::fromLatin1(entry.Term);
    // The +1 keeps at least one space between term and text: a term of 17 or more characters moves
    // the text to the next line, indented to the column. "  --mode N" (10) is padded to 18
    // instead.
    term = term.size() + 1 > kTermWidth ? term + u'\n' + QString(kTermWidth, u' ') : term.leftJustified(kTermWidth);
    text += term + Wrap(Pick(entry.Text, LangText), kTermWidth, kLineWidth) + u'\n';
  }
  return text;
}

// Roff takes a backslash as an escape, a line starting with "." or "'" as a request, and "-"
// as a hyphen rather than the minus sign that options are written with.
QString Roff(const QString& Text) {
  // Backslashes are escaped before hyphens, so the backslashes that the hyphens' escapes bring are
  // not doubled.
  QString out = Text;
  out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
  // The zero-width \& keeps a text starting with '.' or '\'' from being read as a request; only
  // the text's first character is checked.
  if (out.startsWith(u'.') || out.startsWith(u'\'')) out.prepend(QStringLiteral("\\&"));
  return out;
}

QString RoffItem(const QString& Term, const QString& Text) {
  // A tagged paragraph: the term in bold, the text indented under it.
  return QStringLiteral(".TP\n.B ") + Roff(Term) + u'\n' + Roff(Text) + u'\n';
}

// The title, the name line and the synopsis of a manual page (English, as every page is).
QString RoffHead(const char* Name, const char* Summary, std::span<const char* const> Synopsis) {
  // Latin-1 like the table terms, which must be ASCII.
  const QString name = QString::fromLatin1(Name);
  // No hyphenation: a file name or an option split over two lines by an added hyphen reads as another.
  QString page = QStringLiteral(".TH %1 1 \"\" \"Tagwright\" \"User Commands\"\n.nh\n").arg(Roff(name.toUpper())) +
                 QStringLiteral(".SH NAME\n") + Roff(name) + QStringLiteral(" \\- ") + Roff(QString::fromLatin1(Summary)) +
                 QStringLiteral("\n.SH SYNOPSIS\n.nf\n");
  // .nf is in force here, so each synopsis line stays a line of its own and is not filled; .fi
  // after the loop turns filling back on for the rest of the page.
  for (const char* line : Synopsis) page += Roff(QString::fromLatin1(line).simplified()) + u'\n';
  return page + QStringLiteral(".fi\n");
}

QString RoffParagraphs(std::span<const TText> Texts) {
  QString text;
  // Always English: the manual pages do not follow the user's language.
  for (const TText& paragraph : Texts) text += QStringLiteral(".PP\n") + Roff(Pick(paragraph, TLangText(false))) + u'\n';
  return text;
}

QString RoffEntries(std::span<const TEntry> List) {
  QString text;
  // Same as RoffParagraphs: English text, with {bitrates} replaced.
  for (const TEntry& entry : List) text += RoffItem(QString::fromLatin1(entry.Term), Pick(entry.Text, TLangText(false)));
  return text;
}

// The FILES and ENVIRONMENT sections of a page: the window's page lists all, the command line's
// those it uses too.
QString RoffFilesAndEnvironment(TPages Page) {
  // Builds one section from a table, keeping an entry when the page is the window's or the entry
  // is marked for both pages.
  const auto section = [Page](const char* Title, std::span<const TManEntry> List) {
    QString text = QStringLiteral(".SH ") + QString::fromLatin1(Title) + u'\n';
    for (const TManEntry& entry : List)
      if (Page == TPages::Window || entry.Pages == TPages::Both)
        text += RoffItem(QString::fromLatin1(entry.Term), QString::fromLatin1(entry.Text));
    return text;
  };
  // FILES always comes before ENVIRONMENT.
  return section("FILES", kFiles) + section("ENVIRONMENT", kEnvironment);
}

}  // namespace

// The values of kBitrates in their order, joined by ", ", for the --bitrate option's text.
QString BitrateList() {
  QStringList rates;
  for (const int rate : kBitrates) rates << QString::number(rate);
  return rates.join(QStringLiteral(", "));
}

// Order of the help: usage lines, description, work modes, options, exit statuses, each block
// headed in the chosen language.
QString HelpText(const TLangText& LangText) {
  QString text = LangText(QStringLiteral("Вызов:\n"), QStringLiteral("Usage:\n"));
  for (const char* line : kSynopsis) text += QStringLiteral("  ") + QString::fromLatin1(line) + u'\n';
  text += Paragraphs(kDescription, LangText);
  text += u'\n' + LangText(QStringLiteral("Режимы работы (--mode, по умолчанию 0):\n"),
                           QStringLiteral("Work modes (--mode, default 0):\n"));
  // One line per mode, number then caption, for modes 0 to kWorkModeCount - 1.
  for (int mode = 0; mode < kWorkModeCount; ++mode)
    text += QStringLiteral("  %1  %2\n").arg(mode).arg(WorkModeCaption(mode, LangText));
  text += u'\n' + LangText(QStringLiteral("Параметры:\n"), QStringLiteral("Options:\n")) + Entries(kOptions, LangText);
  text += u'\n' + LangText(QStringLiteral("Код завершения:\n"), QStringLiteral("Exit status:\n")) +
          Entries(kExitStatuses, LangText);
  return text;
}

QString ManPage() {
  const TLangText english(false);
  // The summary is Latin-1 and escaped by RoffHead like the name.
  QString page = RoffHead("tagwright-cli", "find the MP3 files a player cannot open, and repair them", kSynopsis);
  page += QStringLiteral(".SH DESCRIPTION\n") + RoffParagraphs(kDescription);
  page += QStringLiteral(".SS \"Work modes\"\n");
  for (int mode = 0; mode < kWorkModeCount; ++mode)
    page += RoffItem(QString::number(mode), WorkModeCaption(mode, english));
  page += QStringLiteral(".SH OPTIONS\n") + RoffEntries(kOptions);
  page += QStringLiteral(".SH \"EXIT STATUS\"\n") + RoffEntries(kExitStatuses);
  page += RoffFilesAndEnvironment(TPages::Both);
  // This literal is written as raw roff and not passed through Roff: any hyphen in it has to be
  // escaped by hand, as the window page's "tagwright\-cli" is.
  page += QStringLiteral(".SH \"SEE ALSO\"\n.BR tagwright (1),\n.BR lame (1)\n");
  return page;
}

QString WindowHelpText(const TLangText& LangText) {
  return LangText(QStringLiteral("Вызов:\n"), QStringLiteral("Usage:\n")) + QStringLiteral("  ") +
         QString::fromLatin1(kWindowSynopsis) + u'\n' + Paragraphs(kWindowDescription, LangText) + u'\n' +
         LangText(QStringLiteral("Параметры:\n"), QStringLiteral("Options:\n")) + Entries(kWindowOptions, LangText) +
         Paragraphs({&kQtOptions, 1}, LangText);
}

QString WindowManPage() {
  // The window's one synopsis line goes in as a span of one pointer.
  QString page = RoffHead("tagwright", "find the MP3 files a player cannot open, and repair them (the window)",
                          std::span(&kWindowSynopsis, 1));
  page += QStringLiteral(".SH DESCRIPTION\n") + RoffParagraphs(kWindowDescription);
  // The Qt paragraph gets its own .PP so it stands apart from the last tagged option, not indented
  // under it.
  page += QStringLiteral(".SH OPTIONS\n") + RoffEntries(kWindowOptions) + QStringLiteral(".PP\n") +
          Roff(Pick(kQtOptions, TLangText(false))) + u'\n';
  // The window's page lists every file and variable, including those marked Window only.
  page += RoffFilesAndEnvironment(TPages::Window);
  page += QStringLiteral(".SH \"SEE ALSO\"\n.BR tagwright\\-cli (1),\n.BR lame (1)\n");
  return page;
}

}  // namespace tagwright
