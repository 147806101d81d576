/*
 * Builds and shows a modal message dialog: an optional icon on the left, word-wrapped selectable
 * text and copies of the caller's check boxes in a scroll area, and a row of fixed-size buttons
 * under a sunken line. Build fills the controls from the caller's buttons, icon and check boxes,
 * then LayOut measures the text against the screen's work area and fixes the dialog's size,
 * letting the text scroll when it is too tall. ShowMessage runs the dialog with exec.
 * ShowMessageTimer adds a countdown on the default button that ends the dialog with a chosen
 * result. The free Show*Box functions wrap it with a default title and an OK button.
 */
#include "gui/DialogMessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "gui/GuiSupport.h"
#include "support/Language.h"

namespace tagwright {

namespace {

// Layout metrics, in pixels of the design (see Scaled).
constexpr int kOuterMargin = 25;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr int kBottomHeight = 50;
constexpr int kMinButtonWidth = 100;
constexpr int kButtonTextPadding = 30;
constexpr int kMaxTextWidth = 1024;
constexpr int kMinClientHeight = 100;
constexpr int kWorkAreaReserve = 20;
constexpr int kIndentedCheckBox = 10;
constexpr int kCheckBox = 3;
constexpr int kTextSlack = 2;  // rounding must not make the label wrap where the measure did not

// The table below is indexed directly by the TMessageBoxIcon value, so its rows must keep that
// enum's order.
struct TIconKind {
  const char* Title;  // looked up; empty: the application's title
  int Pixmap;         // a QStyle::StandardPixmap; -1 for none, -2 for the application's icon
};
// By TMessageBoxIcon.
constexpr TIconKind kIconKinds[] = {
    {"", -1},
    {"", -2},
    {"Warning", QStyle::SP_MessageBoxWarning},
    {"Error", QStyle::SP_MessageBoxWarning},
    {"Information", QStyle::SP_MessageBoxInformation},
    {"Error", QStyle::SP_MessageBoxCritical},
    {"Question", QStyle::SP_MessageBoxQuestion},
};

// An empty Title (the first two rows) gives the application's title; any other is looked up with
// GetVar, so both "Error" rows share a title while showing different pixmaps.
QString DefaultTitle(TMessageBoxIcon Icon) {
  const char* title = kIconKinds[Icon].Title;
  return *title ? GetVar(QString::fromLatin1(title)) : ApplicationTitle();
}

// A null icon from the -1 case is what makes Build hide the image and LayOut give the text a left
// margin instead.
QIcon IconOf(TMessageBoxIcon Icon) {
  const int pixmap = kIconKinds[Icon].Pixmap;
  if (pixmap == -1) return {};
  if (pixmap == -2) return QApplication::windowIcon();
  return QApplication::style()->standardIcon(QStyle::StandardPixmap(pixmap));
}

}  // namespace

// Captions and IDs are parallel lists paired by index; a duplicate ID is kept as a second button.
void TMessageBoxButtons::AddButton(const QString& Caption, int ID) {
  Captions << Caption;
  IDs << ID;
}

// Buttons are added in this fixed order whatever the flags' order, so mbxYes | mbxCancel gives Yes
// then Cancel, and Cancel, being last, is what Escape clicks.
void TMessageBoxButtons::AddButtons(TMessageBoxButtonSet Buttons) {
  struct TStandard {
    TMessageBoxButton Button;
    const char* Caption;
    int ID;
  };
  static constexpr TStandard kOrder[] = {
      {mbxOK, "Ok", mrOk}, {mbxYes, "Yes", mrYes}, {mbxNo, "No", mrNo}, {mbxCancel, "Cancel", mrCancel}};
  for (const TStandard& standard : kOrder)
    if (Buttons.testFlag(standard.Button)) AddButton(GetVar(QString::fromLatin1(standard.Caption)), standard.ID);
}

// DefaultID -1 matches no button, so Build falls back to the first one.
void TMessageBoxButtons::Clear() {
  IDs.clear();
  Captions.clear();
  DefaultID = -1;
}

void TMessageBoxButtons::Fill(TMessageBoxButtonSet Buttons) {
  Clear();
  AddButtons(Buttons);
}

// The "Input" title is only a placeholder until Build sets the real one; the close box stays, and
// reject decides whether it works.
TDialogMessage::TDialogMessage(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("TDialogMessage"));
  setWindowTitle(QStringLiteral("Input"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  MessageImage = new QLabel;
  MessageImage->setObjectName(QStringLiteral("MessageImage"));
  MessageImage->setAlignment(Qt::AlignCenter);

  Label_Message = new QLabel;
  Label_Message->setObjectName(QStringLiteral("Label_Message"));
  Label_Message->setTextFormat(Qt::PlainText);
  Label_Message->setWordWrap(true);
  Label_Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Panel_CheckBoxes = new QWidget;
  Panel_CheckBoxes->setObjectName(QStringLiteral("Panel_CheckBoxes"));
  FCheckBoxLayout = new QVBoxLayout(Panel_CheckBoxes);
  FCheckBoxLayout->setContentsMargins(0, Scaled(kButtonGap), 0, 0);
  // Hidden until Build adds at least one check box.
  Panel_CheckBoxes->hide();

  // The text stands centred in its area; a message taller than the screen scrolls there.
  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  // Stretches above and below keep the text centred vertically when the area is taller than the
  // text.
  contentLayout->addStretch();
  contentLayout->addWidget(Label_Message);
  contentLayout->addWidget(Panel_CheckBoxes);
  contentLayout->addStretch();
  Panel_Message = new QScrollArea;
  Panel_Message->setObjectName(QStringLiteral("Panel_Message"));
  Panel_Message->setFrameShape(QFrame::NoFrame);
  // Resizable content fills the viewport, which the centring stretches need.
  Panel_Message->setWidgetResizable(true);
  Panel_Message->setWidget(content);
  // The width is fixed by LayOut, so only vertical scrolling is ever needed.
  Panel_Message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* bevel = new QFrame;
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  auto* bottom = new QWidget;
  bottom->setObjectName(QStringLiteral("Panel_Bottom"));
  bottom->setFixedHeight(Scaled(kBottomHeight));
  Panel_Buttons = new QWidget;
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  FButtonLayout = new QHBoxLayout(Panel_Buttons);
  FButtonLayout->setContentsMargins(0, 0, 0, 0);
  FButtonLayout->setSpacing(Scaled(kButtonGap));
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(Scaled(kButtonGap), 0, Scaled(kButtonGap), 0);
  bottomLayout->addStretch();
  bottomLayout->addWidget(Panel_Buttons);

  FTopLayout = new QHBoxLayout;
  FTopLayout->setSpacing(0);
  FTopLayout->addWidget(MessageImage);
  FTopLayout->addWidget(Panel_Message, 1);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  window->addLayout(FTopLayout, 1);
  window->addWidget(bevel);
  window->addWidget(bottom);

  // One-second ticks, started only by ShowMessageTimer.
  Timer.setInterval(1000);
  connect(&Timer, &QTimer::timeout, this, &TDialogMessage::Tick);
}

// The pixmap's device-independent width plus one outer margin as the gap to the text; 0 when no
// pixmap is set.
int TDialogMessage::GetImageWidth() const {
  return MessageImage->pixmap().isNull() ? 0
                                         : MessageImage->pixmap().deviceIndependentSize().toSize().width() +
                                               Scaled(kOuterMargin, this);
}

// Meant to run once per dialog: buttons and check boxes are appended, never cleared.
void TDialogMessage::Build(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
                           TMessageBoxIcon DialogIcon, const TCheckBoxes& CheckBoxes) {
  setWindowTitle(Title);
  const QIcon icon = IconOf(DialogIcon);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  MessageImage->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize));
  MessageImage->setVisible(!icon.isNull());
  Label_Message->setText(MsgText);
  Label_Message->setVisible(!MsgText.isEmpty());

  TMessageBoxButtons buttons = Buttons;
  // With no buttons given, a lone Ok is added, so FButtonList has at least one entry when front()
  // is taken below.
  if (buttons.IDs.isEmpty()) buttons.AddButton(QStringLiteral("Ok"), mrOk);
  for (qsizetype i = 0; i < buttons.IDs.size(); ++i) {
    auto* button = new QPushButton(buttons.Captions[i], Panel_Buttons);
    const int result = buttons.IDs[i];
    button->setObjectName(QStringLiteral("Button_%1").arg(i));
    // Auto-default is off so focus moving between buttons does not move the default; Enter reaches
    // FDefaultButton through keyPressEvent.
    button->setAutoDefault(false);
    // Width is the larger of 100 and the caption's width plus 30 (scaled): at scale 1 a 40-pixel
    // caption gives 100, a 90-pixel one gives 120.
    button->setFixedSize(std::max(Scaled(kMinButtonWidth, this),
                                  button->fontMetrics().horizontalAdvance(buttons.Captions[i]) +
                                      Scaled(kButtonTextPadding, this)),
                         Scaled(kButtonHeight, this));
    connect(button, &QPushButton::clicked, this, [this, result] { ButtonClicked(result); });
    FButtonLayout->addWidget(button);
    FButtonList << button;
    if (result == mrCancel) FHasCancelButton = true;
    // The first button whose ID equals DefaultID becomes the default; later matches are ignored.
    if (!FDefaultButton && result == buttons.DefaultID) FDefaultButton = button;
  }
  if (!FDefaultButton) FDefaultButton = FButtonList.front();
  FDefaultButton->setDefault(true);
  FDefaultButtonCaption = FDefaultButton->text();

  // Each copy writes its state back to the caller's box on every toggle, so the caller reads the
  // choices from its own boxes after the dialog returns; a non-zero "Tag" property indents the
  // copy 10 instead of 3.
  for (QCheckBox* callers : CheckBoxes) {
    auto* mirror = new QCheckBox(callers->text(), Panel_CheckBoxes);
    mirror->setChecked(callers->isChecked());
    mirror->setContentsMargins(Scaled(callers->property("Tag").toInt() != 0 ? kIndentedCheckBox : kCheckBox, this), 0,
                               0, 0);
    connect(mirror, &QCheckBox::toggled, callers, &QCheckBox::setChecked);
    FCheckBoxLayout->addWidget(mirror);
    // The widest check box plus padding; LayOut uses it as the content's minimum width, since the
    // label's width is fixed from the text alone.
    FChecksMaxWidth = std::max(FChecksMaxWidth, mirror->sizeHint().width() + Scaled(kButtonTextPadding, this));
  }
  Panel_CheckBoxes->setVisible(!CheckBoxes.isEmpty());
  LayOut(MsgText);
}

void TDialogMessage::LayOut(const QString& MsgText) {
  // Polishing first makes fonts and style metrics final before anything is measured.
  ensurePolished();
  const int margin = Scaled(kOuterMargin, this);
  const QRect workArea = WorkAreaFor(parentWidget());
  const int imageWidth = GetImageWidth();
  MessageImage->setFixedWidth(imageWidth);
  // The message keeps a margin on its right, and on its left where no icon stands.
  FTopLayout->setContentsMargins(imageWidth > 0 ? 0 : margin, margin, margin, margin);

  // For example a 1920-wide work area at scale 1 with a 32-pixel icon: min(1920, 1024) - (32 + 25)
  // - 75 = 892 pixels for the text.
  const int textLimit = std::min(workArea.width(), Scaled(kMaxTextWidth, this)) - imageWidth - 3 * margin;
  if (!MsgText.isEmpty()) {
    // The huge height leaves width as the only bound on wrapping; the width is kept at least 1 for
    // very narrow work areas.
    const QRect text = Label_Message->fontMetrics().boundingRect(QRect(0, 0, std::max(textLimit, 1), INT_MAX / 2),
                                                                 Qt::TextWordWrap, MsgText);
    Label_Message->setFixedSize(text.width() + kTextSlack, text.height());
  }
  const QSize content = Panel_Message->widget()->minimumSizeHint();
  const int contentWidth = std::max(content.width(), FChecksMaxWidth);
  Panel_Message->setMinimumSize(contentWidth, content.height());
  // Both layouts are invalidated so minimumSize reflects the fixed sizes just set.
  const auto needed = [this] {
    FTopLayout->invalidate();
    layout()->invalidate();
    return layout()->minimumSize();
  };
  QSize client = needed();
  // A message taller than the screen allows scrolls in its place.
  const int maxHeight = std::max(workArea.height() - Scaled(kWorkAreaReserve, this), Scaled(kMinClientHeight, this));
  if (client.height() > maxHeight) {
    const int scrollBar = Panel_Message->verticalScrollBar()->sizeHint().width();
    // The panel's minimum height shrinks by the overflow and its width grows by the scroll bar:
    // content 1200, needed 1250, limit 1060 gives 1200 - 190 = 1010.
    Panel_Message->setMinimumSize(contentWidth + scrollBar, std::max(content.height() - (client.height() - maxHeight), 1));
    client = needed();
  }
  // Width is clamped to the work area; height is at least 100.
  setFixedSize(std::min(client.width(), workArea.width()), std::max(client.height(), Scaled(kMinClientHeight, this)));
}

void TDialogMessage::ButtonClicked(int Result) {
  // Holding Ctrl while clicking copies the message text to the clipboard before the dialog closes.
  if (QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier))
    QGuiApplication::clipboard()->setText(Label_Message->text());
  FIsButtonClicked = true;
  done(Result);
}

// Escape is handled in keyPressEvent, so this comes from the close box; with several buttons and
// none of them Cancel, closing does nothing and a button must be chosen.
void TDialogMessage::reject() {
  // The close box and the window manager's close: only where no question is left open.
  if (FIsButtonClicked || FHasCancelButton || FButtonList.size() == 1) done(mrCancel);
}

void TDialogMessage::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (FDefaultButton) FDefaultButton->click();
      return;
    case Qt::Key_Escape:
      // Escape clicks the last button, which for the standard sets is Cancel or No, rather than
      // calling reject.
      if (!FButtonList.isEmpty()) FButtonList.back()->click();
      return;
    default:
      QDialog::keyPressEvent(Event);
  }
}

void TDialogMessage::Tick() {
  // Remaining milliseconds are rounded to seconds, so 4600 shows 5; at 0 or below the dialog ends
  // with FTimerModalResult.
  const qint64 left = qRound64(double(QDateTime::currentDateTime().msecsTo(FAutoOperateTime)) / 1000.0);
  if (left > 0)
    FDefaultButton->setText(FDefaultButtonCaption + QStringLiteral(" - ") + QString::number(left));
  else
    done(FTimerModalResult);
}

int TDialogMessage::ShowMessage(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
                                TMessageBoxIcon DialogIcon, const TCheckBoxes& CheckBoxes) {
  Build(Title, MsgText, Buttons, DialogIcon, CheckBoxes);
  // A message must not hide behind an error window, which stays on top.
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      setWindowFlag(Qt::WindowStaysOnTopHint);
  FDefaultButton->setFocus();
  const int result = exec();
  // Stopping the timer keeps a countdown from firing after exec has returned.
  Timer.stop();
  return result;
}

int TDialogMessage::ShowMessageTimer(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
                                     TMessageBoxIcon DialogIcon, int TimerModalResult, int ReactionTime,
                                     const TCheckBoxes& CheckBoxes) {
  FTimerModalResult = TimerModalResult;
  // ReactionTime is in seconds.
  FAutoOperateTime = QDateTime::currentDateTime().addSecs(ReactionTime);
  // The zero-delay shot runs once exec's event loop starts, after Build has set the default button
  // and its caption, and the immediate Tick shows the count without waiting a second.
  QTimer::singleShot(0, this, [this] {
    Tick();
    Timer.start();
  });
  return ShowMessage(Title, MsgText, Buttons, DialogIcon, CheckBoxes);
}

int ShowMessageBox(QWidget* Owner, const QString& MsgText, const TMessageBoxButtons& Buttons, const QString& Title,
                   const TCheckBoxes& CheckBoxes, TMessageBoxIcon DialogIcon) {
  // Only a warning; the dialog is still shown from this thread.
  if (QThread::currentThread() != qApp->thread()) qWarning("TMessageBox. Non main thread");
  // Without an owner the visible main window is used; the dialog lives on the stack and is
  // destroyed on return.
  TDialogMessage dialog(Owner ? Owner : VisibleMainWindow());
  return dialog.ShowMessage(Title.isEmpty() ? DefaultTitle(DialogIcon) : Title, MsgText, Buttons, DialogIcon,
                            CheckBoxes);
}

int ShowErrorBox(QWidget* Owner, const QString& MsgText, const TCheckBoxes& CheckBoxes, const QString& Title) {
  TMessageBoxButtons buttons;
  buttons.Fill(mbxOK);
  return ShowMessageBox(Owner, MsgText, buttons, Title, CheckBoxes, mbiError);
}

int ShowInfoBox(QWidget* Owner, const QString& MsgText, const QString& Title) {
  TMessageBoxButtons buttons;
  buttons.Fill(mbxOK);
  return ShowMessageBox(Owner, MsgText, buttons, Title, {}, mbiInformation);
}

int ShowIconBox(QWidget* Owner, const QString& MsgText, TMessageBoxIcon DialogIcon, const QString& Title,
                const TCheckBoxes& CheckBoxes) {
  TMessageBoxButtons buttons;
  buttons.Fill(mbxOK);
  return ShowMessageBox(Owner, MsgText, buttons, Title, CheckBoxes, DialogIcon);
}

}  // namespace tagwright
