#include "gui/FormState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "gui/GuiSupport.h"

namespace tagwright {

namespace {

constexpr int kNormal = 0;
constexpr int kMaximised = 2;

// What the desktop puts around the window; nothing before it is shown and framed.
QMargins FrameOf(const QWidget& Form) {
  const QWindow* window = Form.windowHandle();
  return window ? window->frameMargins() : QMargins();
}

// The work area of the screen that a frame at Frame would cover most (the primary one when it
// covers none).
QRect WorkAreaAt(const QRect& Frame) {
  const QScreen* best = QGuiApplication::primaryScreen();
  qint64 bestShown = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shown = Frame & screen->geometry();
    if (const qint64 area = qint64(shown.width()) * shown.height(); !shown.isEmpty() && area > bestShown) {
      best = screen;
      bestShown = area;
    }
  }
  return best ? best->availableGeometry() : WorkAreaFor(nullptr);
}

// Fits the window at Position (its frame) and Size (its inside) into the work area of its screen.
// A minimum the area cannot hold gives way: a window squeezed onto a small screen can still be
// used, one reaching past its edge cannot. The position is applied only with Move.
void FitOnScreen(QWidget& Form, const QPoint& Position, const QSize& Size, bool Move) {
  const QMargins frame = FrameOf(Form);
  const QRect fitted = FitIntoArea(QRect(Position, Size), frame, WorkAreaAt(QRect(Position, Size.grownBy(frame))),
                                   Form.minimumSize());
  if (const QSize minimum = Form.minimumSize(); minimum.boundedTo(fitted.size()) != minimum)
    Form.setMinimumSize(minimum.boundedTo(fitted.size()));
  if (Move) Form.move(fitted.topLeft());
  Form.resize(fitted.size());
}

// Fits a shown window once more as soon as the desktop has told its frame (which it does only
// once it has framed the window), and then goes. A window shown maximised is the desktop's to place.
class TFramedFit final : public QObject {
public:
  explicit TFramedFit(QWidget& Form) : QObject(&Form), FForm(Form) { Form.installEventFilter(this); }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type type = Event->type();
    if (Watched != &FForm || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
      return false;
    if (!FForm.isVisible()) return false;
    const bool placedByDesktop = FForm.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
    if (!placedByDesktop && FrameOf(FForm).isNull()) return false;
    FForm.removeEventFilter(this);
    // Not from inside the event that told the frame: the window may still be being shown.
    if (!placedByDesktop)
      QTimer::singleShot(0, &FForm, [Form = &FForm] { FitOnScreen(*Form, Form->pos(), Form->size(), true); });
    deleteLater();
    return false;
  }

private:
  QWidget& FForm;
};

}  // namespace

QRect FitIntoArea(const QRect& Placement, const QMargins& Frame, const QRect& Area, const QSize& Minimum) {
  const QSize frame(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  const QSize room = (Area.size() - frame).expandedTo(QSize(1, 1));
  const QSize size = Placement.size().expandedTo(Minimum).boundedTo(room);
  // The frame's start, moved in from either end; in 64 bits, as a damaged file may put the window
  // as far out as an int goes.
  const auto within = [](int Start, int Length, int AreaStart, int AreaLength) {
    const qint64 last = std::max<qint64>(AreaStart, qint64(AreaStart) + AreaLength - Length);
    return int(std::clamp<qint64>(Start, AreaStart, last));
  };
  return QRect(QPoint(within(Placement.x(), size.width() + frame.width(), Area.x(), Area.width()),
                      within(Placement.y(), size.height() + frame.height(), Area.y(), Area.height())),
               size);
}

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
  // A window whose position is not kept is placed by whoever shows it (a dialog over its owner):
  // moving it here would keep it from being placed there.
  FitOnScreen(Form, state.Geometry.topLeft(), state.Geometry.size(), Options.testFlag(soPosition));
  Form.setWindowState(state.WindowState == kMaximised ? Qt::WindowMaximized : Qt::WindowNoState);
  new TFramedFit(Form);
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
