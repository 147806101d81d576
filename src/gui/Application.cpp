#include "gui/Application.h"

#include "gui/FormSmartException.h"
#include "support/ExceptionUtil.h"

namespace tagwright {

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  setApplicationName(QStringLiteral("tagwright"));
  setApplicationDisplayName(QStringLiteral("Sonavel Audio Converter"));
  setDesktopFileName(QStringLiteral("tagwright"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tagwright.svg")));
  ExceptionUtil().EnableFromCommandLine(arguments());
  TFormSmartException::InstallAsShowHandler();
  InstallTerminateHandler();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& error) {
    ExceptionUtil().Show(error);
  } catch (...) {
    ExceptionUtil().Show(EError(QStringLiteral("An error of an unknown kind was caught.")));
  }
  return false;
}

}  // namespace tagwright
