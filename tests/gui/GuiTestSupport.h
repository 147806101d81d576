#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

#include "common/TestSupport.h"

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
