// Putting a re-encoded file in its source's place, on real files: the source keeps its name
// until the one rename that replaces it, and no file but the source is ever replaced.
#include "app/FileReplacer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "common/TestSupport.h"
#include "support/FileUtil.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

// The two contents differ, so each later ReadFile check tells which of the two a path holds after
// a run.
const QByteArray kOriginal = "original audio";
const QByteArray kEncoded = "encoded audio";
// Set on the source before a run; the checks mask st_mode with 07777 and expect these same bits on
// the replaced file and on the kept copy.
constexpr mode_t kUserAndGroupRead = 0640;

// Maps onto ReplaceWithEncoded's two flags (backup, trash); Neither passes both as false, and
// Replace never sets both.
enum class TKeep { Backup, Trash, Neither };

// Lets PrintToString show the keep mode by name in each SCOPED_TRACE, rather than as a raw enum
// value.
void PrintTo(TKeep Keep, std::ostream* Out) {
  *Out << (Keep == TKeep::Backup ? "backup" : Keep == TKeep::Trash ? "trash" : "neither");
}

// lstat describes a symlink itself, not its target; a failed call is only a non-fatal expectation
// naming the path, and a zeroed struct comes back.
struct stat StatOf(const QString& Path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(Path).constData(), &info), 0) << Path.toStdString();
  return info;
}

// Every entry of a folder, hidden ones and dangling symlinks included, sorted by bytes.
QStringList Entries(const QString& Folder) {
  QStringList names = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  std::sort(names.begin(), names.end());
  return names;
}

// Puts an expected list in the same order as Entries, so each case may list its names in any
// order.
QStringList Sorted(QStringList Names) {
  std::sort(Names.begin(), Names.end());
  return Names;
}

class FileReplacerTest : public ::testing::Test {
protected:
  // Without the temporary folder every path below would point nowhere, so the test stops at once.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  // With no name these give the folder itself, which AddSource and Entries use.
  QString Music(const QString& Name = {}) const { return FDir.filePath("music/" + Name); }
  // This is the data/Trash layout that the cases expect below the folder that FDataHome names.
  QString Trash(const QString& Name = {}) const { return FDir.filePath("data/Trash/" + Name); }
  QString AddSource(const QString& Name, const QByteArray& Bytes = kOriginal) const {
    return WriteFile(Music(), Name, Bytes);
  }
  // The encoder's output, where the run leaves it.
  QString AddEncoded(const QString& Source) const {
    // The encoded file sits beside the source, named as the source plus ".tmp".
    return WriteFile(QFileInfo(Source).absolutePath(), QFileInfo(Source).fileName() + ".tmp", kEncoded);
  }
  // Each loop case starts with no source, no backups and no data folder; several checks rely on
  // data never being created.
  void Reset() const {
    QDir(Music()).removeRecursively();
    QDir(FDir.filePath("data")).removeRecursively();
  }

  static TReplaceOutcome Replace(const QString& Source, const QString& Encoded, TKeep Keep,
                                 const TBeforeRename& BeforeRename = {}) {
    return ReplaceWithEncoded(Source, Encoded, Keep == TKeep::Backup, Keep == TKeep::Trash, BeforeRename);
  }

  // Declared before the two ScopedEnv members, which are built from its path; members are built in
  // declaration order.
  QTemporaryDir FDir;
  // Every test gets its own trash, which does not exist yet.
  ScopedEnv FHome{"HOME", QFile::encodeName(FDir.path())};
  // data does not exist yet, so a run that keeps nothing in the trash can be checked to create no
  // trash at all.
  ScopedEnv FDataHome{"XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data"))};
};

TEST_F(FileReplacerTest, TheNewFileTakesItsPlaceAndTheSourceIsKeptAsAsked) {
  // NewName differs from Source only when a WAV becomes an MP3: "Song.WAV" gives "Song.mp3", which
  // keeps the stem and changes only the extension, while the backup keeps the old name plus
  // ".bak".
  struct Case {
    TKeep Keep;
    QString Source;
    QString NewName;
    QStringList MusicAfter;
    QString KeptAs;  // where the source's bytes are afterwards, below the test's folder
  } cases[] = {
      {TKeep::Backup, "song.mp3", "song.mp3", {"song.mp3", "song.mp3.bak"}, "music/song.mp3.bak"},
      {TKeep::Trash, "song.mp3", "song.mp3", {"song.mp3"}, "data/Trash/files/song.mp3"},
      {TKeep::Neither, "song.mp3", "song.mp3", {"song.mp3"}, {}},
      // MP3 data under a WAV name is refused by every WAV reader.
      {TKeep::Backup, "Song.WAV", "Song.mp3", {"Song.WAV.bak", "Song.mp3"}, "music/Song.WAV.bak"},
      {TKeep::Trash, "song.wav", "song.mp3", {"song.mp3"}, "data/Trash/files/song.wav"},
      {TKeep::Neither, "song.wav", "song.mp3", {"song.mp3"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Keep) + " " + c.Source.toStdString());
    Reset();
    const QString source = AddSource(c.Source);
    // The permission bits are checked again on the new file at the end of the case.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), kUserAndGroupRead), 0);
    // Recorded so that the kept file can be compared by inode later.
    const ino_t inode = StatOf(source).st_ino;

    // The caller hears of the one rename while nothing is changed yet, the source kept already.
    bool toldBeforeRename = false;
    // The callback returns an empty string here, which lets the replacement go on; the next test
    // returns text and stops it.
    const TReplaceOutcome out = Replace(source, AddEncoded(source), c.Keep, [&](const TKeptSource& Kept) {
      toldBeforeRename = true;
      EXPECT_EQ(ReadFile(source), kOriginal);
      // Only a changed name gives a new path that must not exist yet; with the same name, that
      // path is the source itself.
      if (c.NewName != c.Source) {
        EXPECT_FALSE(QFileInfo::exists(Music(c.NewName)));
      }
      // Kept.Path is empty for Neither, which matches an empty KeptAs.
      EXPECT_EQ(Kept.Path, c.KeptAs.isEmpty() ? QString() : FDir.filePath(c.KeptAs));
      if (!Kept.Path.isEmpty()) {
        EXPECT_EQ(ReadFile(Kept.Path), kOriginal);
      }
      return QString();
    });
    // Without this check, a callback that never ran would let every expectation inside it pass
    // unseen.
    EXPECT_TRUE(toldBeforeRename);
    EXPECT_EQ(out.Result, TReplaceResult::Replaced) << out.Error.toStdString();
    EXPECT_EQ(out.KeptAs, c.KeptAs.isEmpty() ? QString() : FDir.filePath(c.KeptAs));
    EXPECT_EQ(out.KeptInTrash, c.Keep == TKeep::Trash);
    EXPECT_EQ(out.NewName, Music(c.NewName));
    EXPECT_TRUE(out.Error.isEmpty());
    EXPECT_EQ(ReadFile(out.NewName), kEncoded);
    // The 07777 mask drops the file-type bits of st_mode and leaves only the permission, setuid,
    // setgid and sticky bits.
    EXPECT_EQ(StatOf(out.NewName).st_mode & 07777, kUserAndGroupRead);
    // Exactly these names are left: no .tmp remains, and a renamed WAV leaves no file under its
    // old name.
    EXPECT_EQ(Entries(Music()), Sorted(c.MusicAfter));

    if (c.KeptAs.isEmpty()) {
      // Neither keeps nothing, so no trash folder may even be created.
      EXPECT_FALSE(QFileInfo::exists(FDir.filePath("data")));
      continue;
    }
    const QString kept = FDir.filePath(c.KeptAs);
    EXPECT_EQ(ReadFile(kept), kOriginal);
    EXPECT_EQ(StatOf(kept).st_ino, inode) << "on one file system the source is kept by a hard link";
    // Only the trash writes an info file beside the kept copy.
    if (c.Keep != TKeep::Trash) continue;
    const QList<QByteArray> info = ReadFile(Trash("info/" + c.Source + ".trashinfo")).split('\n');
    ASSERT_GE(info.size(), 3);
    EXPECT_EQ(info[0], "[Trash Info]");
    // The Path line is percent-encoded, so it is decoded before it is compared with the source's
    // path.
    EXPECT_EQ(QUrl::fromPercentEncoding(info[1]), "Path=" + source);
    EXPECT_TRUE(info[2].startsWith("DeletionDate="));
    // mid(13) skips the 13 characters of "DeletionDate="; the rest must parse as a local time with
    // no zone.
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(info[2].mid(13)), "yyyy-MM-dd'T'HH:mm:ss").isValid())
        << info[2].toStdString();
  }
}


// A replacement the caller could not record (for undo) does not happen: nothing is changed, and
// the copy made of the source goes again.
TEST_F(FileReplacerTest, AReplacementThatCannotBeRecordedIsGivenUp) {
  // Each keep mode is refused the same way, by a callback that returns error text.
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash, TKeep::Neither}) {
    SCOPED_TRACE(::testing::PrintToString(keep));
    Reset();
    const QString source = AddSource("song.mp3");
    const QString encoded = AddEncoded(source);
    const TReplaceOutcome out =
        Replace(source, encoded, keep, [](const TKeptSource&) { return QStringLiteral("Cannot write the undo record"); });
    // Any non-empty text from the callback counts as a refusal and comes back unchanged in Error.
    EXPECT_EQ(out.Result, TReplaceResult::BackupFailed);
    EXPECT_EQ(out.Error, "Cannot write the undo record");
    EXPECT_EQ(ReadFile(source), kOriginal);
    EXPECT_EQ(ReadFile(encoded), kEncoded);
    // The .bak that Backup mode made before the callback is gone again, and the .tmp stays for the
    // caller.
    EXPECT_EQ(Entries(Music()), Sorted({"song.mp3", "song.mp3.tmp"}));
    EXPECT_TRUE(Entries(Trash("files")).isEmpty());
  }
}
// Backups take song.mp3.bak first and then song.mp3.N.bak, counting N from 1 and skipping taken
// names; here .bak, .1.bak and .2.bak are taken, so the new one is .3.bak.
TEST_F(FileReplacerTest, ExistingBackupsAndTrashEntriesAreNeverReplaced) {
  const QString source = AddSource("song.mp3");
  WriteFile(Music(), "song.mp3.bak", "first backup");
  WriteFile(Music(), "song.mp3.1.bak", "second backup");
  ASSERT_TRUE(QFile::link("nowhere", Music("song.mp3.2.bak")));  // a dangling symlink holds its name too

  EXPECT_EQ(Replace(source, AddEncoded(source), TKeep::Backup).Result, TReplaceResult::Replaced);
  EXPECT_EQ(ReadFile(Music("song.mp3.bak")), "first backup");
  EXPECT_EQ(ReadFile(Music("song.mp3.1.bak")), "second backup");
  // symLinkTarget gives an absolute path, resolved against the link's own folder.
  EXPECT_EQ(QFileInfo(Music("song.mp3.2.bak")).symLinkTarget(), Music("nowhere"));
  EXPECT_EQ(ReadFile(Music("song.mp3.3.bak")), kOriginal);
  // After the first run the source holds kEncoded, so the second run below trashes that content.
  EXPECT_EQ(ReadFile(source), kEncoded);

  // The trash numbers its own entries. A file without its .trashinfo holds a name as well.
  WriteFile(Trash("files"), "song.mp3", "older entry");
  // An older entry for another file of the same name, whose Path points elsewhere.
  WriteFile(Trash("info"), "song.mp3.trashinfo", "[Trash Info]\nPath=/elsewhere/song.mp3\n");
  // A number that is taken by a file with no info beside it.
  WriteFile(Trash("files"), "song.2.mp3", "orphan");
  // Trash entries put the number before the extension; song.mp3 and song.2.mp3 are taken, so the
  // entry becomes song.3.mp3.
  EXPECT_EQ(Replace(source, AddEncoded(source), TKeep::Trash).Result, TReplaceResult::Replaced);
  EXPECT_EQ(ReadFile(Trash("files/song.mp3")), "older entry");
  EXPECT_EQ(ReadFile(Trash("info/song.mp3.trashinfo")), "[Trash Info]\nPath=/elsewhere/song.mp3\n");
  EXPECT_EQ(ReadFile(Trash("files/song.2.mp3")), "orphan");
  EXPECT_EQ(ReadFile(Trash("files/song.3.mp3")), kEncoded) << "the first output went to the trash";
  // Only one info file is added; the orphan gets none.
  EXPECT_EQ(Entries(Trash("info")), QStringList({"song.3.mp3.trashinfo", "song.mp3.trashinfo"}));
}

TEST_F(FileReplacerTest, AWavWhoseMp3NameIsTakenIsLeftAlone) {
  // Every mode refuses the same way, before it keeps anything.
  for (TKeep keep : {TKeep::Backup, TKeep::Trash, TKeep::Neither}) {
    SCOPED_TRACE(::testing::PrintToString(keep));
    Reset();
    const QString wav = AddSource("song.wav");
    WriteFile(Music(), "song.mp3", "another song");
    const QString encoded = AddEncoded(wav);

    const TReplaceOutcome out = Replace(wav, encoded, keep);
    EXPECT_EQ(out.Result, TReplaceResult::NameTaken);
    // NewName still names the path that blocked the run, even though nothing was replaced.
    EXPECT_EQ(out.NewName, Music("song.mp3"));
    EXPECT_TRUE(out.Error.contains(Music("song.mp3"))) << out.Error.toStdString();
    EXPECT_EQ(ReadFile(wav), kOriginal);
    EXPECT_EQ(ReadFile(Music("song.mp3")), "another song");
    EXPECT_EQ(ReadFile(encoded), kEncoded);
    EXPECT_EQ(Entries(Music()), QStringList({"song.mp3", "song.wav", "song.wav.tmp"}));
    // No trash was touched, not even created.
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("data")));
  }
}

// The six combinations of the first test, shared by the failed-rename test and the kill test.
struct WindowCase {
  TKeep Keep;
  QString Source;
  QString KeptAs;  // below the test's folder; empty for neither
};

const WindowCase kWindowCases[] = {
    {TKeep::Backup, "song.mp3", "music/song.mp3.bak"}, {TKeep::Trash, "song.mp3", "data/Trash/files/song.mp3"},
    {TKeep::Neither, "song.mp3", {}},                  {TKeep::Backup, "song.wav", "music/song.wav.bak"},
    {TKeep::Trash, "song.wav", "data/Trash/files/song.wav"}, {TKeep::Neither, "song.wav", {}},
};

TEST_F(FileReplacerTest, ARenameThatFailsLeavesTheSourceAndNoCopyOfIt) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(::testing::PrintToString(c.Keep) + " " + c.Source.toStdString());
    Reset();
    const QString source = AddSource(c.Source);
    const QString encoded = AddEncoded(source);
    bool reached = false;
    // The hook runs at the point of the one rename, which then fails; the test sees the state a
    // kill there would leave.
    FailNextRenameForTesting([&] {
      reached = true;
      // The moment a kill could hit: the source under its name, kept beside it as asked.
      EXPECT_EQ(ReadFile(source), kOriginal);
      if (!c.KeptAs.isEmpty()) {
        EXPECT_EQ(ReadFile(FDir.filePath(c.KeptAs)), kOriginal);
      }
      if (c.Keep == TKeep::Trash) {
        // The info file is already written and non-empty before the rename.
        EXPECT_GT(QFileInfo(Trash("info/" + c.Source + ".trashinfo")).size(), 0);
      }
      EXPECT_EQ(ReadFile(encoded), kEncoded);
    });

    const TReplaceOutcome out = Replace(source, encoded, c.Keep);
    EXPECT_TRUE(reached);
    EXPECT_EQ(out.Result, TReplaceResult::Failed);
    // The error names the encoded file that could not be renamed.
    EXPECT_TRUE(out.Error.contains(encoded)) << out.Error.toStdString();
    EXPECT_EQ(ReadFile(source), kOriginal);
    EXPECT_EQ(ReadFile(encoded), kEncoded);
    // Unlike a kill, a failed rename removes the kept copy again: only the source and its .tmp
    // remain.
    EXPECT_EQ(Entries(Music()), QStringList({c.Source, c.Source + ".tmp"}));
    EXPECT_TRUE(Entries(Trash("files")).isEmpty());
    EXPECT_TRUE(Entries(Trash("info")).isEmpty());
  }
}

using FileReplacerDeathTest = FileReplacerTest;

TEST_F(FileReplacerDeathTest, AKillJustBeforeTheRenameLosesNothing) {
  // The threadsafe style would re-run this test from the start in the child, with a temporary
  // folder of its own; fast forks, so the child keeps this folder.
  GTEST_FLAG_SET(death_test_style, "fast");  // the killed child works on this test's files
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(::testing::PrintToString(c.Keep) + " " + c.Source.toStdString());
    Reset();
    const QString source = AddSource(c.Source);
    const QString encoded = AddEncoded(source);
    // The hook kills the child before the rename, so std::exit(0) runs only if the hook never ran,
    // and that exit fails the KilledBySignal match.
    EXPECT_EXIT(
        {
          FailNextRenameForTesting([] { ::raise(SIGKILL); });
          Replace(source, encoded, c.Keep);
          std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadFile(source), kOriginal);
    EXPECT_EQ(ReadFile(encoded), kEncoded);
    // After a kill the kept copy stays, so the source's bytes exist twice.
    if (!c.KeptAs.isEmpty()) {
      EXPECT_EQ(ReadFile(FDir.filePath(c.KeptAs)), kOriginal);
    }
    if (c.Keep == TKeep::Trash) {
      EXPECT_TRUE(ReadFile(Trash("info/" + c.Source + ".trashinfo")).contains("Path=")) << "the entry knows its origin";
    }
  }
}

TEST_F(FileReplacerTest, ATrashOnAFullDiskTakesNothingAndLeavesNoHalfEntry) {
  // Skipped wherever the helper cannot mount its small file system.
  testing::ScopedSmallDisk disk(256);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  // The trash lies on the small disk, while the source stays in the test's folder.
  const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(disk.Path() + "/data"));
  const QString trash = disk.Path() + "/data/Trash";
  ASSERT_TRUE(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));

  // The source is on another file system than the trash, so it has to be copied there.
  struct Case {
    const char* What;
    QByteArray Original;
    // FillFirst fills the disk before the run, so even the small .trashinfo cannot be written.
    bool FillFirst;
  } cases[] = {
      {"the copy does not fit", QByteArray(400 * 1024, 'a'), false},
      {"not even the .trashinfo fits", kOriginal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Reset();
    const QString source = AddSource("song.mp3", c.Original);
    const QString encoded = AddEncoded(source);
    if (c.FillFirst) disk.Fill();

    const TReplaceOutcome out = Replace(source, encoded, TKeep::Trash);
    EXPECT_EQ(out.Result, TReplaceResult::BackupFailed);
    // The error names the source and carries the system's text for a full disk.
    EXPECT_TRUE(out.Error.contains(source) && out.Error.contains("No space left on device")) << out.Error.toStdString();
    EXPECT_EQ(ReadFile(source), c.Original);
    EXPECT_EQ(ReadFile(encoded), kEncoded);
    EXPECT_TRUE(Entries(trash + "/files").isEmpty());
    // Neither a partial copy nor an info file remains.
    EXPECT_TRUE(Entries(trash + "/info").isEmpty()) << "an entry that cannot say where its file came from";
  }
}

TEST_F(FileReplacerTest, ATrashOnAnotherFileSystemGetsAFullCopy) {
  testing::ScopedSmallDisk disk(1024);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(disk.Path() + "/data"));
  const QString source = AddSource("song.mp3");
  ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), kUserAndGroupRead), 0);
  // A fixed time is set on the source, so that the copy's time can be compared with it.
  const TFileTime time{1'500'000'000, 123'456'789};
  TFileUtil::SetFileModifyTime(source, time);
  const struct stat before = StatOf(source);

  EXPECT_EQ(Replace(source, AddEncoded(source), TKeep::Trash).Result, TReplaceResult::Replaced);
  const QString kept = disk.Path() + "/data/Trash/files/song.mp3";
  EXPECT_EQ(ReadFile(kept), kOriginal);
  // A different st_dev shows that the copy crossed file systems.
  EXPECT_NE(StatOf(kept).st_dev, before.st_dev);
  EXPECT_EQ(StatOf(kept).st_mode & 07777, kUserAndGroupRead);
  EXPECT_EQ(TFileUtil::GetFileCreateTime(kept), time);
  // The copy was made without leaving any other file in files.
  EXPECT_EQ(Entries(disk.Path() + "/data/Trash/files"), QStringList{"song.mp3"}) << "a temporary copy was left";
  EXPECT_EQ(ReadFile(source), kEncoded);
}

TEST_F(FileReplacerTest, ABackupOfAFileWeMayNotLinkIsAFullCopyWithItsOwner) {
  const QString source = AddSource("theirs.mp3");
  ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
  const TFileTime time{1'500'000'000, 987'654'321};
  TFileUtil::SetFileModifyTime(source, time);
  // The source is owned by another user; this step needs root.
  if (!testing::GiveToAnotherUser(source)) GTEST_SKIP() << "needs root and protected hard links";
  const struct stat before = StatOf(source);
  const QString encoded = AddEncoded(source);

  // With root's override dropped, the hard link is refused, so the backup has to be copied.
  const testing::ScopedNoFileOverride asAUser;
  EXPECT_EQ(Replace(source, encoded, TKeep::Backup).Result, TReplaceResult::Replaced);
  const struct stat backup = StatOf(Music("theirs.mp3.bak"));
  EXPECT_EQ(ReadFile(Music("theirs.mp3.bak")), kOriginal);
  // A new inode shows a copy rather than a link, yet it keeps the owner, the mode and the time.
  EXPECT_NE(backup.st_ino, before.st_ino);
  EXPECT_EQ(backup.st_uid, before.st_uid);
  EXPECT_EQ(backup.st_mode & 07777, 0644u);
  EXPECT_EQ(TFileUtil::GetFileCreateTime(Music("theirs.mp3.bak")), time);
  const struct stat replaced = StatOf(source);
  EXPECT_EQ(ReadFile(source), kEncoded);
  // The replaced file takes the source's owner and mode, not those of the encoder's output.
  EXPECT_EQ(replaced.st_uid, before.st_uid) << "the new file keeps the owner";
  EXPECT_EQ(replaced.st_mode & 07777, 0644u);
  EXPECT_EQ(Entries(Music()), QStringList({"theirs.mp3", "theirs.mp3.bak"}));
}

TEST_F(FileReplacerTest, ABackupCopyThatDoesNotFitLeavesNothingBehind) {
  testing::ScopedSmallDisk disk(256);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  const QString folder = disk.Path() + "/music";  // not the disk's top folder, which is sticky
  ASSERT_TRUE(QDir().mkpath(folder));
  // The source fits on the disk, but a second copy of it does not.
  const QByteArray original(160 * 1024, 'a');
  const QString source = WriteFile(folder, "song.mp3", original);
  ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
  if (!testing::GiveToAnotherUser(source)) GTEST_SKIP() << "needs root and protected hard links";
  const QString encoded = AddEncoded(source);

  const testing::ScopedNoFileOverride asAUser;
  const TReplaceOutcome out = Replace(source, encoded, TKeep::Backup);
  EXPECT_EQ(out.Result, TReplaceResult::BackupFailed);
  EXPECT_TRUE(out.Error.contains(source) && out.Error.contains("No space left on device")) << out.Error.toStdString();
  EXPECT_EQ(ReadFile(source), original);
  EXPECT_EQ(ReadFile(encoded), kEncoded);
  // No partial .bak is left behind.
  EXPECT_EQ(Entries(folder), QStringList({"song.mp3", "song.mp3.tmp"}));
}

}  // namespace
}  // namespace tagwright
