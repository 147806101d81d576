#include "formats/CodePage.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tagwright {

namespace {

constexpr char16_t kUndefined = u'\xFFFD';

// The converter of one code page. Single-byte code pages (the Windows 125x family, 874 and the
// like) convert through two tables, so that a missing character reliably becomes "?" (the
// platform's converters substitute their own control byte) and a tag text costs no converter
// set-up; multi-byte ones go through the platform's converter.
class TConverter {
public:
  explicit TConverter(QByteArray Name) : FName(std::move(Name)) {
    // A code page is multi-byte when some high byte followed by 0xA1 makes one character (a
    // valid second byte in Shift_JIS, GBK, Big5, UHC and UTF-8 alike).
    for (int b = 0x80; b < 256 && FSingleByte; ++b) {
      QStringDecoder decoder(FName.constData());
      const char pair[2] = {char(b), char(0xA1)};
      if (QString(decoder.decode(QByteArrayView(pair, 2))).size() == 1) FSingleByte = false;
    }
    if (!FSingleByte) return;
    for (int b = 0; b < 256; ++b) {
      QStringDecoder decoder(FName.constData());
      const char byte = char(b);
      const QString one = decoder.decode(QByteArrayView(&byte, 1));
      FDecode[b] = !decoder.hasError() && one.size() == 1 ? one.at(0).unicode() : kUndefined;
      if (FDecode[b] != kUndefined && !FEncode.contains(FDecode[b])) FEncode.insert(FDecode[b], uchar(b));
    }
  }

  QByteArray Encode(QStringView Text) const {
    if (FSingleByte) {
      QByteArray out;
      out.reserve(Text.size());
      for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
          out.append('?');
          ++i;
          continue;
        }
        const auto found = FEncode.constFind(c.unicode());
        out.append(found == FEncode.cend() ? '?' : char(*found));
      }
      return out;
    }
    QStringEncoder whole(FName.constData());
    QByteArray out = whole.encode(Text);
    if (!whole.hasError()) return out;
    // Some character has no code: convert one character at a time and put "?" for those.
    out.clear();
    for (qsizetype i = 0; i < Text.size();) {
      const qsizetype n = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
      QStringEncoder one(FName.constData());
      const QByteArray bytes = one.encode(Text.mid(i, n));
      out.append(one.hasError() || bytes.isEmpty() ? QByteArray("?") : bytes);
      i += n;
    }
    return out;
  }

  QString Decode(QByteArrayView Bytes) const {
    if (FSingleByte) {
      QString out(Bytes.size(), Qt::Uninitialized);
      QChar* dst = out.data();
      for (qsizetype i = 0; i < Bytes.size(); ++i) dst[i] = QChar(FDecode[uchar(Bytes[i])]);
      return out;
    }
    QStringDecoder decoder(FName.constData());
    return decoder.decode(Bytes);
  }

private:
  QByteArray FName;
  bool FSingleByte = true;
  std::array<char16_t, 256> FDecode{};
  QHash<char16_t, uchar> FEncode;
};

QByteArray ConverterName(quint32 CodePage) {
  // The platform knows Windows code pages as "windows-N" (1250..1258, 874, 932, 936, 949, 950)
  // and the DOS ones as "cpN".
  for (const char* prefix : {"windows-", "cp"}) {
    QByteArray name = prefix + QByteArray::number(CodePage);
    if (QStringDecoder(name.constData()).isValid()) return name;
  }
  return {};
}

// Converters are built once per code page and kept for the program's life.
const TConverter* ConverterFor(quint32 CodePage) {
  static std::mutex lock;
  static QHash<quint32, std::shared_ptr<const TConverter>> made;
  const std::lock_guard guard(lock);
  if (const auto found = made.constFind(CodePage); found != made.cend()) return found->get();
  const QByteArray name = ConverterName(CodePage);
  std::shared_ptr<const TConverter> converter =
      name.isEmpty() ? nullptr : std::make_shared<const TConverter>(name);
  made.insert(CodePage, converter);
  return converter.get();
}

const TConverter& SystemConverter() {
  if (const TConverter* converter = ConverterFor(SystemCodePage())) return *converter;
  return *ConverterFor(1252);
}

const TConverter& ConverterOrSystem(quint32 CodePage) {
  if (CodePage != 0)
    if (const TConverter* converter = ConverterFor(CodePage)) return *converter;
  return SystemConverter();
}

QString CharacterTypeLocale() {
  // The precedence glibc applies to LC_CTYPE, which decides how a user's 8-bit text is read.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return QString::fromLocal8Bit(value);
  }
  return QStringLiteral("C");
}

}  // namespace

TCodePage DefaultCharCode() { return TCodePage{QStringLiteral("System default"), 0, 0}; }

quint32 CodePageForLocale(QStringView LocaleName) {
  // "ll_TT.codeset@modifier": the language and the territory decide.
  QStringView name = LocaleName;
  if (const qsizetype cut = name.indexOf(QLatin1Char('.')); cut >= 0) name = name.left(cut);
  if (const qsizetype cut = name.indexOf(QLatin1Char('@')); cut >= 0) name = name.left(cut);
  const qsizetype underscore = name.indexOf(QLatin1Char('_'));
  const QString language = name.left(underscore < 0 ? name.size() : underscore).toString().toLower();
  const QString territory = underscore < 0 ? QString() : name.mid(underscore + 1).toString().toUpper();

  struct TLanguageCodePage {
    const char* Language;
    quint32 CodePage;
  };
  static constexpr TLanguageCodePage table[] = {
      {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"ru", 1251}, {"sr", 1251}, {"uk", 1251},
      {"cs", 1250}, {"hr", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250}, {"sk", 1250},
      {"sl", 1250}, {"sq", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255},
      {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lt", 1257}, {"lv", 1257},
      {"vi", 1258}, {"th", 874},  {"ja", 932},  {"ko", 949},
  };
  if (language == QLatin1String("zh"))
    return territory == QLatin1String("TW") || territory == QLatin1String("HK") ? 950 : 936;
  for (const auto& entry : table)
    if (language == QLatin1String(entry.Language)) return entry.CodePage;
  return 1252;
}

quint32 SystemCodePage() {
  if (const char* forced = std::getenv("TAGWRIGHT_CODEPAGE"); forced && *forced) {
    bool ok = false;
    const quint32 number = QByteArray(forced).trimmed().toUInt(&ok);
    if (ok && number != 0 && ConverterFor(number)) return number;
  }
  return CodePageForLocale(CharacterTypeLocale());
}

bool CodePageSupported(quint32 CodePage) { return CodePage == 0 || ConverterFor(CodePage) != nullptr; }

QByteArray EncodeCodePage(QStringView Text, quint32 CodePage) {
  return ConverterOrSystem(CodePage).Encode(Text);
}

QString DecodeCodePage(QByteArrayView Bytes, quint32 CodePage) {
  return ConverterOrSystem(CodePage).Decode(Bytes);
}

std::optional<QString> TryDecodeCodePage(QByteArrayView Bytes, quint32 CodePage) {
  if (CodePage == 0) return SystemConverter().Decode(Bytes);
  const TConverter* converter = ConverterFor(CodePage);
  if (!converter) return std::nullopt;
  return converter->Decode(Bytes);
}

}  // namespace tagwright
