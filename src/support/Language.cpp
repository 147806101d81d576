/*
 * Chooses the user's language from the locale's three-letter country code and turns message keys
 * into text: a table filled from language files comes first, the built-in Russian and English
 * pairs second, and the key itself last. A single process-wide manager, guarded by one mutex,
 * holds that table, the language folder and every language file opened so far. LoadFormTexts opens
 * the language files, returns a dialog's captions and passes each file's Messages section to
 * SetVar, so a file's messages reach the lookup only after some dialog has loaded its texts.
 */
#include "support/Language.h"

#include <langinfo.h>
#include <locale.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "support/AppFiles.h"
#include "support/IniFile.h"

namespace tagwright {

namespace {

// Only the address category of the named locale is loaded; a name glibc does not know gives an
// empty code, and the detector is then not valid. The code string belongs to the locale object, so
// it is copied into a QString before freelocale.
QString CountryAb3(const QString& LocaleName) {
  const QByteArray name = LocaleName.toLocal8Bit();
  locale_t loc = newlocale(LC_ADDRESS_MASK, name.constData(), locale_t(nullptr));
  if (loc == locale_t(nullptr)) return {};
  const char* ab3 = nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB3, loc);
  QString result = ab3 ? QString::fromUtf8(ab3).trimmed() : QString();
  freelocale(loc);
  return result;
}

}  // namespace

// An empty variable counts as unset: with LC_ALL="" and LANG=ru_RU.UTF-8 the answer is
// "ru_RU.UTF-8".
QString TLanguageDetector::UserLocaleName() {
  // The same precedence glibc applies to LC_MESSAGES.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(var);
    if (!value.isEmpty()) return QString::fromLocal8Bit(value);
  }
  return QStringLiteral("C");
}

TLanguageDetector::TLanguageDetector() : TLanguageDetector(UserLocaleName()) {}

TLanguageDetector::TLanguageDetector(const QString& LocaleName)
    : FLocaleName(LocaleName), FExt3(CountryAb3(LocaleName)) {}

TLangText TLangText::ForUser() {
  // Asked while a failure's message is made, between the failing call and the reading of its errno.
  const int failure = errno;
  // A new detector is built on each call, so a change to the environment's locale shows in the
  // next message.
  const TLangText lang(TLanguageDetector().LanguageExt3() == QLatin1String("RUS"));
  errno = failure;
  return lang;
}

namespace {

// The message table of the lookup, and the language files read so far.
struct TLanguageManager {
  // Guards Messages, Folder and Files alike; every function here holds it only for its own short
  // step.
  std::mutex Lock;
  QHash<QString, QString> Messages;  // by the key in lower case
  QString Folder;
  // Keyed by full path. Entries are never erased, so a pointer taken under the lock stays valid
  // after the lock is released.
  std::map<QString, std::unique_ptr<TIniFile32>> Files;
};

TLanguageManager& Manager() {
  static TLanguageManager manager;
  return manager;
}

// "One ## Two" becomes "One" and "Two" on separate lines; the spaces on each side of ## go with
// it.
QString LineBreaks(QString Value) { return Value.replace(QLatin1StringView(" ## "), QLatin1StringView("\n")); }

constexpr const char* kLanguageFileNames[] = {"CommonENG.lng", "Common.lng", "ENG.lng", ".lng"};

struct TKeyText {
  const char* Key;
  const char* Russian;  // UTF-8
  const char* English;
};

// Every key the program looks up. A key missing here would reach the user as itself.
constexpr TKeyText kKeyTexts[] = {
    {"Channel_Stereo", "Стерео", "Stereo"},
    {"Channel_JointStereo", "Joint Stereo", "Joint Stereo"},
    {"Channel_DualChannel", "Два канала", "Dual Channel"},
    {"Channel_Mono", "Моно", "Mono"},
    {"Error.FileNotFound", "Файл не найден", "The file was not found"},
    {"Error.ZeroFileSize", "Файл пуст (0 байт)", "The file is empty (0 bytes)"},
    {"Error.NoSoundDevices", "Нет устройства вывода звука", "There is no sound output device"},
    {"Error.FileIsNotSupported", "Формат файла не поддерживается", "The file's format is not supported"},
    {"Error.StreamIsNotSupported", "Формат потока не поддерживается", "The stream's format is not supported"},
    {"Error.MixerNotFound", "Микшер не найден", "The mixer was not found"},
    {"Device.Default", "По умолчанию", "Default"},
    {"Playback", "Воспроизведение", "Playback"},
    {"Record", "Запись", "Record"},
    {"Ok", "ОК", "OK"},
    {"Yes", "Да", "Yes"},
    {"No", "Нет", "No"},
    {"Cancel", "Отмена", "Cancel"},
    {"Error", "Ошибка", "Error"},
    {"Warning", "Предупреждение", "Warning"},
    {"Information", "Информация", "Information"},
    {"Question", "Вопрос", "Question"},
    {"New folder", "Новая папка", "New folder"},
};

}  // namespace

// The lock is released before the built-in table is searched, since that search and ForUser touch
// no shared state.
QString GetVar(const QString& VarName) {
  {
    TLanguageManager& manager = Manager();
    const std::lock_guard lock(manager.Lock);
    const auto given = manager.Messages.constFind(VarName.toLower());
    if (given != manager.Messages.cend()) return *given;
  }
  for (const TKeyText& text : kKeyTexts) {
    if (VarName.compare(QLatin1String(text.Key), Qt::CaseInsensitive) == 0)
      return TLangText::ForUser()(QString::fromUtf8(text.Russian), QString::fromLatin1(text.English));
  }
  return VarName;
}

bool HasKeyText(const QString& VarName) {
  for (const TKeyText& text : kKeyTexts)
    if (VarName.compare(QLatin1String(text.Key), Qt::CaseInsensitive) == 0) return true;
  TLanguageManager& manager = Manager();
  const std::lock_guard lock(manager.Lock);
  return manager.Messages.contains(VarName.toLower());
}

void SetVar(const QString& VarName, const QString& VarValue) {
  TLanguageManager& manager = Manager();
  const std::lock_guard lock(manager.Lock);
  manager.Messages.insert(VarName.toLower(), VarValue);
}

// "Copied %1 of %2" with {"3", "5"} gives "Copied 3 of 5". Only one digit is read, so "%10" gives
// the first argument followed by "0"; "%0" and numbers beyond the list stay as written.
QString GetVarFormat(const QString& VarName, const QStringList& Arguments) {
  const QString pattern = GetVar(VarName);
  QString text;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
      const int number = pattern[i + 1].digitValue();
      if (number >= 1 && number <= Arguments.size()) {
        text += Arguments[number - 1];
        ++i;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

QString LanguageFolder() {
  TLanguageManager& manager = Manager();
  {
    const std::lock_guard lock(manager.Lock);
    if (!manager.Folder.isEmpty()) return manager.Folder;
  }
  // The default is worked out outside the lock and is not stored, so a later SetLanguageFolder
  // with an empty folder falls back to it again.
  return QFileInfo(SettingsFileName()).absolutePath();
}

void SetLanguageFolder(const QString& Folder) {
  TLanguageManager& manager = Manager();
  const std::lock_guard lock(manager.Lock);
  manager.Folder = Folder;
}

QList<TFormText> LoadFormTexts(const QString& Section) {
  const QDir folder(LanguageFolder());
  QList<const TIniFile32*> files;
  {
    TLanguageManager& manager = Manager();
    const std::lock_guard lock(manager.Lock);
    for (const char* name : kLanguageFileNames) {
      const QString path = folder.filePath(QString::fromLatin1(name));
      auto& file = manager.Files[path];
      // Opened without auto-save, so the program never writes a language file back.
      if (!file) file = std::make_unique<TIniFile32>(path, false);
      // A file that is missing now and appears later is not read: each name is looked at once.
      if (!file->ReadSections().isEmpty()) files << file.get();
    }
  }
  // Entries follow file order, so a later file's caption for the same path comes after an earlier
  // file's.
  QList<TFormText> texts;
  for (const TIniFile32* file : std::as_const(files))
    for (const auto& [key, value] : file->ReadSectionValues(Section))
      if (!value.isEmpty()) texts.append({key, LineBreaks(value)});
  // Runs after the lock is released because SetVar takes the same non-recursive mutex. Each insert
  // replaces the previous text, so a later file's message wins.
  for (const TIniFile32* file : std::as_const(files))
    for (const auto& [key, value] : file->ReadSectionValues(QStringLiteral("Messages")))
      if (!value.isEmpty()) SetVar(key, LineBreaks(value));
  return texts;
}

}  // namespace tagwright
