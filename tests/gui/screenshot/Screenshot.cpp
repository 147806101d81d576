// tagwright-screenshot FOLDER PICTURE: starts the window with fresh settings, runs a check over
// FOLDER the way a person does (without a sound output it answers the window's question by going
// on without one), and saves the window as PICTURE. `make screenshot` runs it under Xvfb.
#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "gui/Application.h"
#include "gui/ConvertorForm.h"
#include "gui/DialogMessage.h"
#include "gui/PathEdit.h"
#include "player/PlayerLibrary.h"

using namespace tagwright;

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 3) {
    std::fputs("usage: tagwright-screenshot FOLDER PICTURE.png\n", stderr);
    return 2;
  }
  QTemporaryDir settings;
  TConvertorForm form({settings.filePath(QStringLiteral("tagwright.ini")), HasRealOutputDevice});
  form.findChild<TSPPathEdit*>(QStringLiteral("Edit_Folder"))->SetText(arguments[1]);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  bool finished = false;
  QObject::connect(&form, &TConvertorForm::RunFinished, [&finished] { finished = true; });
  // The question about a missing sound output is answered from inside its own event loop, with
  // its first button: going on without one.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* question = qobject_cast<TDialogMessage*>(QApplication::activeModalWidget()))
      if (auto* goOn = question->findChild<QPushButton*>(QStringLiteral("Button_0"))) goOn->click();
  });
  answer.start(100);
  QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("Button_Check")), Qt::LeftButton);
  if (!QTest::qWaitFor([&finished] { return finished; }, 300000)) return 1;
  QTest::qWait(200);  // the last repaint
  if (!form.grab().save(arguments[2])) {
    std::fprintf(stderr, "tagwright-screenshot: cannot write %s\n", qPrintable(arguments[2]));
    return 1;
  }
  return 0;
}
