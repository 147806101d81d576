// The journal of a run's temporary files. A run that was killed is played by a journal whose owner
// is a process that is gone: the cleaning only ever sees the journal files, so it cannot tell the
// difference.
#include "app/RunJournal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// A process that has ended: its id is free (and not soon reused), its start time was real.
TProcessIdentity EndedProcess() {
  // A real process is started only to get a real pid and start time, and is ended before
  // returning.
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  EXPECT_TRUE(sleeper.waitForStarted());
  // Copied from Current so the host and boot match this machine. Only Pid and StartTicks are
  // replaced.
  TProcessIdentity ended = TProcessIdentity::Current();
  ended.Pid = sleeper.processId();
  const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(ended.Pid));
  // The command name in parentheses may hold spaces, so parsing starts after the last ')', with +2
  // skipping ") ". Index 0 of the split is then stat field 3 (the state), so index 19 is field 22,
  // the start time.
  ended.StartTicks = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toULongLong();
  // Killed and reaped, so the pid is free and no zombie holds it.
  sleeper.kill();
  sleeper.waitForFinished();
  return ended;
}

// Uses lstat on raw bytes, so names that are not valid text and dangling links are still found.
bool Exists(const QByteArray& NativePath) {
  struct stat info {};
  return ::lstat(NativePath.constData(), &info) == 0;
}

class RunJournalTest : public ::testing::Test {
protected:
  // The state folder is left uncreated. The journal makes it when needed, or fails when a file
  // stands in its place.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FState = FDir.filePath(QStringLiteral("state"));
    FMusic = FDir.filePath(QStringLiteral("music"));
    ASSERT_TRUE(QDir().mkpath(FMusic));
  }

  // Only files named *.journal in the state folder count as journals.
  QStringList Journals() const { return QDir(FState).entryList({QStringLiteral("*.journal")}, QDir::Files); }

  // A journal owned by a process whose id is in use by another one now.
  static TProcessIdentity ReusedPid() {
    // The pid is this live process's own, but the start time is off by one. The pid is in use, yet
    // by a process other than the recorded owner.
    TProcessIdentity other = TProcessIdentity::Current();
    ++other.StartTicks;
    return other;
  }

  QTemporaryDir FDir;
  QString FState;
  QString FMusic;
};

// Create makes an empty file at exactly the given path and writes "create" and "made" lines for
// it. When the TTemporaryFile is destroyed, the file goes and so does the journal, since nothing
// is left pending.
TEST_F(RunJournalTest, AFileIsListedWhileItExistsAndForgottenWhenDone) {
  const QString song = WriteFile(FMusic, QStringLiteral("song.mp3"), "song");
  TRunJournal journal(FState);
  {
    const TTemporaryFile temp = journal.Create(song + QStringLiteral(".tmp"));
    ASSERT_TRUE(temp.IsCreated()) << temp.ErrorText().toStdString();
    EXPECT_EQ(temp.Path(), song + QStringLiteral(".tmp"));
    EXPECT_EQ(ReadFile(temp.Path()), "");
    ASSERT_EQ(Journals().size(), 1);
    const QByteArray text = ReadFile(QDir(FState).filePath(Journals().first()));
    // The leading newline ties the match to the start of a line. The path is compared as the bytes
    // encodeName gives.
    EXPECT_TRUE(text.contains("\ncreate " + QFile::encodeName(temp.Path()) + '\n')) << text.toStdString();
    EXPECT_TRUE(text.contains("\nmade ")) << text.toStdString();
  }
  EXPECT_FALSE(QFile::exists(song + QStringLiteral(".tmp")));
  EXPECT_TRUE(Journals().isEmpty()) << "a journal with nothing pending is removed";

  // Renamed into place, the file is the user's song now: it stays.
  {
    const TTemporaryFile temp = journal.Create(song + QStringLiteral(".tmp"));
    WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "encoded");
    // The old song is removed and the temporary file renamed onto its name before the
    // TTemporaryFile ends.
    ASSERT_TRUE(QFile::remove(song) && QFile::rename(temp.Path(), song));
  }
  EXPECT_EQ(ReadFile(song), "encoded");
  EXPECT_TRUE(Journals().isEmpty());
}

// TKeepOpen keeps one journal across the run's files. The journal file appears only with the first
// Create and goes when the run ends with nothing pending.
TEST_F(RunJournalTest, ARunKeepsOneJournalOpenUntilItEnds) {
  const QString temp = FMusic + QStringLiteral("/song.mp3.tmp");
  QString name;
  {
    TRunJournal journal(FState);
    const TRunJournal::TKeepOpen keep(journal);
    EXPECT_TRUE(Journals().isEmpty()) << "no journal before its first line";
    for (int file = 0; file < 3; ++file) {
      const TTemporaryFile t = journal.Create(temp);
      ASSERT_TRUE(t.IsCreated()) << t.ErrorText().toStdString();
    }
    ASSERT_EQ(Journals().size(), 1) << "one journal for the whole run, kept between its files";
    name = Journals().first();
    const QByteArray text = ReadFile(QDir(FState).filePath(name));
    EXPECT_EQ(text.count("tagwright run journal 1\n"), 1) << text.toStdString();
    // One "done" line for each of the three files that ended within the loop.
    EXPECT_EQ(text.count("\ndone "), 3) << text.toStdString();

    // A file still pending when the run ends keeps the journal until it is done.
    std::optional<TTemporaryFile> pending;
    {
      // The inner TKeepOpen ends while pending still holds its file, and the journal keeps the
      // same name.
      TRunJournal::TKeepOpen inner(journal);
      pending.emplace(journal.Create(temp));
    }
    EXPECT_EQ(Journals(), QStringList{name});
  }
  // pending was declared after keep, so it is destroyed first. By the time keep and journal end,
  // nothing is pending.
  EXPECT_TRUE(Journals().isEmpty()) << "a run that ends with nothing pending leaves no journal";
  EXPECT_FALSE(QFile::exists(temp));
}

TEST_F(RunJournalTest, AJournalKeptOpenStartsAfreshOnceItIsBigAndIdle) {
  // Far more lines than a journal may grow to before it is restarted: a later run would take a
  // journal of many megabytes for a file that is not one.
  TRunJournal journal(FState);
  const TRunJournal::TKeepOpen keep(journal);
  // Each name is at least 205 bytes, and each file writes at least three lines naming it. 4000 × 3
  // × 205 = 2460000 bytes, above the 2 MiB bound checked below, had the journal never been
  // restarted.
  const QByteArray path = QFile::encodeName(FMusic) + '/' + QByteArray(200, 'x') + ".tmp";
  for (int file = 0; file < 4000; ++file) {
    // WillCreate returns an empty string when the name was recorded. Made then gets a distinct
    // identity per file, with inode set to the loop count.
    ASSERT_EQ(journal.WillCreate(path), QString());
    journal.Made(path, TFileIdentity{quint64(file), 0});
    journal.Gone(path);
  }
  ASSERT_EQ(Journals().size(), 1);
  EXPECT_LT(QFileInfo(QDir(FState).filePath(Journals().first())).size(), 2 * 1024 * 1024);
}

using RunJournalDeathTest = RunJournalTest;

// O_TMPFILE probes whether the music folder's file system can make a file without a name. The test
// is skipped otherwise.
TEST_F(RunJournalDeathTest, AKillTheMomentAFileGetsItsNameLeavesNothingBehind) {
  // Where the file system can make a file without a name, each file gets its name only once what
  // a later run needs to know about it is on disk.
  const int probe = ::open(QFile::encodeName(FMusic).constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system cannot make a file without a name";
  ::close(probe);
  // The fast style forks without re-running the executable, so the child keeps FState and FMusic
  // as SetUp set them.
  GTEST_FLAG_SET(death_test_style, "fast");  // the killed child works on this test's files
  const QString temp = FMusic + QStringLiteral("/song.mp3.tmp");
  struct Case {
    const char* What;
    int Naming;  // the kill comes right after the file named this many-th got its name
  } cases[] = {{"the journal", 1}, {"the temporary file", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EXIT(
        {
          int namings = 0;
          OnNamingForTesting([&] {
            if (++namings == c.Naming) ::raise(SIGKILL);
          });
          TRunJournal journal(FState);
          const TTemporaryFile file = journal.Create(temp);
          std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // The journal is named first, so it is on disk in both cases.
    ASSERT_EQ(Journals().size(), 1);
    // The owner was the killed child, a process that is gone, so its journal is open to cleaning.
    const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(FState);
    EXPECT_TRUE(report.Problems.isEmpty()) << report.Problems.join(' ').toStdString();
    EXPECT_TRUE(Journals().isEmpty()) << "a journal the next run could not read";
    EXPECT_FALSE(QFile::exists(temp)) << "a file the next run could not tell for the killed run's own";
  }
}

// The killed run held its journal open with one file done and one still pending. Cleaning must
// remove just the pending file and the journal.
TEST_F(RunJournalDeathTest, AJournalAKilledRunHeldOpenGoesWithTheNextRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const QString temp = FMusic + QStringLiteral("/song.mp3.tmp");
  EXPECT_EXIT(
      {
        TRunJournal journal(FState);
        const TRunJournal::TKeepOpen keep(journal);
        { const TTemporaryFile done = journal.Create(temp); }
        const TTemporaryFile pending = journal.Create(temp);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_EQ(Journals().size(), 1);
  const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(FState);
  EXPECT_EQ(report.Removed, QStringList{temp});
  EXPECT_TRUE(report.Problems.isEmpty()) << report.Problems.join(' ').toStdString();
  EXPECT_TRUE(Journals().isEmpty());
  EXPECT_FALSE(QFile::exists(temp));
}

// One name is a regular file and the other a symlink pointing nowhere. Create must fail with
// EEXIST for both, without writing through the link or recording anything.
TEST_F(RunJournalTest, ANameThatIsTakenIsNeverOpened) {
  const QString taken = WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "somebody's download");
  const QString link = FMusic + QStringLiteral("/song.mp3.1.tmp");
  ASSERT_TRUE(QFile::link(FMusic + QStringLiteral("/nowhere"), link));
  TRunJournal journal(FState);
  for (const QString& name : {taken, link}) {
    const TTemporaryFile temp = journal.Create(name);
    EXPECT_FALSE(temp.IsCreated());
    EXPECT_EQ(temp.Error(), EEXIST);
    EXPECT_TRUE(temp.ErrorText().contains(QStringLiteral("File exists"))) << temp.ErrorText().toStdString();
  }
  EXPECT_EQ(ReadFile(taken), "somebody's download");
  EXPECT_FALSE(QFile::exists(FMusic + QStringLiteral("/nowhere")));
  EXPECT_TRUE(Journals().isEmpty());
}

// A leftover is cleaned only when its owner is gone: an ended process, a pid now used by another
// process, or a boot that is over. Files of this live process, or of another host, stay with their
// journal.
TEST_F(RunJournalTest, OnlyRunsWhoseProcessIsGoneAreCleanedUp) {
  struct Case {
    const char* What;
    TProcessIdentity Owner;
    bool Gone;
  };
  // The pid is this live process's own, but the boot id differs.
  TProcessIdentity otherBoot = TProcessIdentity::Current();
  otherBoot.BootId = "a boot that is over";
  // The pid has ended here, so only the other host name keeps this file.
  TProcessIdentity otherHost = EndedProcess();
  otherHost.Host = "another machine sharing this home";
  const Case cases[] = {
      {"ended process", EndedProcess(), true},
      {"its id now used by another process", ReusedPid(), true},
      {"a boot that is over", otherBoot, true},
      {"this very process", TProcessIdentity::Current(), false},
      {"a process of another machine", otherHost, false},
  };
  for (const Case& c : cases) {
    const QString name = FMusic + QStringLiteral("/song.mp3.tmp");
    TRunJournal journal(FState, c.Owner);
    const TTemporaryFile temp = journal.Create(name);
    ASSERT_TRUE(temp.IsCreated()) << c.What;
    // Rewritten after creation, as an encoder would fill it.
    WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "half an encoding");

    const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(FState);
    EXPECT_EQ(report.Removed, c.Gone ? QStringList{name} : QStringList{}) << c.What;
    EXPECT_TRUE(report.Problems.isEmpty()) << c.What;
    // At the end of each iteration, temp is destroyed and removes the kept file and its journal,
    // so the next case starts from an empty folder.
    EXPECT_EQ(QFile::exists(name), !c.Gone) << c.What;
    EXPECT_EQ(Journals().isEmpty(), c.Gone) << c.What;
  }
}

// After the kill, the temporary name holds something the dead run did not make, or its file has
// moved elsewhere. Cleaning must remove nothing, yet still drop the journal.
TEST_F(RunJournalTest, WhatTheDeadRunDidNotMakeIsNeverTouched) {
  const QString song = WriteFile(FMusic, QStringLiteral("song.mp3"), "the user's song");
  const QString other = WriteFile(FMusic, QStringLiteral("song.mp3.1.tmp"), "not in any journal");
  struct Case {
    const char* What;
    std::function<void(const QString& Temp)> Then;  // what happened to the temporary file after the kill
    QString Survivor;                               // the path that must still be there
  };
  const Case cases[] = {
      {"renamed over its source before the journal said so",
       [&](const QString& Temp) { ::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(song).constData()); },
       song},
      {"replaced by a file of somebody else",
       [&](const QString& Temp) {
         // A different file takes the temporary name, so its identity differs from the one
         // recorded.
         const QString theirs = WriteFile(FMusic, QStringLiteral("theirs"), "theirs");
         ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(Temp).constData());
       },
       FMusic + QStringLiteral("/song.mp3.tmp")},
      {"replaced by a folder",
       [&](const QString& Temp) {
         // A folder with something inside now sits at the temporary name.
         QFile::remove(Temp);
         QDir().mkpath(Temp + QStringLiteral("/inside"));
       },
       FMusic + QStringLiteral("/song.mp3.tmp/inside")},
  };
  for (const Case& c : cases) {
    // ReusedPid makes the owner count as gone, so cleaning runs at once.
    TRunJournal journal(FState, ReusedPid());
    const TTemporaryFile temp = journal.Create(FMusic + QStringLiteral("/song.mp3.tmp"));
    ASSERT_TRUE(temp.IsCreated()) << c.What;
    c.Then(temp.Path());
    const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(FState);
    EXPECT_TRUE(report.Removed.isEmpty()) << c.What;
    EXPECT_TRUE(QFileInfo::exists(c.Survivor)) << c.What;
    EXPECT_TRUE(Journals().isEmpty()) << c.What << ": nothing of it is left to clean";
  }
  // A file that looks like a leftover but is in no journal is never touched.
  EXPECT_EQ(ReadFile(other), "not in any journal");
}

// A staged commit writes a new file beside the temporary one and renames it over it, giving the
// name a new file. Cleaning must still take it as the run's own, so the rewrite has to reach the
// journal.
TEST_F(RunJournalTest, AFileTheRunWroteAnewUnderItsNameIsStillItsOwn) {
  TRunJournal journal(FState, ReusedPid());
  const TScopedTemporaryNames listed(&journal);
  TTemporaryFile temp = journal.Create(FMusic + QStringLiteral("/song.mp3.tmp"));
  WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "audio");
  // A tag put in front of the audio: the file is written anew beside itself and renamed over it.
  TStagedFile staged(temp.Path());
  ASSERT_TRUE(staged.open(QIODevice::ReadWrite));
  ASSERT_TRUE(staged.ReplaceRange(0, 0, "tag "));
  ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
  EXPECT_EQ(ReadFile(temp.Path()), "tag audio");
  EXPECT_EQ(TRunJournal::RemoveLeftovers(FState).Removed, QStringList{temp.Path()});
}

// WillReplace records that the original song.wav is to be replaced. Cleaning removes the original,
// listing it in Replaced, only if the recorded new file stands at mp3. In every case the temporary
// name is empty afterwards and the journal gone.
TEST_F(RunJournalTest, AnOriginalGoesOnlyOnceItsNewFileStandsBesideIt) {
  const QString wav = FMusic + QStringLiteral("/song.wav"), mp3 = FMusic + QStringLiteral("/song.mp3");
  const auto move = [](const QString& From, const QString& To) {
    ASSERT_EQ(::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()), 0);
  };
  struct Case {
    const char* What;
    std::function<void(const QString& Temp)> Then;  // what the run did before it was killed
    bool OriginalGoes;
  };
  const Case cases[] = {
      {"renamed beside it", [&](const QString& Temp) { move(Temp, mp3); }, true},
      {"linked beside it, as where a rename cannot refuse to replace",
       [&](const QString& Temp) {
         // A hard link gives mp3 the same file as the temporary name, so both names hold the
         // recorded file.
         ASSERT_EQ(::link(QFile::encodeName(Temp).constData(), QFile::encodeName(mp3).constData()), 0);
       },
       true},
      {"killed before the rename", [](const QString&) {}, false},
      {"the new file removed since", [](const QString& Temp) { QFile::remove(Temp); }, false},
      {"the original replaced since by another file",
       [&](const QString& Temp) {
         move(Temp, mp3);
         // wav now holds a different file, so the original recorded is no longer there to remove.
         move(WriteFile(FMusic, QStringLiteral("other"), "another song"), wav);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from a fresh music folder holding only the original.
    QDir(FMusic).removeRecursively();
    WriteFile(FMusic, QStringLiteral("song.wav"), "original");
    {
      TRunJournal journal(FState, ReusedPid());
      TTemporaryFile temp = journal.Create(wav + QStringLiteral(".tmp"));
      ASSERT_TRUE(temp.IsCreated());
      WriteFile(FMusic, QStringLiteral("song.wav.tmp"), "encoded");
      temp.WillReplace(wav);
      c.Then(temp.Path());

      const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(FState);
      EXPECT_EQ(report.Replaced, c.OriginalGoes ? QStringList{wav} : QStringList{});
      EXPECT_TRUE(report.Problems.isEmpty());
      EXPECT_EQ(QFile::exists(wav), !c.OriginalGoes);
      EXPECT_FALSE(QFile::exists(temp.Path()));
      EXPECT_TRUE(Journals().isEmpty());
    }
    if (c.OriginalGoes) {
      EXPECT_EQ(ReadFile(mp3), "encoded");
    }
  }
}

// A dead run's journal names the very path and inode of a file that a live run lists. Cleaning
// must leave the file, and keep the dead journal to try again later.
TEST_F(RunJournalTest, AFileThatALiveRunListsIsNeverRemoved) {
  TRunJournal live(FState);
  const TTemporaryFile temp = live.Create(FMusic + QStringLiteral("/song.mp3.tmp"));
  ASSERT_TRUE(temp.IsCreated());
  // A dead run that once had the same name, and whose file had the same inode number.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(temp.Path()).constData(), &info), 0);
  const TProcessIdentity owner = ReusedPid();
  const QByteArray name = QFile::encodeName(temp.Path());
  // The journal is written by hand in its line format: header, host, boot, pid with start ticks,
  // then create and made. Here made carries an inode number with no birth time.
  WriteFile(FState, QStringLiteral("run-dead.journal"),
            "tagwright run journal 1\nhost " + owner.Host + "\nboot " + owner.BootId + "\nprocess " +
                QByteArray::number(owner.Pid) + ' ' + QByteArray::number(owner.StartTicks) + "\ncreate " + name +
                "\nmade " + QByteArray::number(quint64(info.st_ino)) + ' ' + name + '\n');
  EXPECT_TRUE(TRunJournal::RemoveLeftovers(FState).Removed.isEmpty());
  EXPECT_TRUE(QFile::exists(temp.Path()));
  EXPECT_TRUE(QFile::exists(FState + QStringLiteral("/run-dead.journal"))) << "kept for a later try";
}

// The inode number of a deleted file goes to the next new file at once: a file a user made under
// the name of a dead run's leftover may have the very number recorded. Its birth time tells it
// apart; a journal that has none (written by an older version) still goes by the number alone.
TEST_F(RunJournalTest, AFileMadeLaterUnderALeftoversNameAndNumberIsKept) {
  const TProcessIdentity owner = ReusedPid();
  const QString song = WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "the user's own file");
  const QByteArray name = QFile::encodeName(song);
  const std::optional<TFileIdentity> file = TFileIdentity::OfPath(name);
  ASSERT_TRUE(file);
  // Without birth times, both identities below would match by number alone.
  if (file->BirthNs == 0) GTEST_SKIP() << "this file system keeps no birth times";
  const QByteArray inode = QByteArray::number(file->Inode);
  struct Case {
    const char* What;
    QByteArray Recorded;
    bool Removed;
  } cases[] = {
      {"the same number, born earlier", inode + '/' + QByteArray::number(file->BirthNs - 1), false},
      {"the file recorded", file->Text(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Rewritten each case, since the second case removes it.
    WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "the user's own file");
    WriteFile(FState, QStringLiteral("run-dead.journal"),
              "tagwright run journal 1\nhost " + owner.Host + "\nboot " + owner.BootId + "\nprocess " +
                  QByteArray::number(owner.Pid) + ' ' + QByteArray::number(owner.StartTicks) + "\ncreate " + name +
                  "\nmade " + c.Recorded + ' ' + name + '\n');
    EXPECT_EQ(TRunJournal::RemoveLeftovers(FState).Removed, c.Removed ? QStringList{song} : QStringList{});
    EXPECT_EQ(QFile::exists(song), !c.Removed);
    EXPECT_TRUE(Journals().isEmpty());
  }
}

// Each name must be recorded and read back as its exact bytes. Cleaning removes exactly the four
// made and not the neighbour, whose text form matches the first name's.
TEST_F(RunJournalTest, NamesAreKeptAsTheirBytes) {
  const QByteArray folder = QFile::encodeName(FMusic) + '/';
  // Bytes that are no UTF-8, a newline, a backslash, and the two letters an escaped newline is made of.
  const QByteArray names[] = {"song \xff\xfe.mp3.tmp", "two\nlines.tmp", "back\\slash.tmp", "back\\nslash.tmp"};
  const QByteArray neighbour = folder + "song \xff\xfd.mp3.tmp";  // decodes to the same text as the first
  WriteFile(FMusic, QStringLiteral("x"), "neighbour");
  // Renamed through raw bytes, since a QString cannot carry this name unchanged.
  ASSERT_EQ(::rename(QFile::encodeName(FMusic + QStringLiteral("/x")).constData(), neighbour.constData()), 0);
  {
    // The owner is an ended process, so cleaning runs while the files are still held in the
    // vector.
    TRunJournal journal(FState, EndedProcess());
    std::vector<TTemporaryFile> files;
    for (const QByteArray& name : names) {
      files.push_back(journal.Create(folder + name));
      ASSERT_TRUE(files.back().IsCreated()) << files.back().ErrorText().toStdString();
    }
    EXPECT_EQ(TRunJournal::RemoveLeftovers(FState).Removed.size(), 4);
    for (const QByteArray& name : names) EXPECT_FALSE(Exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(Exists(neighbour));
  }
  EXPECT_TRUE(Journals().isEmpty());
  ::unlink(neighbour.constData());  // QTemporaryDir cannot name it
}

// Each journal is one cleaning cannot use: foreign content, a later version, an unknown line, no
// owner, a bad escape, or an unreachable folder. It must stay byte for byte, and the song listed
// in it must stay.
TEST_F(RunJournalTest, WhatCannotBeReadOrReachedIsLeftForLater) {
  const TProcessIdentity owner = ReusedPid();
  const QByteArray head = "tagwright run journal 1\nhost " + owner.Host + "\nboot " + owner.BootId + "\nprocess " +
                          QByteArray::number(owner.Pid) + ' ' + QByteArray::number(owner.StartTicks) + '\n';
  const QString song = WriteFile(FMusic, QStringLiteral("song.mp3.tmp"), "half an encoding");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(song).constData(), &info), 0);
  // A made line with the song's inode and no birth time, as a dead run would leave it.
  const QByteArray made = "create " + QFile::encodeName(song) + "\nmade " + QByteArray::number(quint64(info.st_ino)) +
                          ' ' + QFile::encodeName(song) + '\n';
  struct Case {
    const char* What;
    QByteArray Journal;
  } cases[] = {
      {"another program's file", "#!/bin/sh\nrm -rf \"$HOME\"\n"},
      {"a later version of the journal", "tagwright run journal 2\n" + head.mid(head.indexOf('\n') + 1) + made},
      {"a line this version does not know", head + made + "rename " + QFile::encodeName(song) + '\n'},
      {"no owner", "tagwright run journal 1\n" + made},
      {"a bad escape", head + "create /a\\tb\n"},
      {"a file whose folder is missing (a drive not mounted)",
       head + "create /no/such/folder/song.mp3.tmp\nmade 12 /no/such/folder/song.mp3.tmp\n"},
  };
  for (const Case& c : cases) {
    const QString journal = WriteFile(FState, QStringLiteral("run-test.journal"), c.Journal);
    EXPECT_TRUE(TRunJournal::RemoveLeftovers(FState).Removed.isEmpty()) << c.What;
    // Not rewritten or trimmed, so a later version or a later try can still read it.
    EXPECT_EQ(ReadFile(journal), c.Journal) << c.What;
    EXPECT_EQ(ReadFile(song), "half an encoding") << c.What;
  }
  // The same journal, readable, does its work.
  WriteFile(FState, QStringLiteral("run-test.journal"), head + made);
  EXPECT_EQ(TRunJournal::RemoveLeftovers(FState).Removed, QStringList{song});
  EXPECT_TRUE(Journals().isEmpty());
}

// A regular file sits where the state folder belongs, so nothing can be recorded. Create must
// refuse, give an error naming the path, and leave no file in the music folder.
TEST_F(RunJournalTest, ANameThatCannotBeRecordedIsNotCreated) {
  WriteFile(FDir.path(), QStringLiteral("state"), "a file where the folder should be");
  TRunJournal journal(FState);
  const TTemporaryFile temp = journal.Create(FMusic + QStringLiteral("/song.mp3.tmp"));
  EXPECT_FALSE(temp.IsCreated());
  EXPECT_TRUE(temp.ErrorText().startsWith(QStringLiteral("Cannot record the temporary file \"") + FMusic))
      << temp.ErrorText().toStdString();
  EXPECT_FALSE(QFile::exists(FMusic + QStringLiteral("/song.mp3.tmp")));
}

}  // namespace
}  // namespace tagwright
