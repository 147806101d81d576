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

QString GetVar(const QString& VarName) { return VarName; }

}  // namespace tagwright
