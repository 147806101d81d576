#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tagwright {

// The error window: the message of one error, or its full report (Details), which Copy puts on
// the clipboard. Each window lives until it is closed, on top of the other windows; the first
// three open at a time do not hold up the program, a fourth and every one after it wait for an
// answer (so that a flood of errors cannot bury the desktop). Terminate ends the program at once.
class TFormSmartException final : public QDialog {
  Q_OBJECT
public:
  // Shows a new window for one report. May be called from any thread: the window is made on the
  // user-interface thread once that handles its events, and the caller does not wait for it.
  static void Execute(QWidget* Owner, const QString& ExceptionMessage, const QString& DetailsData, bool ShowDetails);
  // The error windows that are open; may be asked from any thread.
  static int OpenCount();
  // Makes the error service show the errors it is given in these windows.
  static void InstallAsShowHandler();

  ~TFormSmartException() override;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  TFormSmartException(QWidget* Owner, const QString& ExceptionMessage, const QString& DetailsData, bool ShowDetails);
  void LayOut();

  QLabel* Image;
  QLabel* Label_Error;
  QPlainTextEdit* Memo_Details;
  QToolButton* Button_Terminate;
  QPushButton* Button_Details;
  QPushButton* Button_Copy;
  QPushButton* Button_OK;
  QWidget* Panel_Action;
  bool Details;
  QPointer<QWidget> FOwner;
};

}  // namespace tagwright
