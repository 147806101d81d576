#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "common/TestSupport.h"

// Lets GoogleTest print placements as numbers in failure messages.
inline void PrintTo(const QPoint& Point, std::ostream* Out) { *Out << Point.x() << ',' << Point.y(); }
inline void PrintTo(const QSize& Size, std::ostream* Out) { *Out << Size.width() << 'x' << Size.height(); }
inline void PrintTo(const QRect& Rect, std::ostream* Out) {
  PrintTo(Rect.topLeft(), Out);
  *Out << ' ';
  PrintTo(Rect.size(), Out);
}

namespace tagwright::testing {

// Long enough for any step of a run on a busy machine; only a failing test waits that long.
inline constexpr int kPatience = 120000;

// Handles events until Condition holds, for at most kPatience.
inline bool WaitFor(const std::function<bool()>& Condition) { return QTest::qWaitFor(Condition, kPatience); }

template <class TWidget>
TWidget* Child(const QObject& Parent, const char* Name) {
  return Parent.findChild<TWidget*>(QString::fromLatin1(Name));
}

// Acts on each modal window of the kind TWindow as it comes up, for as long as it lives (give each
// answerer a scope of its own). A modal window runs an event loop of its own, out of reach of a
// test that waits in an outer one; this acts from inside that loop.
template <class TWindow>
class ModalAnswerer {
public:
  explicit ModalAnswerer(std::function<void(TWindow&)> Act) : FAct(std::move(Act)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
      if (!window || !window->isVisible() || window == FLast) return;
      FLast = window;
      ++FCount;
      FAct(*window);
    });
    FTimer.start(10);
  }
  int Count() const { return FCount; }

private:
  std::function<void(TWindow&)> FAct;
  QTimer FTimer;
  QPointer<TWindow> FLast;
  int FCount = 0;
};

// Whether this process shows the desktop Screens (the first one primary, each at 96 dots per
// inch). When it does not, the test in hand is run again in a process of this test program that
// does (the offscreen platform's own screens are its configuration, fixed at start-up), whose
// failures fail it; the test then returns:
//   if (!testing::OnScreens({QRect(0, 0, 640, 480)})) return;
inline bool OnScreens(const QList<QRect>& Screens) {
  QByteArray wanted;
  for (const QRect& screen : Screens)
    wanted += QStringLiteral("%1,%2,%3,%4;").arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height()).toLatin1();
  if (qgetenv("TAGWRIGHT_TEST_SCREENS") == wanted) {
    QList<QRect> shown;
    for (const QScreen* screen : QGuiApplication::screens()) shown << screen->geometry();
    EXPECT_EQ(shown, Screens) << "the offscreen platform did not take its configuration";
    return shown == Screens;
  }
  QTemporaryDir folder;
  QByteArray screens;
  for (qsizetype i = 0; i < Screens.size(); ++i) {
    const QRect& screen = Screens[i];
    screens += QStringLiteral(R"(%1{"name":"Screen%2","x":%3,"y":%4,"width":%5,"height":%6,)"
                              R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1})")
                   .arg(i == 0 ? "" : ",").arg(i).arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height())
                   .toLatin1();
  }
  const QString configuration = WriteFile(folder.path(), "screens.json", R"({"screens":[)" + screens + "]}");
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration);
  environment.insert("TAGWRIGHT_TEST_SCREENS", QString::fromLatin1(wanted));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name())});
  const bool ended = child.waitForFinished(kPatience);
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
              output.contains("[  PASSED  ] 1 test"))
      << "on the screens " << wanted.toStdString() << ":\n" << output.toStdString();
  return false;
}

// A tone of Seconds seconds as the MP3 file Folder/Name (made with sox, then lame with LameArgs).
inline QString MakeTone(const QString& Folder, const QString& Name, double Seconds,
                        const QStringList& LameArgs = {QStringLiteral("-b"), QStringLiteral("96")}) {
  const QString target = QDir(Folder).filePath(Name);
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString wav = target + QStringLiteral(".source.wav");
  RunTool(QStringLiteral("sox"), {"-R", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                  QString::number(Seconds), "sine", "440"});
  RunTool(QStringLiteral("lame"), QStringList{"--quiet"} + LameArgs + QStringList{wav, target});
  QFile::remove(wav);
  return target;
}

// The process ids an encoder script wrote to File, one a line, once there are Count of them.
inline QList<qint64> WaitForPids(const QString& File, int Count) {
  QList<qint64> pids;
  WaitFor([&] {
    pids.clear();
    for (const QByteArray& line : ReadFile(File).split('\n'))
      if (!line.isEmpty()) pids << line.toLongLong();
    return pids.size() >= Count;
  });
  return pids;
}

// Whether a process still runs (an unreaped zombie does not), once it had the time to end.
inline bool StillRuns(qint64 Pid) {
  return !WaitFor([Pid] {
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(Pid));
    return stat.isEmpty() || stat.contains(") Z ");
  });
}

// An executable shell script Folder/Name.
inline QString MakeScript(const QString& Folder, const QString& Name, const QByteArray& Body) {
  const QString path = WriteFile(Folder, Name, "#!/bin/sh\n" + Body + "\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace tagwright::testing
