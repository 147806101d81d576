#pragma once

#include <QIcon>
#include <QRect>
#include <QString>

class QAbstractButton;
class QWidget;

namespace tagwright {

// The layouts' pixel sizes were drawn for an 8-point font at 96 dots per inch; they grow with
// the desktop's font (never shrink below the drawing), so that nothing is clipped.
int Scaled(int Pixels, const QWidget* Widget = nullptr);

// The title the program gives itself at start-up; the platform shows it after each window's own.
QString ApplicationTitle();

// The program's main window while it is shown, else null.
QWidget* VisibleMainWindow();

// The work area of the monitor that shows Widget (or the main window, or the primary monitor).
QRect WorkAreaFor(const QWidget* Widget);

// An icon of the desktop's theme, or the style's own when the theme has none.
QIcon ThemeIcon(const char* Name, int StandardPixmap);

// Enter and Return press the button while it has the focus, as Space does. Qt does that for the
// push buttons of a dialog only; people expect it of every button they have tabbed to.
void ClickOnEnter(QAbstractButton& Button);

// A path as a shell would read its leading "~" or "~user": the home folder ($HOME, else the
// user's entry in the password database). Any other path, or "~user" of no known user, is kept.
QString ExpandHome(const QString& Path);

}  // namespace tagwright
