#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tagwright {

// The error window: the message of an error, or its full report (Details), which Copy puts on
// the clipboard. It lives until it is closed, on top of the other windows, and never holds up the
// program. Errors that come while it is open join it rather than piling up windows in the same
// place (a long run may fail on every file): it keeps the first message, counts the later ones
// under it, and Details and Copy hold every report, oldest first. Terminate ends the program at
// once.
class TFormSmartException final : public QDialog {
  Q_OBJECT
public:
  // Shows one report, in the open window or a new one. May be called from any thread: the window
  // is made on the user-interface thread once that handles its events, and the caller does not
  // wait for it.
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
  void Gather(const QString& ExceptionMessage, const QString& DetailsData);
  void LayOut(bool Centre = true);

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
  QString FFirstMessage;
  int FLaterCount = 0;  // errors gathered after the first
};

}  // namespace tagwright
