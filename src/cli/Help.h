#pragma once

#include <QString>

#include "support/Language.h"

namespace tagwright {

// The help of both programs, kept once and shown two ways: as the text of --help, in the user's
// language, and as the manual pages (English), made from it at build time. The pages share the
// files and environment variables the programs use.
// tagwright-cli's: its --help and tagwright-cli.1.
QString HelpText(const TLangText& LangText);
QString ManPage();
// The window program's (tagwright): what it is, where its command-line twin and the manual are,
// its few options; its --help and tagwright.1.
QString WindowHelpText(const TLangText& LangText);
QString WindowManPage();
// The bit rates --bitrate takes, as "32, 40, ... 320".
QString BitrateList();

}  // namespace tagwright
