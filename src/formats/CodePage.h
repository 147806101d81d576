#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tagwright {

// How 8-bit tag text is converted: a Windows code page number, 0 standing for the system's one.
// Description and Index only travel with the record (a settings list shows them).
struct TCodePage {
  QString Description;
  quint32 CodePage = 0;
  qint32 Index = 0;
};

// What every tag and frame starts with: the system's code page.
TCodePage DefaultCharCode();

// The system's 8-bit code page: TAGWRIGHT_CODEPAGE when it holds a code page this system can
// convert, else the one Windows assigns to the language of the character-type locale (LC_ALL,
// LC_CTYPE, LANG), 1252 for any language without its own.
quint32 SystemCodePage();
// The code page Windows assigns to a locale name such as "ru_RU.UTF-8" or "zh_TW".
quint32 CodePageForLocale(QStringView LocaleName);

// Whether this system can convert text of CodePage (0 is always convertible).
bool CodePageSupported(quint32 CodePage);

// Text to bytes of CodePage (0 = the system's). A character the code page lacks becomes "?".
// An unsupported code page converts as the system's.
QByteArray EncodeCodePage(QStringView Text, quint32 CodePage = 0);
// Bytes of CodePage (0 = the system's) to text. Bytes that stand for no character become U+FFFD.
// An unsupported code page converts as the system's.
QString DecodeCodePage(QByteArrayView Bytes, quint32 CodePage = 0);
// The same, but nothing for a code page this system cannot convert, so that a caller holding a
// chosen code page can fall back to the system's.
std::optional<QString> TryDecodeCodePage(QByteArrayView Bytes, quint32 CodePage);

}  // namespace tagwright
