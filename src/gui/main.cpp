#include <cstdio>
#include <optional>

#include <QFile>

#include "cli/Help.h"
#include "gui/Application.h"
#include "gui/ConvertorForm.h"
#include "support/StopSignals.h"
#include "player/PlayerLibrary.h"
#include "support/AppFiles.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

using namespace tagwright;

namespace {

// --help, --version and the build's --man FILE are answered before the application object is
// made: they need no display, and a person asking for the help does not want a window. Qt's own
// options and the debug switches are left to the application. Returns the exit status then.
std::optional<int> AnswerWithoutWindow(const QStringList& Arguments) {
  const auto asked = [&Arguments](const char* Option) { return Arguments.contains(QLatin1String(Option)); };
  if (asked("--help") || asked("-h")) {
    std::fputs(WindowHelpText(TLangText::ForUser()).toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (asked("--version")) {
    std::printf("tagwright %s\n", qPrintable(TFileUtil::ExeVersion(true)));
    return 0;
  }
  // The manual page is made from the help at build time: tagwright --man FILE.
  if (Arguments.size() == 2 && Arguments[0] == QLatin1String("--man")) {
    QFile page(Arguments[1]);
    return page.open(QIODevice::WriteOnly | QIODevice::Truncate) && page.write(WindowManPage().toUtf8()) >= 0 ? 0 : 2;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = AnswerWithoutWindow(DecodeArguments(argc, argv))) return *status;
  TApplication app(argc, argv);
  TConvertorForm form({SettingsFileName(), RefreshOutputDevices});
  QObject::connect(&form, &TConvertorForm::QuitReady, &app, [](int ExitStatus) { QCoreApplication::exit(ExitStatus); });
  // The status a shell gives a program that a signal ended: 128 and the signal's number.
  const TStopSignalWatcher quitSignals(TStopSignalWatcher::TFirstCtrlC::StopsAtOnce, {},
                                       [&form](int Signal) { form.StopAndQuit(128 + Signal); });
  form.show();
  return app.exec();
}
