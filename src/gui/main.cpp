#include "gui/Application.h"
#include "gui/ConvertorForm.h"
#include "player/PlayerLibrary.h"
#include "support/AppFiles.h"

using namespace tagwright;

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  TConvertorForm form({SettingsFileName(), HasRealOutputDevice});
  form.show();
  return app.exec();
}
