/*
 * Turns the outcomes of a run into text: stable names for reports and a sentence in Russian or
 * English for a person. Each reason code has one row in kReasons, reached by its numeric value
 * through TextOf, and a compile-time check keeps row and code in step. ReasonName and ReasonCodeOf
 * map a code to its name and back, and ReasonSentence builds the sentence in the chosen language.
 * The other functions give fixed names for errno causes, file actions and file results, each
 * through a switch, with no state shared between calls.
 */
#include "app/RunReport.h"

#include <cerrno>
#include <array>

#include "support/FileName.h"

namespace tagwright {

namespace {

// One row of the table. Name is the machine name that ReasonName writes and ReasonCodeOf reads
// back; it is empty only for None.
struct TReasonText {
  TReasonCode Code;
  const char* Name;
  const char* Russian;  // UTF-8
  // ReasonSentence reads this with QString::fromLatin1, so it has to stay within Latin-1, while
  // Russian is decoded as UTF-8.
  const char* English;
};

// Indexed by TReasonCode. The detail, when there is one, follows the sentence after a colon.
constexpr std::array<TReasonText, 30> kReasons{{
    {TReasonCode::None, "", "", ""},
    {TReasonCode::Plays, "plays", "Файл воспроизводится", "The file plays"},
    {TReasonCode::NotFound, "not-found", "Файл не найден", "The file is not there"},
    {TReasonCode::NotAFile, "not-a-file", "Это не файл (каталог или устройство)",
     "This is not a file (a folder or a device)"},
    {TReasonCode::EmptyFile, "empty-file", "Файл пуст (0 байт)", "The file is empty (0 bytes)"},
    {TReasonCode::Unreadable, "unreadable", "Файл не удалось прочитать", "The file could not be read"},
    {TReasonCode::NoSoundOutput, "no-sound-output", "Нет устройства вывода звука, проверить файл нельзя",
     "There is no sound output device, so the file could not be tried"},
    {TReasonCode::NoAudio, "no-audio", "В начале файла нет звука, который узнал бы проигрыватель",
     "No audio a player knows was found at the start of the file"},
    {TReasonCode::UnsupportedFormat, "unsupported-format", "Формат звука не поддерживается",
     "The audio is in a format no decoder here reads"},
    {TReasonCode::DecoderError, "decoder-error", "Декодер не смог открыть файл",
     "The decoder could not open the file"},
    {TReasonCode::NoLength, "no-length", "Файл открывается, но звук в нём не имеет длительности",
     "The file opens but its audio lasts no time"},
    {TReasonCode::Truncated, "truncated", "Звук обрезан", "The audio is cut short"},
    {TReasonCode::Damaged, "damaged", "Звук повреждён", "The audio is damaged"},
    {TReasonCode::JunkBeforeAudio, "junk-before-audio", "Перед звуком посторонние данные",
     "Something that is not audio comes before the audio"},
    {TReasonCode::TagWriteFailed, "tag-write-failed", "Не удалось записать теги", "The tags could not be written"},
    {TReasonCode::StillUnplayable, "still-unplayable", "Теги перезаписаны, но файл всё равно не воспроизводится",
     "The tags were rewritten, but the file still does not play"},
    {TReasonCode::TempFileFailed, "temp-file-failed", "Не удалось создать временный файл для кодировщика",
     "The encoder's temporary file could not be created"},
    {TReasonCode::EncoderNotStarted, "encoder-not-started", "Кодировщик не запустился", "The encoder did not start"},
    {TReasonCode::EncoderFailed, "encoder-failed", "Кодировщик завершился с ошибкой", "The encoder failed"},
    {TReasonCode::EncoderHung, "encoder-hung", "Кодировщик завис и был остановлен",
     "The encoder hung and was stopped"},
    {TReasonCode::EncoderOutputEmpty, "encoder-output-empty", "Кодировщик ничего не записал",
     "The encoder wrote nothing"},
    {TReasonCode::EncodedUnplayable, "encoded-unplayable", "Перекодированный файл не воспроизводится",
     "The re-encoded file does not play"},
    {TReasonCode::EncoderOutputShort, "encoder-output-short",
     "Перекодированный файл короче или длиннее исходного; исходный файл оставлен",
     "The re-encoded file is shorter or longer than its source; the source was kept"},
    {TReasonCode::SourceVanished, "source-vanished", "Исходный файл исчез во время перекодировки",
     "The source file went away while it was re-encoded"},
    {TReasonCode::SourceChanged, "source-changed",
     "Исходный файл изменился во время перекодировки; он оставлен как есть, новый файл удалён",
     "The source file changed while it was re-encoded; it was left as it is and the new file dropped"},
    {TReasonCode::BackupFailed, "backup-failed", "Не удалось сохранить оригинал (резервная копия или корзина)",
     "The original could not be kept (backup or trash)"},
    {TReasonCode::NameTaken, "name-taken", "Имя для нового файла уже занято другим файлом",
     "The new file's name belongs to another file"},
    {TReasonCode::ReplaceFailed, "replace-failed", "Не удалось поставить новый файл на место исходного",
     "The new file could not be put in the source's place"},
    {TReasonCode::SymbolicLink, "symbolic-link",
     "Это символическая ссылка: исправление заменило бы её файлом; исправьте файл, на который она указывает",
     "The file is a symbolic link: a repair would put a file in its place; repair the file it points to"},
    {TReasonCode::Stopped, "stopped", "Запуск остановлен; файл оставлен как был",
     "The run was stopped; the file is as it was"},
}};

// Row i must carry the code whose value is i, which lets TextOf index the table directly, and the
// table must end at Stopped. With 30 rows, Stopped has to have the value 29.
constexpr bool InCodeOrder() {
  for (size_t i = 0; i < kReasons.size(); ++i)
    if (size_t(kReasons[i].Code) != i) return false;
  return kReasons.size() == size_t(TReasonCode::Stopped) + 1;
}
// A row added, removed or moved without the same change to the enumeration fails the build here,
// not at run time.
static_assert(InCodeOrder(), "one row per reason code, in the enumeration's order");

// A value outside the table, such as one cast from a bad integer, falls back to row 0 (None),
// whose texts are empty, instead of reading past the array.
const TReasonText& TextOf(TReasonCode Code) {
  const auto index = size_t(Code);
  return kReasons[index < kReasons.size() ? index : 0];
}

}  // namespace

// The names are plain ASCII, so reading them as Latin-1 loses nothing.
QString ReasonName(TReasonCode Code) { return QString::fromLatin1(TextOf(Code).Name); }

// Searches all 30 rows in turn. An empty name never matches, not even None's empty name, and an
// unknown name also gives None, so None also means that no row has this name.
// ReasonCodeOf(ReasonName(c)) gives back c for every row.
TReasonCode ReasonCodeOf(const QString& Name) {
  for (const TReasonText& reason : kReasons)
    if (!Name.isEmpty() && Name == QLatin1String(reason.Name)) return reason.Code;
  return TReasonCode::None;
}

// LangText chooses one of the two sentences; Folder fills %1 and the system's reason for Errno
// fills %2.
QString UnreadableFolderText(const QString& Folder, int Errno, const TLangText& LangText) {
  return LangText(QStringLiteral("Не удалось прочитать каталог %1: %2"), QStringLiteral("Could not read the folder %1: %2"))
      .arg(Folder, SystemReason(Errno));
}

// For example, Truncated with Detail "12 s of 180 s" becomes "The audio is cut short: 12 s of 180
// s" when LangText picks English.
QString ReasonSentence(const TReason& Reason, const TLangText& LangText) {
  const TReasonText& text = TextOf(Reason.Code);
  QString sentence = LangText(QString::fromUtf8(text.Russian), QString::fromLatin1(text.English));
  if (!Reason.Detail.isEmpty()) sentence += QStringLiteral(": ") + Reason.Detail;
  return sentence;
}

// Groups errno values into a few stable names. EACCES and EPERM both give "permission-denied", and
// ENOSPC and EDQUOT both give "disk-full". Zero gives an empty string, meaning no cause, and any
// value not listed gives "system-error".
QString CauseName(int Errno) {
  switch (Errno) {
    case 0: return {};
    case EACCES:
    case EPERM: return QStringLiteral("permission-denied");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("disk-full");
    case EROFS: return QStringLiteral("read-only-file-system");
    case ENOENT: return QStringLiteral("not-found");
    case EIO: return QStringLiteral("io-error");
    default: return QStringLiteral("system-error");
  }
}

// A fixed name for each action. Both steps of RewriteTagsThenReencode appear in one name, joined
// by "+".
QString ActionName(TFileAction Action) {
  switch (Action) {
    case TFileAction::None: return QStringLiteral("none");
    case TFileAction::RewriteTags: return QStringLiteral("rewrite-tags");
    case TFileAction::Reencode: return QStringLiteral("re-encode");
    case TFileAction::RewriteTagsThenReencode: return QStringLiteral("rewrite-tags+re-encode");
  }
  // Reached only for a value outside the enumeration, which then gets an empty name.
  return {};
}

// Each result gets one lower-case name for reports.
QString ResultName(TFileResult Result) {
  switch (Result) {
    case TFileResult::Playable: return QStringLiteral("playable");
    case TFileResult::Unplayable: return QStringLiteral("unplayable");
    case TFileResult::Unchanged: return QStringLiteral("unchanged");
    case TFileResult::Done: return QStringLiteral("done");
    case TFileResult::Fixed: return QStringLiteral("fixed");
    case TFileResult::Failed: return QStringLiteral("failed");
    case TFileResult::Stopped: return QStringLiteral("stopped");
    case TFileResult::Planned: return QStringLiteral("planned");
  }
  // As with ActionName, a value outside the enumeration gets an empty name.
  return {};
}

}  // namespace tagwright
