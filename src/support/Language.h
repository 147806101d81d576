#pragma once

#include <QString>

namespace tagwright {

// Finds the user's locale (LC_ALL, LC_MESSAGES, LANG) and its three-letter country code as glibc
// states it (RUS for ru_RU and tt_RU, UKR for ru_UA).
class TLanguageDetector {
public:
  TLanguageDetector();
  explicit TLanguageDetector(const QString& LocaleName);  // for a given locale, e.g. "ru_RU.UTF-8"

  bool IsValid() const { return !FExt3.isEmpty(); }
  QString LanguageExt3() const { return FExt3; }
  QString LocaleName() const { return FLocaleName; }

  // The locale name the user's environment selects for messages, "C" when none is set.
  static QString UserLocaleName();

private:
  QString FLocaleName;
  QString FExt3;
};

// Chooses between the Russian and the English text of every message the window and the run show.
class TLangText {
public:
  explicit TLangText(bool RussianUI) : FRussian(RussianUI) {}
  static TLangText ForUser();  // Russian exactly when the user's country is Russia
  bool IsRussianUI() const { return FRussian; }
  QString operator()(const QString& Russian, const QString& English) const {
    return FRussian ? Russian : English;
  }

private:
  bool FRussian;
};

// The translation lookup: key in, text out, in the user's language (as TLangText::ForUser
// chooses). Keys are compared without regard to case; an unknown key comes back as itself.
QString GetVar(const QString& VarName);
// Whether the lookup has a text for the key.
bool HasKeyText(const QString& VarName);

}  // namespace tagwright
