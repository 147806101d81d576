#include "support/Language.h"

#include <langinfo.h>
#include <locale.h>

#include <QByteArray>

namespace tagwright {

namespace {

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
  return TLangText(TLanguageDetector().LanguageExt3() == QLatin1String("RUS"));
}

namespace {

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
    {"New folder", "Новая папка", "New folder"},
};

}  // namespace

QString GetVar(const QString& VarName) {
  for (const TKeyText& text : kKeyTexts) {
    if (VarName.compare(QLatin1String(text.Key), Qt::CaseInsensitive) == 0)
      return TLangText::ForUser()(QString::fromUtf8(text.Russian), QString::fromLatin1(text.English));
  }
  return VarName;
}

bool HasKeyText(const QString& VarName) {
  for (const TKeyText& text : kKeyTexts)
    if (VarName.compare(QLatin1String(text.Key), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace tagwright
