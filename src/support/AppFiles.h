#pragma once

#include <QString>

namespace tagwright {

// The running program's executable, as a full path.
QString ExePath();

// The executable's folder when this process may write there (a build folder or a portable copy),
// else empty: an installed program keeps its files in the user's own folders instead.
QString WritableExeFolder();

// The desktop program's settings file: the executable's name with ".ini" in place of its
// extension, beside it when that folder is writable, else $XDG_CONFIG_HOME/tagwright/tagwright.ini.
QString SettingsFileName();

}  // namespace tagwright
