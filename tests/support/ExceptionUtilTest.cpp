/*
 * Tests the exception reporter: a shown report is logged once and handed to a show handler, the
 * log starts anew past its size limit, and debug switches on the command line add a call stack to
 * reports. The fixture points the shared reporter's log at a temporary folder. It also installs a
 * show handler that records each message and the full report visible while the handler runs. The
 * destructor clears the handler, the log folder and the debug switches, so the next test starts
 * from the same state.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

#include "common/TestSupport.h"
#include "support/ExceptionUtil.h"

namespace tagwright {
namespace {

// Reports go to a log of the test's own; what a show handler is given is kept.
class ExceptionUtilTest : public ::testing::Test {
protected:
  ExceptionUtilTest() {
    ExceptionUtil().SetLogFolder(FLogDir.path());
    ExceptionUtil().SetShowHandler([this](const QString& Message) {
      FShown << Message;
      // ReportBeingShown is read inside the handler because it is empty once Show returns, as the
      // test below checks.
      FReports << TExceptionUtil::ReportBeingShown();
    });
  }
  ~ExceptionUtilTest() override {
    // The handler captures this, so it must be cleared before FShown and FReports are destroyed.
    ExceptionUtil().SetShowHandler({});
    ExceptionUtil().SetLogFolder({});
    ExceptionUtil().EnableFromCommandLine({});
  }
  QString Log() const { return QString::fromUtf8(testing::ReadFile(ExceptionUtil().LogFileName())); }

  QTemporaryDir FLogDir;
  QStringList FShown;
  QStringList FReports;
};

TEST_F(ExceptionUtilTest, AReportIsLoggedOnceAndShownWithItsLogFile) {
  ExceptionUtil().Details("DebugTimer: Probe");
  ExceptionUtil().Show(EError("Cannot write the tags of \"a.mp3\".", {"/music/a.mp3"}));
  ASSERT_EQ(FShown, QStringList{"Cannot write the tags of \"a.mp3\"."});
  EXPECT_TRUE(TExceptionUtil::ReportBeingShown().isEmpty()) << "only while the handler runs";

  const QString log = Log();
  // Each report is delimited by a line of 80 '=' characters; SkipEmptyParts drops the empty piece
  // the delimiter leaves at an edge.
  const QStringList entries = log.split(QString(80, '=') + '\n', Qt::SkipEmptyParts);
  ASSERT_EQ(entries.size(), 1) << log.toStdString();
  const QStringList lines = entries.front().split('\n');
  ASSERT_GE(lines.size(), 11) << log.toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines[0]).hasMatch()) << lines[0].toStdString();
  // Report layout: the class name in brackets, the message, a blank line, then DETAILS with the
  // text from Details followed by the path passed to EError.
  EXPECT_EQ(lines.mid(1, 7), QStringList({"[EError]", "Cannot write the tags of \"a.mp3\".", "", "DETAILS:",
                                          "DebugTimer: Probe", "/music/a.mp3", ""}));
  EXPECT_EQ(lines[8], "DEBUG: NO");
  EXPECT_TRUE(QRegularExpression("^EXE: test_support v\\.\\d+\\.\\d+\\.\\d+\\.\\d+ \\(\\d\\d\\.\\d\\d\\.\\d{4} [0-9:]{8}\\)$")
                  .match(lines[9]).hasMatch())
      << lines[9].toStdString();
  EXPECT_TRUE(lines[10].startsWith("CMD: ") && lines[10].contains("test_support")) << lines[10].toStdString();
  EXPECT_TRUE(lines[11].startsWith("OS: ")) << lines[11].toStdString();

  // The window's details: the report without its time, and where the log keeps it.
  ASSERT_EQ(FReports.size(), 1);
  // lines.mid(1, size - 2) drops the timestamp line and the empty piece after the final newline.
  EXPECT_EQ(FReports.front(),
            lines.mid(1, lines.size() - 2).join('\n') + "\n\nLOG FILE: " + ExceptionUtil().LogFileName());

  // Details belong to one report only; Log writes without showing.
  ExceptionUtil().Log(std::runtime_error("second"));
  // Only the text the second call appended is checked.
  const QString second = Log().mid(log.size());
  // No DETAILS section appears, because the earlier Details were used up by the first report.
  EXPECT_TRUE(second.contains("[std::runtime_error]\nsecond\n\nDEBUG: NO\n")) << second.toStdString();
  EXPECT_EQ(FShown.size(), 1);
}

// Past its limit the log starts anew, and the one before stays as NAME.old: the latest reports
// are always there, and two generations are all the room it takes.
TEST_F(ExceptionUtilTest, ALogPastItsLimitStartsAnewKeepingTheOneBefore) {
  const QString log = ExceptionUtil().LogFileName();
  // One byte over a mebibyte puts the log past its limit.
  const QByteArray full = QByteArray(1024 * 1024 + 1, 'x');
  testing::WriteFile(QFileInfo(log).path(), QFileInfo(log).fileName(), full);
  testing::WriteFile(QFileInfo(log).path(), QFileInfo(log).fileName() + ".old", "older still");
  ExceptionUtil().Log(std::runtime_error("first after the limit"));
  ExceptionUtil().Log(std::runtime_error("second"));
  // The previous .old ("older still") is replaced, so at most two generations remain.
  EXPECT_EQ(testing::ReadFile(log + ".old"), full);
  EXPECT_TRUE(Log().contains("first after the limit") && Log().contains("second")) << Log().toStdString();
  EXPECT_FALSE(Log().contains("xxxx"));
}

TEST_F(ExceptionUtilTest, DebugSwitchesPutTheCallStackIntoReports) {
  struct Case {
    QStringList Arguments;
    bool Active;
  } cases[] = {
      {{"tagwright", "/debugthreads"}, true}, {{"tagwright", "-DEBUG"}, true},
      {{"tagwright", "\\DebugTimers=1"}, true}, {{"tagwright", "--debug"}, true},
      {{"tagwright", "debug"}, true},          {{"tagwright", "/debugger"}, false},
      {{"tagwright", "/music/debug"}, false},   {{"/usr/bin/debug"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // Argument 0 is the program path and is not read as a switch, so "/usr/bin/debug" alone leaves
    // debugging off.
    ExceptionUtil().EnableFromCommandLine(c.Arguments);
    EXPECT_EQ(ExceptionUtil().IsActive(), c.Active) << c.Arguments.join(' ').toStdString();
  }
  ExceptionUtil().EnableFromCommandLine({"tagwright", "/DebugThreads"});
  ExceptionUtil().Log(std::runtime_error("with a stack"));
  const QString log = Log();
  EXPECT_TRUE(log.contains("\nDEBUG: YES\n")) << log.toStdString();
  const qsizetype stack = log.indexOf("\nSTACK:\n");
  ASSERT_GE(stack, 0) << log.toStdString();
  // stack + 8 skips the eight characters of "\nSTACK:\n"; the stack starts with the executable's
  // name.
  EXPECT_TRUE(log.mid(stack + 8).startsWith("test_support => ")) << log.toStdString();
}

}  // namespace
}  // namespace tagwright
