#pragma once

#include <QApplication>

#include "support/Language.h"

namespace tagwright {

// Qt's own texts (the edits' and the log's context menus, the file dialog, the standard buttons)
// in the language the program shows: Qt's Russian translation (qtbase_ru.qm of Debian's
// qt6-translations-l10n) for a Russian interface, Qt's built-in English otherwise. Replaces what
// an earlier call installed. False when the Russian translation is not installed: Qt's texts then
// stay English.
bool UseQtTranslation(const TLangText& LangText);

// The desktop program's application object: an error that escapes an event handler is reported
// (error log and error window) instead of ending the program. Qt's texts follow the user's
// language (UseQtTranslation).
class TApplication final : public QApplication {
public:
  TApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace tagwright
