#pragma once

#include <QString>

#include "support/IniFile.h"

class QWidget;

namespace tagwright {

// The monitors as the settings store checks a window's placement against them; a lost window is
// brought back to the work area of the monitor showing the main window (the primary one without).
TDesktop CurrentDesktop();

// Keep a window's placement in the settings and put it back. A maximised window keeps its normal
// placement too, so that it comes back the same size when it is restored; a window closed while
// minimised comes back shown normally.
void ReadFormState(const TIniFile32& Ini, const QString& Section, const QString& Ident, QWidget& Form,
                   TStateOptions Options);
void WriteFormState(TIniFile32& Ini, const QString& Section, const QString& Ident, const QWidget& Form,
                    TStateOptions Options);

}  // namespace tagwright
