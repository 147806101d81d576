#pragma once

#include <QString>

#include "support/Language.h"

namespace tagwright {

// The help of tagwright-cli, kept once and shown two ways: as the text of --help, in the
// user's language, and as the manual page tagwright-cli.1 (English), made from it at build time.
QString HelpText(const TLangText& LangText);
QString ManPage();
// The bit rates --bitrate takes, as "32, 40, ... 320".
QString BitrateList();

}  // namespace tagwright
