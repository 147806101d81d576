/*
 * Tests the error window that ExceptionUtil().Show and TFormSmartException::Execute open: where it
 * is made, what it shows, how errors that come while it is open join it, how it closes, and which
 * captions it takes from the locale and the language files. The fixture sends the error log and
 * the language files into a temporary folder. Its destructor closes every error window and waits
 * for OpenCount to reach zero, so no window is left over for the next test. Shown polls the
 * top-level widgets, because a window appears only once events are handled.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <thread>

#include "gui/FormSmartException.h"
#include "gui/GuiTestSupport.h"
#include "support/ExceptionUtil.h"
#include "support/Language.h"

namespace tagwright {
namespace {

using testing::Child;
using testing::ScopedEnv;
using testing::WaitFor;

class FormSmartExceptionTest : public ::testing::Test {
protected:
  // FDir is a member, so it already exists when this body runs and can hold both folders.
  FormSmartExceptionTest() {
    ExceptionUtil().SetLogFolder(FDir.filePath("logs"));
    SetLanguageFolder(FDir.filePath("lng"));
  }
  ~FormSmartExceptionTest() override {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<TFormSmartException*>(window)) window->close();
    // Closing is not instant, so this waits for OpenCount to drop to zero before the folders are
    // reset.
    WaitFor([] { return TFormSmartException::OpenCount() == 0; });
    ExceptionUtil().SetLogFolder({});
    SetLanguageFolder({});
  }

  // The one error window that is open, once it is.
  static TFormSmartException* Shown() {
    TFormSmartException* shown = nullptr;
    // Each poll scans every top-level widget; if several error windows were visible, the last one
    // found would win.
    WaitFor([&shown] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormSmartException*>(window); form && form->isVisible()) shown = form;
      return shown != nullptr;
    });
    return shown;
  }

  QTemporaryDir FDir;
  ScopedEnv FLocale{"LC_ALL", QByteArray("C.UTF-8")};
};

TEST_F(FormSmartExceptionTest, AnErrorFromAnyThreadShowsItsMessageAndOnRequestItsReport) {
  std::thread background([] {
    // The path given to Details comes back under DETAILS: in the report checked below.
    ExceptionUtil().Details("/music/a.mp3");
    ExceptionUtil().Show(EError("Cannot write the tags of \"a.mp3\"."));
  });
  background.join();
  EXPECT_EQ(TFormSmartException::OpenCount(), 0) << "made on the window thread, when it handles its events";
  TFormSmartException* window = Shown();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->windowTitle(), "Error");
  auto* message = Child<QLabel>(*window, "Label_Error");
  auto* report = Child<QPlainTextEdit>(*window, "Memo_Details");
  EXPECT_TRUE(message->isVisible());
  EXPECT_FALSE(report->isVisible());
  EXPECT_EQ(message->text(), "Cannot write the tags of \"a.mp3\".");

  // Details swaps the message label for the report memo; only one of them is visible at a time.
  QTest::mouseClick(Child<QPushButton>(*window, "Button_Details"), Qt::LeftButton);
  EXPECT_FALSE(message->isVisible());
  EXPECT_TRUE(report->isVisible());
  const QString text = report->toPlainText();
  // The report starts with the error's class in brackets, then the message, the details and the
  // debug flag, and ends with the log file's name.
  EXPECT_TRUE(text.startsWith("[EError]\nCannot write the tags of \"a.mp3\".\n\nDETAILS:\n/music/a.mp3\n\nDEBUG: NO\n"))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("\n\nLOG FILE: " + ExceptionUtil().LogFileName())) << text.toStdString();

  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(Child<QPushButton>(*window, "Button_Copy"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  EXPECT_TRUE(WaitFor([] { return TFormSmartException::OpenCount() == 0; })) << "copying closes the window";
}

// A run that fails on every file must not pile up windows in one place: errors that come while the
// window is open join it. Closed, it leaves the next error a window of its own.
TEST_F(FormSmartExceptionTest, ErrorsWhileTheWindowIsOpenJoinIt) {
  // Three errors are shown back to back, with no events handled between them.
  for (int i = 1; i <= 3; ++i)
    ExceptionUtil().Show(EError(QStringLiteral("Cannot write the tags of \"%1.mp3\".").arg(i)));
  TFormSmartException* window = Shown();
  ASSERT_NE(window, nullptr);
  // This gives any extra window time to appear before the count is checked.
  QTest::qWait(50);
  EXPECT_EQ(TFormSmartException::OpenCount(), 1);
  EXPECT_FALSE(window->isModal());
  const QLabel* message = Child<QLabel>(*window, "Label_Error");
  // The label keeps the first message and counts the rest: three errors give "2 more errors".
  EXPECT_EQ(message->text(),
            "Cannot write the tags of \"1.mp3\".\n\n2 more errors came after it. Details shows them all, as does the "
            "error log.");
  QApplication::processEvents();
  // heightForWidth at the label's width is no more than its height, so the whole text fits.
  EXPECT_LE(message->heightForWidth(message->width()), message->height()) << "the window grew to show it whole";
  QTest::mouseClick(Child<QPushButton>(*window, "Button_Details"), Qt::LeftButton);
  const QString reports = Child<QPlainTextEdit>(*window, "Memo_Details")->toPlainText();
  // Each of the three reports ends with its own LOG FILE line, so there are three.
  EXPECT_EQ(reports.count("LOG FILE: " + ExceptionUtil().LogFileName()), 3) << reports.toStdString();
  EXPECT_LT(reports.indexOf("1.mp3"), reports.indexOf("2.mp3")) << "oldest first";
  EXPECT_LT(reports.indexOf("2.mp3"), reports.indexOf("3.mp3")) << "oldest first";
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(Child<QPushButton>(*window, "Button_Copy"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), reports);
  ASSERT_TRUE(WaitFor([] { return TFormSmartException::OpenCount() == 0; }));

  // After the joined window has closed, a new error opens a new window that shows only its own
  // message.
  ExceptionUtil().Show(EError("Cannot write the tags of \"4.mp3\"."));
  window = Shown();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Child<QLabel>(*window, "Label_Error")->text(), "Cannot write the tags of \"4.mp3\".");
}

TEST_F(FormSmartExceptionTest, EnterAndEscapeClose) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    TFormSmartException::Execute(nullptr, "message", "report", false);
    TFormSmartException* window = Shown();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, key);
    EXPECT_TRUE(WaitFor([] { return TFormSmartException::OpenCount() == 0; }));
  }
}

TEST_F(FormSmartExceptionTest, CaptionsFollowTheLanguageAndTheLanguageFiles) {
  // LOCPATH points at the fixture locales, so the ru_RU.UTF-8 case below has a locale to load.
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  struct Case {
    const char* Locale;
    QString LanguageFile;
    QStringList Captions;  // details, copy, OK
  } cases[] = {
      {"C.UTF-8", {}, {"Details", "Copy", "OK"}},
      {"ru_RU.UTF-8", {}, {"Детали", "Копировать", "ОК"}},
      {"C.UTF-8", "[Common.Exception]\nButton_OK.Caption=Fine\nButton_Terminate.Hint=Quit ## now\n",
       {"Details", "Copy", "Fine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    const ScopedEnv locale("LC_ALL", QByteArray(c.Locale));
    QTemporaryDir language;
    // Each case gets a fresh, empty language folder, so a file written for one case cannot reach
    // the next.
    SetLanguageFolder(language.path());
    // Only the third case writes ENG.lng; its Button_OK caption turns OK into Fine.
    if (!c.LanguageFile.isEmpty()) testing::WriteFile(language.path(), "ENG.lng", c.LanguageFile.toUtf8());
    TFormSmartException::Execute(nullptr, "message", "report", false);
    TFormSmartException* window = Shown();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(QStringList({Child<QPushButton>(*window, "Button_Details")->text(),
                           Child<QPushButton>(*window, "Button_Copy")->text(),
                           Child<QPushButton>(*window, "Button_OK")->text()}),
              c.Captions);
    if (!c.LanguageFile.isEmpty()) {
      // In the file the hint is "Quit ## now"; on the button it reads as two lines.
      EXPECT_EQ(Child<QToolButton>(*window, "Button_Terminate")->toolTip(), "Quit\nnow");
    }
    window->close();
    // This waits for the window to close before the next case changes the locale.
    WaitFor([] { return TFormSmartException::OpenCount() == 0; });
  }
}

}  // namespace
}  // namespace tagwright
