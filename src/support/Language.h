#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
  // Russian exactly when the user's country is Russia. Leaves errno as it was.
  static TLangText ForUser();
  bool IsRussianUI() const { return FRussian; }
  QString operator()(const QString& Russian, const QString& English) const {
    return FRussian ? Russian : English;
  }

private:
  bool FRussian;
};

// A message's text in the user's language, for the layers that are handed no TLangText (the file,
// tag and process classes): chosen when the message is made, as TLangText::ForUser says. Messages
// are rare, so asking the environment each time costs nothing that matters; do not call it on a
// path that runs without a failure.
inline QString UserText(const QString& Russian, const QString& English) {
  return TLangText::ForUser()(Russian, English);
}

// A text of both languages fixed at compile time: a row of a table, a word a message puts in.
struct TBilingualText {
  const char16_t* Russian;
  const char16_t* English;
  QString ForUser() const { return UserText(QString::fromUtf16(Russian), QString::fromUtf16(English)); }
};

// The translation lookup: key in, text out, in the user's language (as TLangText::ForUser
// chooses). Keys are compared without regard to case. A text a language file gave (SetVar) comes
// first, then the program's own; an unknown key comes back as itself. May be called from any
// thread.
QString GetVar(const QString& VarName);
// Whether the lookup has a text for the key.
bool HasKeyText(const QString& VarName);
void SetVar(const QString& VarName, const QString& VarValue);
// GetVar(VarName) with %1, %2 ... replaced by the arguments, in one pass (an argument's own "%1"
// stays as it is). A text without such places comes back unchanged.
QString GetVarFormat(const QString& VarName, const QStringList& Arguments);

// Optional language files let a person replace the captions of the dialogs that carry a language
// section (and add texts for the lookup). They are looked for in the language folder, the folder
// of the settings file unless set otherwise, under the names CommonENG.lng, Common.lng, ENG.lng
// and .lng, loaded in that order so that a later file wins.
QString LanguageFolder();
void SetLanguageFolder(const QString& Folder);  // empty: back to the settings file's folder

// One caption of a dialog's control from a language file: Path names the control from the dialog
// down by names, dot-separated, and ends with the property ("Button_Ok.Caption").
struct TFormText {
  QString Path;
  QString Value;
};

// Reads every language file that exists for the dialog whose language section is Section: its
// non-empty values in load order (" ## " standing for a line break), and each file's "Messages"
// section into the lookup table. Each file is read once in the program's life.
QList<TFormText> LoadFormTexts(const QString& Section);

}  // namespace tagwright
