/*
 * Sets up the desktop application's name, icon, Qt translation, error reporting and terminate
 * handler in its constructor. Every event then passes through notify, which reports any escaping
 * exception instead of ending the program.
 */
#include "gui/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "gui/FormSmartException.h"
#include "support/ExceptionUtil.h"

namespace tagwright {

// The earlier translator is found by its object name among the application's direct children, so a
// repeated call replaces it instead of stacking a second one.
bool UseQtTranslation(const TLangText& LangText) {
  QCoreApplication* app = QCoreApplication::instance();
  const QString name = QStringLiteral("QtTranslation");
  // A translator leaves the application's list as it is destroyed.
  delete app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly);
  if (!LangText.IsRussianUI()) return true;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get()))
    return false;
  translator->setObjectName(name);
  translator.release()->setParent(app);  // the application owns it from here
  return true;
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  setApplicationName(QStringLiteral("tagwright"));
  setApplicationDisplayName(QStringLiteral("Sonavel Audio Converter"));
  setDesktopFileName(QStringLiteral("tagwright"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tagwright.svg")));
  // The result is not checked: a missing translation just leaves Qt's texts in English.
  UseQtTranslation(TLangText::ForUser());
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
  // Reached only after a caught exception, so the event counts as not handled.
  return false;
}

}  // namespace tagwright
