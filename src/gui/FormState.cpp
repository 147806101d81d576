#include "gui/FormState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "gui/GuiSupport.h"

namespace tagwright {

namespace {

constexpr int kNormal = 0;
constexpr int kMaximised = 2;

}  // namespace

TDesktop CurrentDesktop() {
  TDesktop desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop.Monitors << screen->geometry();
  desktop.WorkArea = WorkAreaFor(nullptr);
  return desktop;
}

void ReadFormState(const TIniFile32& Ini, const QString& Section, const QString& Ident, QWidget& Form,
                   TStateOptions Options) {
  TFormState state{QRect(Form.pos(), Form.size()), Form.isMaximized() ? kMaximised : kNormal};
  Ini.StateRead(Section, Ident, state, Options, CurrentDesktop());
  if (Options.testFlag(soPosition)) Form.move(state.Geometry.topLeft());
  if (Options.testFlag(soSize)) Form.resize(state.Geometry.size());
  Form.setWindowState(state.WindowState == kMaximised ? Qt::WindowMaximized : Qt::WindowNoState);
}

void WriteFormState(TIniFile32& Ini, const QString& Section, const QString& Ident, const QWidget& Form,
                    TStateOptions Options) {
  TFormState state{QRect(Form.pos(), Form.size()), Form.isMaximized() ? kMaximised : kNormal};
  if (Form.isMaximized() || Form.isMinimized()) {
    // The normal placement, with its position moved from the inside to the frame as pos() has it.
    const QRect normal = Form.normalGeometry();
    if (normal.isValid()) state.Geometry = QRect(normal.topLeft() - (Form.geometry().topLeft() - Form.pos()), normal.size());
  }
  Ini.StateWrite(Section, Ident, state, Options);
}

}  // namespace tagwright
