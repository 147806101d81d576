#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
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
//
// A placement put back always fits the work area of the screen it lands on (the one it covers
// most): a size kept from a bigger monitor, or a damaged file's, would leave buttons out of reach
// (and a window of 99999 pixels takes gigabytes to draw), and a position kept from a bigger
// desktop could leave little more than a corner in view. Once the desktop has framed the shown
// window, which it tells only then, the window is fitted again with its frame.
void ReadFormState(const TIniFile32& Ini, const QString& Section, const QString& Ident, QWidget& Form,
                   TStateOptions Options);
void WriteFormState(TIniFile32& Ini, const QString& Section, const QString& Ident, const QWidget& Form,
                    TStateOptions Options);

// A window's placement (Placement: the position of its frame, the size of its inside) moved and
// sized to lie wholly within Area, the desktop putting Frame around it: the inside grows to
// Minimum, then shrinks to what Area leaves it (Area wins over Minimum), and the frame is moved
// in where it sticks out.
QRect FitIntoArea(const QRect& Placement, const QMargins& Frame, const QRect& Area, const QSize& Minimum);

}  // namespace tagwright
