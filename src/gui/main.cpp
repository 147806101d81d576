#include "gui/Application.h"
#include "gui/ConvertorForm.h"
#include "support/StopSignals.h"
#include "player/PlayerLibrary.h"
#include "support/AppFiles.h"

using namespace tagwright;

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  TConvertorForm form({SettingsFileName(), RefreshOutputDevices});
  QObject::connect(&form, &TConvertorForm::QuitReady, &app, [](int ExitStatus) { QCoreApplication::exit(ExitStatus); });
  // The status a shell gives a program that a signal ended: 128 and the signal's number.
  const TStopSignalWatcher quitSignals(TStopSignalWatcher::TFirstCtrlC::StopsAtOnce, {},
                                       [&form](int Signal) { form.StopAndQuit(128 + Signal); });
  form.show();
  return app.exec();
}
