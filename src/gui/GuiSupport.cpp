/*
 * Small helpers the windows share: layout pixels scaled by the font, the visible main window and a
 * monitor's work area, theme icons with a style fallback, Enter-to-click for buttons, and a
 * shell-like leading "~" for paths. No state is kept here. ClickOnEnter leaves a filter object
 * parented to its button, and ExpandHome reads the environment or the password database through
 * HomeOf.
 */
#include "gui/GuiSupport.h"

#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/FileName.h"

namespace tagwright {

namespace {

constexpr double kDesignLineHeight = 13.0;  // an 8-point Tahoma line at 96 dots per inch

// The filter casts the watched object to QAbstractButton, which holds because ClickOnEnter
// installs it only on a button.
class TEnterClicks final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Only a bare key or the keypad's Enter passes; Ctrl+Enter and the like go on to other
    // handlers.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = static_cast<QAbstractButton*>(Watched);
    // A key held down presses the button once.
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
  }
};

// The home folder of User (the current user when empty), as its bytes.
QByteArray HomeOf(const QString& User) {
  if (User.isEmpty() && !qEnvironmentVariableIsEmpty("HOME")) return qgetenv("HOME");
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report; the buffer is then 16384 bytes.
  std::vector<char> buffer(size_t(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  const int error = User.isEmpty()
                        ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                        : ::getpwnam_r(EncodeFileName(User).constData(), &entry, buffer.data(), buffer.size(), &found);
  return error == 0 && found && found->pw_dir ? QByteArray(found->pw_dir) : QByteArray();
}

}  // namespace

int Scaled(int Pixels, const QWidget* Widget) {
  const QFont font = Widget ? Widget->font() : QApplication::font();
  // A 16-pixel line gives a factor of 16/13 ≈ 1.23, so Scaled(24) is 30. A smaller font keeps the
  // factor at 1.
  const double factor = std::max(1.0, QFontMetricsF(font).height() / kDesignLineHeight);
  return int(std::lround(Pixels * factor));
}

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

QWidget* VisibleMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
  return nullptr;
}

QRect WorkAreaFor(const QWidget* Widget) {
  const QWidget* anchor = Widget && Widget->isVisible() ? Widget : VisibleMainWindow();
  QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, a 1024×768 area at the origin is returned.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QIcon ThemeIcon(const char* Name, int StandardPixmap) {
  return QIcon::fromTheme(QString::fromLatin1(Name),
                          QApplication::style()->standardIcon(QStyle::StandardPixmap(StandardPixmap)));
}

void ClickOnEnter(QAbstractButton& Button) { Button.installEventFilter(new TEnterClicks(&Button)); }

QString ExpandHome(const QString& Path) {
  if (!Path.startsWith(u'~')) return Path;
  const qsizetype slash = Path.indexOf(u'/');
  // For "~bob/music" the slash is at 4 and the user is "bob". For "~" or "~/x" the user is empty,
  // which means the current user.
  const QByteArray home = HomeOf(Path.mid(1, slash < 0 ? -1 : slash - 1));
  if (home.isEmpty()) return Path;
  return DecodeFileName(home) + (slash < 0 ? QString() : Path.mid(slash));
}

}  // namespace tagwright
