/*
 * Checks how programs are started, waited for, resolved and stopped. Each test writes small shell
 * scripts into a temporary folder through the fixture's Script helper, runs them with RunProcess,
 * RunProcessWait or TLameEncoder::Encode, and checks the TProcessResult fields Started, Finished,
 * ExitCode, Stopped and ErrorText, including the exact wording of ErrorText. The stop tests pass
 * TWaitLimits or TEncoderLimits. They make the script report its own state through files it
 * writes, which the test reads back. They then confirm through /proc that no process of the
 * stopped group is still running. Some tests need sox, lame and sleep on PATH.
 */
#include "app/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/RealServices.h"
#include "common/TestSupport.h"
#include "support/FileUtil.h"

namespace tagwright {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

// Puts the current folder back after a test moved it.
class ScopedCurrentFolder {
public:
  // The default member initializer for FOld runs before this body, so the old folder is captured
  // before setCurrent moves away from it.
  explicit ScopedCurrentFolder(const QString& Folder) { QDir::setCurrent(Folder); }
  ~ScopedCurrentFolder() { QDir::setCurrent(FOld); }

private:
  // The folder in effect when the object was built. The destructor returns to it.
  QString FOld = QDir::currentPath();
};

class ProcessRunnerTest : public ::testing::Test {
protected:
  // Every test writes its scripts and outputs into FDir, so nothing can run without it.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  // Adds a shebang line and a trailing newline around Body. The execute bit is ORed onto the
  // existing permissions, so the runner may start the file directly by its path.
  QString Script(const QString& Folder, const QString& Name, const QByteArray& Body) {
    const QString path = WriteFile(Folder, Name, "#!/bin/sh\n" + Body + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
  }
  // Resolves symlinks and dot segments, so a pwd printed through a symlinked temporary folder
  // still compares equal. A path that does not exist yields an empty string.
  QString Canonical(const QString& Path) const { return QFileInfo(Path).canonicalFilePath(); }

  // The process ids a script wrote into a file, one a line.
  static QList<qint64> Pids(const QString& File) {
    // Empty lines are skipped, so the newline after the last echo adds no zero entry.
    QList<qint64> pids;
    for (const QByteArray& line : ReadFile(File).split('\n'))
      if (!line.isEmpty()) pids << line.toLongLong();
    return pids;
  }

  // Removed along with everything in it when the fixture is destroyed.
  QTemporaryDir FDir;
};

// The file name mixes non-ASCII letters, a double quote and an apostrophe. Any quoting or encoding
// slip on the way to lame would stop it from opening its input.
TEST_F(ProcessRunnerTest, LameEncodesAFileWithAnAwkwardName) {
  const QString wav = FDir.filePath(QStringLiteral("Песня \"live\" it's.wav"));
  // sox synthesizes half a second of a 440 Hz stereo, 16-bit, 44100 Hz sine from no input (-n).
  testing::RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.5", "sine", "440"});
  ASSERT_TRUE(QFileInfo::exists(wav));

  const QString target = wav + ".tmp";
  const TProcessResult result = RunProcessWait("lame", {wav, target, "-b", "128"}, {});
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.Finished);
  EXPECT_EQ(result.ExitCode, 0) << result.ErrorText.toStdString();
  EXPECT_TRUE(result.ErrorText.isEmpty()) << result.ErrorText.toStdString();

  const QByteArray mp3 = ReadFile(target);
  // Half a second at 128 kbit/s is about 0.5 × 128000 / 8 = 8000 bytes, so 1000 bytes is a loose
  // lower bound that still rules out an empty or header-only file.
  ASSERT_GE(mp3.size(), 1000);
  // An MPEG audio frame header opens the file: eleven set sync bits.
  EXPECT_EQ(quint8(mp3[0]), 0xFF);
  // The mask keeps the top three bits of the second byte. Together with the eight bits of 0xFF,
  // that makes the eleven sync bits.
  EXPECT_EQ(quint8(mp3[1]) & 0xE0, 0xE0);
}

// Each program fails for a different reason before it can run. Waiting or not, the result must say
// it never started and must use the form "cannot start <program>: <reason>".
TEST_F(ProcessRunnerTest, ProgramsThatCannotStartAreReported) {
  const QString plain = WriteFile(FDir.path(), "not-executable", "#!/bin/sh\n");
  struct Case {
    QString Program;
    const char* Reason;
  };
  // The first three reasons are the system's texts for a missing file, a file without execute
  // permission and a directory. The last is the runner's own text for a bare name it could not
  // resolve.
  const Case cases[] = {
      {"/nonexistent/lame", "No such file or directory"},
      {plain, "Permission denied"},
      {FDir.path(), "Is a directory"},
      {"tagwright-no-such-program", "not found beside this program or on PATH"},
  };
  for (const Case& c : cases) {
    for (const bool wait : {true, false}) {
      // The argument "x" never reaches a program, since none starts.
      const TProcessResult result = RunProcess(c.Program, {"x"}, wait, {});
      EXPECT_FALSE(result.Started) << c.Program.toStdString();
      EXPECT_FALSE(result.Finished);
      EXPECT_EQ(result.ErrorText, "cannot start " + c.Program + ": " + c.Reason);
    }
  }
}

// Three ways a started program can fail: lame with a missing input, a script exiting with code 3,
// and a script that kills itself with a signal.
TEST_F(ProcessRunnerTest, FailuresOfARunningProgramAreReported) {
  const TProcessResult lame = RunProcessWait("lame", {FDir.filePath("missing.wav"), FDir.filePath("out.mp3")}, {});
  EXPECT_TRUE(lame.Started);
  EXPECT_TRUE(lame.Finished);
  EXPECT_NE(lame.ExitCode, 0);
  EXPECT_TRUE(lame.ErrorText.contains("exited with code")) << lame.ErrorText.toStdString();

  // The stdout line ending in a carriage return must not appear in ErrorText. Only the stderr line
  // follows "exited with code 3: ".
  const QString failing = Script(FDir.path(), "failing", "echo 'progress\r'\necho 'cannot read input' >&2\nexit 3");
  const TProcessResult exited = RunProcessWait(failing, {}, {});
  EXPECT_TRUE(exited.Finished);
  EXPECT_EQ(exited.ExitCode, 3);
  EXPECT_EQ(exited.ErrorText, failing + " exited with code 3: cannot read input");

  // The shell sends SIGSEGV to itself ($$). A death by signal is reported as exit code -1 and
  // "<program> crashed", with no code.
  const QString crashing = Script(FDir.path(), "crashing", "kill -SEGV $$");
  const TProcessResult crashed = RunProcessWait(crashing, {}, {});
  EXPECT_TRUE(crashed.Finished);
  EXPECT_EQ(crashed.ExitCode, -1);
  EXPECT_EQ(crashed.ErrorText, crashing + " crashed");
}

// Each case runs a script that writes its working folder into the file named by $1. The expected
// folder is the program's own for a path, the current one for a bare name found on PATH, and the
// given one when a folder is passed.
TEST_F(ProcessRunnerTest, WorkingFolderIsTheProgramsOwnOrTheCurrentOne) {
  const QString bin = FDir.filePath("bin");
  const QString elsewhere = FDir.filePath("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QString where = Script(bin, "tagwright-where", "pwd > \"$1\"");
  const QString out = FDir.filePath("pwd.txt");
  // bin goes first on PATH, so the bare name below resolves to the script.
  ScopedEnv path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
  // The relative case "bin/tagwright-where" is relative to FDir only because of this.
  ScopedCurrentFolder current(FDir.path());

  struct Case {
    const char* What;
    QString Program;
    QString Folder;
    QString Expected;
  };
  const Case cases[] = {
      {"full path", where, {}, bin},
      // Relative to the current folder, yet still found after the child changed folder.
      {"relative path", "bin/tagwright-where", {}, bin},
      {"bare name from PATH", "tagwright-where", {}, FDir.path()},
      {"explicit folder", where, elsewhere, elsewhere},
  };
  for (const Case& c : cases) {
    // Without this, a stale pwd.txt from the previous case could let a failing case pass.
    QFile::remove(out);
    const TProcessResult result = RunProcessWait(c.Program, {out}, c.Folder);
    ASSERT_EQ(result.ExitCode, 0) << c.What << ": " << result.ErrorText.toStdString();
    // trimmed() drops pwd's newline. Both sides are canonical so symlinked temporary folders
    // compare equal.
    EXPECT_EQ(Canonical(QString::fromLocal8Bit(ReadFile(out)).trimmed()), Canonical(c.Expected)) << c.What;
  }
}

// The process id in the name keeps parallel runs of this test from sharing a script. With a copy
// beside the executable and another on PATH, the one beside wins. Once it is removed, the PATH
// copy is found.
TEST_F(ProcessRunnerTest, ABareNameBesideOurProgramWinsOverPath) {
  const QString name = "tagwright-probe-" + QString::number(QCoreApplication::applicationPid());
  // Written into the test executable's own folder, and removed again below.
  const QString beside = Script(TFileUtil::ExeFolder(), name, "exit 0");
  const QString onPath = Script(FDir.path(), name, "exit 0");
  ScopedEnv path("PATH", QFile::encodeName(FDir.path()) + ':' + qgetenv("PATH"));
  EXPECT_EQ(ResolveProgram(name), beside);
  QFile::remove(beside);
  EXPECT_EQ(ResolveProgram(name), onPath);
}

// A 50 ms timer must fire during a 0.5 s wait, so waiting has to keep delivering Qt events. Timers
// need the core application that EnsureCoreApplication provides.
TEST_F(ProcessRunnerTest, EventsAreHandledWhileWaiting) {
  testing::EnsureCoreApplication();
  bool fired = false;
  QTimer::singleShot(50, [&] { fired = true; });
  const TProcessResult result = RunProcessWait("sleep", {"0.5"}, {});
  EXPECT_TRUE(result.Finished);
  EXPECT_TRUE(fired);
}

TEST_F(ProcessRunnerTest, WithoutWaitReturnsWhileTheProgramRuns) {
  // The script only ends once the test has created "go", so a runner that waited would never return.
  const QString gated = Script(FDir.path(), "gated", "while [ ! -e \"$1\" ]; do sleep 0.05; done\necho done > \"$2\"");
  const QString go = FDir.filePath("go");
  const QString done = FDir.filePath("done");
  // With wait false, the call must return at once with Started true and Finished false, while the
  // script still loops.
  const TProcessResult result = RunProcess(gated, {go, done}, false, {});
  EXPECT_TRUE(result.Started);
  EXPECT_FALSE(result.Finished);
  WriteFile(FDir.path(), "go", "");
  // Polls every 20 ms for at most 30 s, so a script that never finishes fails the test instead of
  // hanging it.
  QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(done) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(ReadFile(done), "done\n");
}

// --- Stopping a program before it ends ---------------------------------------------------------

TEST_F(ProcessRunnerTest, AStopRequestEndsTheProgramAndEverythingItStarted) {
  struct Case {
    const char* What;
    QByteArray Trap;
  } cases[] = {
      {"a program that ends on SIGTERM", ""},
      {"a program that ignores SIGTERM", "trap '' TERM\n"},
  };
  // Each script backgrounds a sleep, appends that child's pid and then its own pid to the file,
  // and waits forever. The case that traps TERM cannot end from SIGTERM alone, yet the /proc check
  // below demands that both processes go.
  for (const Case& c : cases) {
    const QString pids = FDir.filePath(QStringLiteral("pids"));
    QFile::remove(pids);
    // The script starts a child of its own, as a wrapper around the encoder would.
    const QString script = Script(FDir.path(), "stubborn", c.Trap + "sleep 600 &\necho $! >> \"$1\"\necho $$ >> \"$1\"\n"
                                                                     "while :; do wait; done");
    TWaitLimits limits;
    // The stop is requested only once both pids are written, so the background child surely exists
    // when the stop comes.
    limits.StopRequested = [&] { return Pids(pids).size() == 2; };
    limits.KillGrace = 300ms;
    const TProcessResult result = RunProcessWait(script, {pids}, {}, limits);
    EXPECT_TRUE(result.Started) << c.What;
    EXPECT_FALSE(result.Finished) << c.What;
    EXPECT_EQ(result.Stopped, TStopReason::Requested) << c.What;
    EXPECT_EQ(result.ErrorText, script + " was stopped on request") << c.What;
    // Checked for both the script and the sleep it started, since a stop that ended only the
    // script would leave the sleep running.
    for (const qint64 pid : Pids(pids)) {
      // Whatever is left of the group is an unreaped zombie at most, once the kernel has
      // delivered the SIGKILL (on a busy machine that can take a moment).
      const auto gone = [pid] {
        // The file is empty once the process is fully gone. Otherwise the state letter follows the
        // parenthesised command name, and ") Z " marks a zombie.
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.isEmpty() || stat.contains(") Z ");
      };
      // Waits up to 10 s in 10 ms steps before the final check.
      QDeadlineTimer patience(10000);
      while (!gone() && !patience.hasExpired()) QThread::msleep(10);
      EXPECT_TRUE(gone()) << c.What << ": " << ReadFile(QStringLiteral("/proc/%1/stat").arg(pid)).toStdString();
    }
  }
}

// The script writes once and then exec replaces the shell with a sleep, so the watched file stops
// growing after its first line. The 500 ms Stall is reported as "0.5 s", and the output already
// written is left as it was.
TEST_F(ProcessRunnerTest, AProgramWhoseOutputStopsGrowingIsStopped) {
  const QString out = FDir.filePath("out");
  const QString script = Script(FDir.path(), "stalls", "echo started > \"$1\"\nexec sleep 600");
  TWaitLimits limits;
  limits.WatchedFile = out;
  limits.Stall = 500ms;
  const TProcessResult result = RunProcessWait(script, {out}, {}, limits);
  EXPECT_EQ(result.Stopped, TStopReason::Stalled);
  EXPECT_FALSE(result.Finished);
  EXPECT_EQ(result.ErrorText, script + " was stopped: its output did not grow for 0.5 s");
  EXPECT_EQ(ReadFile(out), "started\n");
}

// The file grows every 0.1 s, so the 1.5 s stall limit is never reached and only the 4 s MaxRun
// stops it. That is roughly 40 lines in 4 s, comfortably above 15.
TEST_F(ProcessRunnerTest, OutputThatKeepsGrowingIsStoppedOnlyByTheTimeLimit) {
  const QString out = FDir.filePath("out");
  const QString script = Script(FDir.path(), "endless", "while :; do echo more >> \"$1\"; sleep 0.1; done");
  TWaitLimits limits;
  limits.WatchedFile = out;
  limits.Stall = 1500ms;
  limits.MaxRun = 4s;
  const TProcessResult result = RunProcessWait(script, {out}, {}, limits);
  EXPECT_EQ(result.Stopped, TStopReason::OverTime);
  EXPECT_EQ(result.ErrorText, script + " was stopped: still running after 4 s");
  EXPECT_GT(ReadFile(out).count("more"), 15);
}

// TLameEncoder watches the target file. Its stall limit grows with the source size: 300 ms + 100
// ms × 3 MiB = 600 ms, reported as "0.6 s". The 417 bytes written before the hang stay in the
// target.
TEST_F(ProcessRunnerTest, TheEncoderIsWatchedThroughTheFileItWrites) {
  const QString source = WriteFile(FDir.path(), "song.mp3", QByteArray(3 * 1024 * 1024, 'x'));
  const QString target = WriteFile(FDir.path(), "song.mp3.tmp", {});
  // Writes one frame's worth into its target ($2), then hangs.
  const QString lame = Script(FDir.path(), "hung-lame", "head -c 417 /dev/zero > \"$2\"\nexec sleep 600");
  TEncoderLimits limits;
  limits.StallBase = 300ms;
  limits.StallPerMiB = 100ms;  // 3 MiB of source: 0.6 s in all
  const TProcessResult hung = TLameEncoder(limits).Encode(lame, source, target, "128", [] { return false; });
  EXPECT_EQ(hung.Stopped, TStopReason::Stalled);
  EXPECT_EQ(hung.ErrorText, lame + " was stopped: its output did not grow for 0.6 s");
  EXPECT_EQ(QFileInfo(target).size(), 417);

  // With default limits and a stop callback that is always true, the stop comes by request before
  // any stall limit could matter.
  const TProcessResult stopped = TLameEncoder().Encode(lame, source, target, "128", [] { return true; });
  EXPECT_EQ(stopped.Stopped, TStopReason::Requested);
}

}  // namespace
}  // namespace tagwright
