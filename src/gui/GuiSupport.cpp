#include "gui/GuiSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tagwright {

namespace {

constexpr double kDesignLineHeight = 13.0;  // an 8-point Tahoma line at 96 dots per inch

}  // namespace

int Scaled(int Pixels, const QWidget* Widget) {
  const QFont font = Widget ? Widget->font() : QApplication::font();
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
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QIcon ThemeIcon(const char* Name, int StandardPixmap) {
  return QIcon::fromTheme(QString::fromLatin1(Name),
                          QApplication::style()->standardIcon(QStyle::StandardPixmap(StandardPixmap)));
}

}  // namespace tagwright
