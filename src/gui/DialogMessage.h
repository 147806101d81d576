#pragma once

#include <QDateTime>
#include <QDialog>
#include <QFlags>
#include <QList>
#include <QStringList>
#include <QTimer>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tagwright {

// The kind of a message: its default title and its icon.
enum TMessageBoxIcon { mbiNone, mbiDefault, mbiWarning, mbiError, mbiInformation, mbiCriticalError, mbiQuestion };

enum TMessageBoxButton { mbxOK = 0x1, mbxYes = 0x2, mbxNo = 0x4, mbxCancel = 0x8 };
using TMessageBoxButtonSet = QFlags<TMessageBoxButton>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TMessageBoxButtonSet)

// The answers the standard buttons give.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// The row of buttons of a message: captions with the answer each gives.
struct TMessageBoxButtons {
  QList<int> IDs;
  QStringList Captions;
  int DefaultID = -1;  // the answer of the default button; -1: the first button

  void AddButton(const QString& Caption, int ID);
  // OK, Yes, No, Cancel, always in this order, with their translated captions.
  void AddButtons(TMessageBoxButtonSet Buttons);
  void Clear();
  void Fill(TMessageBoxButtonSet Buttons);
};

// Check boxes of the caller that the message shows as its own: a click on one sets the caller's
// box at once. A box whose "Tag" property is not 0 is indented below the one before it.
using TCheckBoxes = QList<QCheckBox*>;

// A modal message sized to its text: an icon, the word-wrapped message, the caller's check boxes
// and a row of buttons. Enter answers with the default button, Escape with the last one; the
// close box works only where an answer is clear (a Cancel button, or a single button). A click
// with Ctrl held also copies the message.
class TDialogMessage final : public QDialog {
  Q_OBJECT
public:
  explicit TDialogMessage(QWidget* Owner);

  int ShowMessage(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
                  TMessageBoxIcon DialogIcon, const TCheckBoxes& CheckBoxes = {});
  // The same, answering TimerModalResult by itself after ReactionTime seconds; the default
  // button counts the seconds down.
  int ShowMessageTimer(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
                       TMessageBoxIcon DialogIcon, int TimerModalResult, int ReactionTime,
                       const TCheckBoxes& CheckBoxes = {});
  int GetImageWidth() const;

  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void Build(const QString& Title, const QString& MsgText, const TMessageBoxButtons& Buttons,
             TMessageBoxIcon DialogIcon, const TCheckBoxes& CheckBoxes);
  void LayOut(const QString& MsgText);
  void ButtonClicked(int Result);
  void Tick();

  QHBoxLayout* FTopLayout;
  QLabel* MessageImage;
  QScrollArea* Panel_Message;
  QLabel* Label_Message;
  QWidget* Panel_CheckBoxes;
  QVBoxLayout* FCheckBoxLayout;
  QWidget* Panel_Buttons;
  QHBoxLayout* FButtonLayout;
  QTimer Timer;

  QList<QPushButton*> FButtonList;
  QPushButton* FDefaultButton = nullptr;
  QString FDefaultButtonCaption;
  bool FHasCancelButton = false;
  bool FIsButtonClicked = false;
  int FChecksMaxWidth = 0;
  QDateTime FAutoOperateTime;
  int FTimerModalResult = 0;
};

// Shows one message and answers the button that closed it. Without an owner the message is
// centred on the main window. An empty Title gives the kind's own ("Error", "Warning"...).
int ShowMessageBox(QWidget* Owner, const QString& MsgText, const TMessageBoxButtons& Buttons, const QString& Title = {},
                   const TCheckBoxes& CheckBoxes = {}, TMessageBoxIcon DialogIcon = mbiDefault);
int ShowErrorBox(QWidget* Owner, const QString& MsgText, const TCheckBoxes& CheckBoxes = {}, const QString& Title = {});
int ShowInfoBox(QWidget* Owner, const QString& MsgText, const QString& Title = {});
int ShowIconBox(QWidget* Owner, const QString& MsgText, TMessageBoxIcon DialogIcon, const QString& Title = {},
                const TCheckBoxes& CheckBoxes = {});

}  // namespace tagwright
