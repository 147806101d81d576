#include <gtest/gtest.h>

#include <QProcess>

#include "cli/Help.h"
#include "gui/GuiTestSupport.h"
#include "support/FileUtil.h"
#include "support/Language.h"

namespace tagwright {
namespace {

struct TRun {
  int Status;
  QString Out;
  QString Err;
};

// The window program, started with no display to open a window on: were it to make one, Qt
// would end it for want of a display.
TRun RunWindowProgram(const QStringList& Arguments, const char* Locale) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("LOCPATH", testing::FixturePath("locales"));
  env.insert("LC_ALL", Locale);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(TAGWRIGHT_WINDOW, Arguments);
  EXPECT_TRUE(process.waitForFinished(testing::kPatience));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(WindowProgram, AnswersHelpAndVersionWithoutAWindow) {
  struct Case {
    QStringList Arguments;
    const char* Locale;
    QString Out;
  } cases[] = {
      {{"--help"}, "C.UTF-8", WindowHelpText(TLangText(false))},
      {{"-h"}, "C.UTF-8", WindowHelpText(TLangText(false))},
      {{"--debug", "--help"}, "ru_RU.UTF-8", WindowHelpText(TLangText(true))},
      {{"--version"}, "C.UTF-8", "tagwright " + TFileUtil::ExeVersion(true) + "\n"},
  };
  for (const Case& c : cases) {
    const TRun run = RunWindowProgram(c.Arguments, c.Locale);
    EXPECT_EQ(run.Status, 0) << c.Arguments.join(' ').toStdString() << ": " << run.Err.toStdString();
    EXPECT_EQ(run.Out, c.Out) << c.Arguments.join(' ').toStdString();
  }
  // What the help is for: what the program is, its command-line twin and the manual.
  const QString help = WindowHelpText(TLangText(false)).simplified();
  for (const char* words : {"finds the MP3 files", "tagwright-cli is its command-line twin", "man tagwright", "--version"})
    EXPECT_TRUE(help.contains(words)) << words;
  EXPECT_TRUE(WindowHelpText(TLangText(true)).contains("вариант программы для командной строки"));
}

}  // namespace
}  // namespace tagwright
