// Where a window comes back: the placement kept in the settings, fitted to the screen it lands on.
#include <gtest/gtest.h>

#include <climits>

#include <QApplication>
#include <QScreen>
#include <QStatusBar>

#include "gui/ConvertorForm.h"
#include "gui/FormState.h"
#include "gui/GuiTestSupport.h"
#include "support/ExceptionUtil.h"
#include "support/IniFile.h"

namespace tagwright {
namespace {

using testing::OnScreens;
using testing::ScopedEnv;
using testing::WriteFile;

TEST(FitIntoArea, APlacementIsSizedAndMovedToLieWhollyWithinTheArea) {
  const QRect area(0, 0, 1280, 900);
  const QSize minimum(700, 500);
  struct Case {
    const char* What;
    QRect Placement;
    QMargins Frame;
    QRect Area;
    QRect Fitted;
  } cases[] = {
      {"fits already", {100, 50, 760, 540}, {}, area, {100, 50, 760, 540}},
      {"from a bigger monitor", {0, 0, 2400, 1500}, {}, area, {0, 0, 1280, 900}},
      {"a damaged size", {0, 0, 99999, 99999}, {}, area, {0, 0, 1280, 900}},
      {"only its corner in view", {1200, 850, 760, 540}, {}, area, {520, 360, 760, 540}},
      {"past the top left", {-300, -20, 760, 540}, {}, area, {0, 0, 760, 540}},
      {"smaller than its minimum", {10, 10, 200, 100}, {}, area, {10, 10, 700, 500}},
      // The frame counts: a title bar must not push the bottom off the screen.
      {"framed, filling the area", {0, 0, 1280, 900}, {1, 20, 1, 5}, area, {0, 0, 1278, 875}},
      {"framed, at the bottom right", {600, 400, 760, 540}, {1, 20, 1, 5}, area, {518, 335, 760, 540}},
      // The area wins over the minimum: a window reaching past the screen cannot be used at all.
      {"a screen below the minimum", {0, 0, 760, 540}, {2, 2, 2, 2}, {0, 0, 640, 480}, {0, 0, 636, 476}},
      {"a second screen", {1300, 100, 2400, 1500}, {}, {1280, 0, 640, 480}, {1280, 0, 640, 480}},
      {"as far out as an int goes", {INT_MAX - 800, INT_MAX - 600, 760, 540}, {}, area, {520, 360, 760, 540}},
      {"as far back", {INT_MIN, INT_MIN, 760, 540}, {}, area, {0, 0, 760, 540}},
  };
  for (const Case& c : cases) {
    const QRect fitted = FitIntoArea(c.Placement, c.Frame, c.Area, minimum);
    EXPECT_EQ(fitted, c.Fitted) << c.What;
    EXPECT_TRUE(c.Area.contains(QRect(fitted.topLeft(), fitted.size().grownBy(c.Frame)))) << c.What;
  }
}

// The main window started with a settings file, on the desktop of the test (see OnScreens).
class WindowPlacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FIni = FDir.filePath("tagwright.ini");
    ExceptionUtil().SetLogFolder(FDir.filePath("logs"));
  }
  void TearDown() override { ExceptionUtil().SetLogFolder({}); }

  // Starts the window with Keys in its section of the settings (none: no settings file), shows
  // it and waits until the desktop has framed it.
  std::unique_ptr<TConvertorForm> Start(const QByteArray& Keys) {
    QFile::remove(FIni);
    if (!Keys.isEmpty()) WriteFile(FDir.path(), "tagwright.ini", "[Converter]\n" + Keys);
    auto form = std::make_unique<TConvertorForm>(TConvertorOptions{FIni, [] { return true; }});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    return form;
  }

  // The window lies wholly on Screen, and so does its status line, the lowest thing in it.
  static void ExpectWhollyOn(const TConvertorForm& Form, const QRect& Screen) {
    EXPECT_EQ(Form.screen()->geometry(), Screen);
    const QRect area = Form.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(Form.frameGeometry())) << ::testing::PrintToString(Form.frameGeometry());
    const QStatusBar* status = Form.statusBar();
    EXPECT_TRUE(area.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
  }

  QTemporaryDir FDir;
  QString FIni;
  const ScopedEnv FLocale{"LC_ALL", QByteArray("C.UTF-8")};
};

TEST_F(WindowPlacementTest, OnASmallScreenTheWindowFitsWhateverTheSettingsSay) {
  const QRect screen(0, 0, 640, 480);
  if (!OnScreens({screen})) return;
  struct Case {
    const char* What;
    QByteArray Keys;
  } cases[] = {
      {"no settings file", {}},
      {"a position from a bigger screen, only the corner in view", "Left=500\nTop=380\nWidth=760\nHeight=540\n"},
      {"a size from a bigger screen", "Left=0\nTop=0\nWidth=2400\nHeight=1500\n"},
      {"a damaged size", "Left=0\nTop=0\nWidth=99999\nHeight=99999\n"},
      {"a damaged position", "Left=2147483000\nTop=-2147483000\nWidth=99999\nHeight=99999\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto form = Start(c.Keys);
    ExpectWhollyOn(*form, screen);
    form->close();
    form.reset();
    // What is kept is what was shown, so a damaged size is not written back.
    const TIniFile32 ini(FIni);
    EXPECT_LE(ini.IntegerRead("Converter", "Width", INT_MAX), screen.width());
    EXPECT_LE(ini.IntegerRead("Converter", "Height", INT_MAX), screen.height());
  }
}

// A window is fitted to the screen it lands on, the one it covers most.
TEST_F(WindowPlacementTest, OnTwoScreensTheWindowFitsTheOneItLandsOn) {
  const QRect big(0, 0, 1280, 900);
  const QRect small(1280, 0, 640, 480);
  if (!OnScreens({big, small})) return;
  struct Case {
    const char* What;
    QByteArray Keys;
    QRect Screen;
  } cases[] = {
      {"a size from a bigger monitor", "Left=0\nTop=0\nWidth=2400\nHeight=1500\n", big},
      {"on the small screen", "Left=1300\nTop=100\nWidth=2400\nHeight=1500\n", small},
      {"more on the big screen than on the small one", "Left=900\nTop=50\nWidth=760\nHeight=540\n", big},
      {"more on the small screen", "Left=1100\nTop=50\nWidth=760\nHeight=400\n", small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto form = Start(c.Keys);
    ExpectWhollyOn(*form, c.Screen);
  }
  // A window that fits stays where it was and as big as it was.
  const auto form = Start("Left=100\nTop=20\nWidth=900\nHeight=600\n");
  EXPECT_EQ(form->pos(), QPoint(100, 20));
  EXPECT_EQ(form->size(), QSize(900, 600));
}

}  // namespace
}  // namespace tagwright
