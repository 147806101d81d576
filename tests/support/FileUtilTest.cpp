/*
 * Tests for the TFileUtil helpers: quoting and folder arithmetic on path strings, the version
 * text, file size and time stamps, the trash, and the link, rename, delete and move operations.
 * The trash is the layout with a files folder for the entries and an info folder holding one
 * .trashinfo per entry, whose Path line names where the file came from. The fixture points HOME
 * and XDG_DATA_HOME into a fresh temporary folder, so the trash lives under data/Trash and is
 * absent until something is put there. Several tests check that it is still absent to prove that
 * no file went to the trash.
 */
#include "support/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "Version.h"
#include "common/TestSupport.h"
#include "support/FileName.h"
#include "support/TemporaryNames.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

QFileDevice::Permissions PermissionsOf(const QString& Path) { return QFileInfo(Path).permissions(); }

// Each case holds a lambda rather than a value, so every call runs inside the loop and a failing
// one is reported under its What text. Some cases read the real file system: they rely on /usr
// existing and on /no-such-top and no-such-rel not existing.
TEST(FileUtilPaths, HelpersFollowTheirRules) {
  struct Case {
    const char* What;
    std::function<QString()> Call;
    QString Expected;
  };
  const Case cases[] = {
      {"AddQuotes quotes a path with a blank", [] { return TFileUtil::AddQuotes("/opt/my lame/lame", true); },
       "\"/opt/my lame/lame\""},
      {"AddQuotes leaves a path without blanks", [] { return TFileUtil::AddQuotes("/usr/bin/lame", true); },
       "/usr/bin/lame"},
      {"AddQuotes does not quote twice", [] { return TFileUtil::AddQuotes("\"/opt/my lame/lame\"", true); },
       "\"/opt/my lame/lame\""},
      {"AddQuotes trims before quoting", [] { return TFileUtil::AddQuotes("  /a b  ", true); }, "\"/a b\""},
      {"AddQuotes always quotes on request", [] { return TFileUtil::AddQuotes("/usr/bin/lame", false); },
       "\"/usr/bin/lame\""},
      {"DeleteQuotes drops one leading quote alone", [] { return TFileUtil::DeleteQuotes("\"a"); }, "a"},
      {"DeleteQuotes drops one pair only", [] { return TFileUtil::DeleteQuotes("\"\"a\"\""); }, "\"a\""},
      {"GetFolder of a bare name is empty", [] { return TFileUtil::GetFolder("lame"); }, ""},
      {"GetFolder keeps the slash", [] { return TFileUtil::GetFolder("/usr/bin/lame"); }, "/usr/bin/"},
      {"GetFolder unquotes", [] { return TFileUtil::GetFolder("\"/opt/my lame/lame\""); }, "/opt/my lame/"},
      {"GetFolder of a folder path is the path", [] { return TFileUtil::GetFolder("/usr/bin/"); }, "/usr/bin/"},
      {"GetFolder of an existing folder is the folder", [] { return TFileUtil::GetFolder("/usr"); }, "/usr"},
      {"AddSlash adds one", [] { return TFileUtil::AddSlash("/music"); }, "/music/"},
      {"AddSlash keeps one", [] { return TFileUtil::AddSlash("/music/"); }, "/music/"},
      {"AddSlash of blanks is empty", [] { return TFileUtil::AddSlash("  "); }, ""},
      {"GetParentFolder of a folder with slash", [] { return TFileUtil::GetParentFolder("/home/user/"); },
       "/home/"},
      {"GetParentFolder of a folder without slash", [] { return TFileUtil::GetParentFolder("/home/user"); },
       "/home/"},
      {"GetParentFolder of the root is empty", [] { return TFileUtil::GetParentFolder("/"); }, ""},
      {"GetParentFolder of a bare name is empty", [] { return TFileUtil::GetParentFolder("music"); }, ""},
      {"GetExistingFolder climbs to an existing one",
       [] { return TFileUtil::GetExistingFolder("/usr/no/such/folder"); }, "/usr/"},
      {"GetExistingFolder keeps an existing one", [] { return TFileUtil::GetExistingFolder("/usr"); }, "/usr"},
      {"GetExistingFolder stops at the root", [] { return TFileUtil::GetExistingFolder("/no-such-top/x"); }, "/"},
      {"GetExistingFolder of a missing relative path is empty",
       [] { return TFileUtil::GetExistingFolder("no-such-rel/x"); }, ""},
  };
  // GetExistingFolder keeps an existing path as given ("/usr" stays without a slash) but returns a
  // folder it climbed to with one ("/usr/no/such/folder" gives "/usr/").
  for (const Case& c : cases) EXPECT_EQ(c.Call(), c.Expected) << c.What;
}

TEST(FileUtilVersion, FormatsTheCompiledInVersion) {
  using namespace version;
  const QString release = QStringLiteral("%1.%2.%3").arg(kMajor).arg(kMinor).arg(kRelease);
  EXPECT_EQ(TFileUtil::ExeVersion(false), release);
  EXPECT_EQ(TFileUtil::ExeVersion(true), release + '.' + QString::number(kBuild));
  // The build text is taken literally, placeholders and all.
  EXPECT_EQ(TFileUtil::ExeVersion(true, "build %1"), release + " (build %1 " + QString::number(kBuild) + ')');
}

// Every test gets its own temporary folder; Make writes a file below it, creating subfolders as
// the name needs (the locked/inside.bin case relies on that), and returns the file's path.
class FileUtilTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& Name) const { return FDir.filePath(Name); }
  QString Make(const QString& Name, const QByteArray& Bytes = "data") { return WriteFile(FDir.path(), Name, Bytes); }

  QTemporaryDir FDir;
  // Every test that might reach the trash gets its own, which does not exist yet.
  ScopedEnv FHome{"HOME", QFile::encodeName(FDir.path())};
  ScopedEnv FDataHome{"XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data"))};
  // The trash folder under XDG_DATA_HOME; the data folder is not created by the fixture.
  QString TrashFolder() const { return Path("data/Trash"); }
};

TEST_F(FileUtilTest, SizeOfFilesFoldersAndMissingNames) {
  EXPECT_EQ(TFileUtil::GetSize(Make("five.bin", "12345")), 5);
  EXPECT_EQ(TFileUtil::GetSize(Make("empty.bin", "")), 0);
  // A missing name gives 0 like an empty file, whether or not its folder exists, while a folder
  // gives -1.
  EXPECT_EQ(TFileUtil::GetSize(Path("missing.bin")), 0);
  EXPECT_EQ(TFileUtil::GetSize(Path("missing/below.bin")), 0);
  EXPECT_EQ(TFileUtil::GetSize(""), 0);
  EXPECT_EQ(TFileUtil::GetSize(FDir.path()), -1);

  // Root would still stat the file inside the locked folder, so the -1 case below cannot be shown
  // for root.
  if (::geteuid() == 0) return;  // root reads through any permission
  const QString locked = Make("locked/inside.bin", "12345");
  // Read permission without execute on the folder makes the file below it impossible to stat, so
  // GetSize reports -1 rather than the 0 of a missing name.
  ASSERT_TRUE(QFile::setPermissions(Path("locked"), QFile::ReadOwner));
  EXPECT_EQ(TFileUtil::GetSize(locked), -1);
  // Restores execute and write so that QTemporaryDir can remove the folder afterwards.
  QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FileUtilTest, ModificationTimeRoundTripsToTheNanosecond) {
  const QString file = Make("song.mp3");
  // A nanosecond part shows that the sub-second digits survive the round trip, not only the
  // seconds.
  const TFileTime odd{1'600'000'001, 123'456'789};
  TFileUtil::SetFileModifyTime(file, odd);
  EXPECT_EQ(TFileUtil::GetFileCreateTime(file), odd);

  // An unreadable time (null) must not stamp 1970 onto the file.
  TFileUtil::SetFileModifyTime(file, TFileTime{});
  EXPECT_EQ(TFileUtil::GetFileCreateTime(file), odd);

  EXPECT_TRUE(TFileUtil::GetFileCreateTime(Path("missing.mp3")).IsNull());
}

TEST_F(FileUtilTest, ClusterSizeComesFromTheFileSystem) {
  EXPECT_GT(TFileUtil::ClusterSize(Make("a.mp3")), 0);
  // When the folder cannot be examined, ClusterSize falls back to 2048.
  EXPECT_EQ(TFileUtil::ClusterSize(Path("no/such/folder/a.mp3")), 2048);
}

TEST_F(FileUtilTest, ExeFolderIsTheTestProgramsFolder) {
  const QString folder = TFileUtil::ExeFolder();
  EXPECT_TRUE(folder.endsWith('/'));
  // The expected folder is the absolute folder of the target that /proc/self/exe points to,
  // followed by one slash.
  EXPECT_TRUE(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() + '/' == folder);
}

TEST_F(FileUtilTest, DeleteToTrashAndRestore) {
  // The name carries blanks and Cyrillic letters, so the .trashinfo must percent-encode it.
  const QString file = Make("Моя песня.mp3", "tagged audio");
  // The trash folders must not exist yet, so MoveToTrash is shown to create them.
  ASSERT_FALSE(QFileInfo::exists(Path("data")));

  QString inTrash;
  ASSERT_TRUE(TFileUtil::MoveToTrash(file, &inTrash));
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(QFileInfo(inTrash).absolutePath(), TrashFolder() + "/files");
  EXPECT_EQ(ReadFile(inTrash), "tagged audio");

  const QString info = TrashFolder() + "/info/" + QFileInfo(inTrash).fileName() + ".trashinfo";
  const QList<QByteArray> lines = ReadFile(info).split('\n');
  ASSERT_GE(lines.size(), 2) << info.toStdString();
  EXPECT_EQ(lines[0], "[Trash Info]");
  EXPECT_EQ(QUrl::fromPercentEncoding(lines[1]), "Path=" + file);

  // Restoring must remove both the entry under files and its .trashinfo.
  ASSERT_TRUE(TFileUtil::RestoreFromTrash(inTrash, file));
  EXPECT_EQ(ReadFile(file), "tagged audio");
  EXPECT_FALSE(QFileInfo::exists(inTrash));
  EXPECT_FALSE(QFileInfo::exists(info));
}

// The .trashinfo names the original by its bytes: one that is not UTF-8 is no character to
// replace, and a "%" of the name is encoded as well. The entry is found again on the way back.
TEST_F(FileUtilTest, TrashInfoNamesTheOriginalByItsBytes) {
  // The name is built from raw bytes through DecodeFileName so that the path on disk carries them
  // unchanged.
  const QString file = Make(DecodeFileName("caf\xe9 100% \xd0\xbf\xff.mp3"), "audio");
  QString inTrash;
  ASSERT_TRUE(TFileUtil::MoveToTrash(file, &inTrash));
  // The last path component is the entry's name in the files folder, which may differ from the
  // original name.
  const QString info = TrashFolder() + "/info/" + inTrash.section('/', -1) + ".trashinfo";
  const QByteArray content = ReadFile(info);
  // Six is the length of "\nPath="; if that text is missing, indexOf gives -1 and start becomes 5,
  // which the next assertion rejects.
  const qsizetype start = content.indexOf("\nPath=") + 6;
  ASSERT_GE(start, 6) << content.toStdString();
  const QByteArray path = content.mid(start, content.indexOf('\n', start) - start);
  // Percent-decoding the stored value must give back exactly the bytes of the original path.
  EXPECT_EQ(QByteArray::fromPercentEncoding(path), EncodeFileName(file)) << path.toStdString();
  // A raw blank or an encoded replacement character would show that the name was passed through
  // text instead of being encoded byte by byte.
  EXPECT_FALSE(path.contains(' ') || path.contains("%EF%BF%BD")) << path.toStdString();

  ASSERT_TRUE(TFileUtil::RestoreFromTrash(inTrash, file));
  EXPECT_EQ(ReadFile(file), "audio");
  // NameTaken is used on these paths because their names are raw bytes.
  EXPECT_FALSE(TFileUtil::NameTaken(inTrash));
  EXPECT_FALSE(TFileUtil::NameTaken(info));
  testing::RemoveTree(FDir.path());  // QTemporaryDir leaves names that are not UTF-8
}

TEST_F(FileUtilTest, TrashNumbersItsEntriesAndNeverReplacesOne) {
  // The same name is trashed three times, so each later entry must take a new name instead of
  // replacing the earlier one.
  for (const char* content : {"first", "second", "third"}) {
    const QString file = Make("song.mp3", content);
    ASSERT_TRUE(TFileUtil::MoveToTrash(file));
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  // Entry names insert the number before the extension, starting at 2: song.mp3, song.2.mp3,
  // song.3.mp3.
  const QString kept[][2] = {{"song.mp3", "first"}, {"song.2.mp3", "second"}, {"song.3.mp3", "third"}};
  for (const auto& [name, content] : kept) {
    EXPECT_EQ(ReadFile(TrashFolder() + "/files/" + name), content.toUtf8()) << name.toStdString();
    // Every .trashinfo still names the one original path, whatever name its entry took.
    EXPECT_TRUE(ReadFile(TrashFolder() + "/info/" + name + ".trashinfo").contains("\nPath=" + Path("song.mp3").toUtf8()));
  }
  EXPECT_EQ(QDir(TrashFolder() + "/files").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

// A trash that was never emptied may hold an entry of one name for every album: a new one then
// takes a number of its own without a try for each of those. Names keep their ending, and a long
// one is shortened before it so that the entry and its .trashinfo fit the system's limit.
TEST_F(FileUtilTest, TrashEntriesOfOneNameAndOfLongNames) {
  // Ten older entries take the names 01 Track.mp3 and 01 Track.2.mp3 to 01 Track.10.mp3, each with
  // a .trashinfo.
  for (int n = 1; n <= 10; ++n) {
    const QString name = n == 1 ? QStringLiteral("01 Track.mp3") : QStringLiteral("01 Track.%1.mp3").arg(n);
    WriteFile(TrashFolder() + "/files", name, "older");
    WriteFile(TrashFolder() + "/info", name + ".trashinfo", "[Trash Info]\nPath=/elsewhere/01 Track.mp3\n");
  }
  QString inTrash;
  ASSERT_TRUE(TFileUtil::MoveToTrash(Make("01 Track.mp3", "newest"), &inTrash));
  const QRegularExpressionMatch numbered = QRegularExpression("^01 Track\\.(\\d+)\\.mp3$").match(QFileInfo(inTrash).fileName());
  ASSERT_TRUE(numbered.hasMatch()) << inTrash.toStdString();
  // Any number above 10 passes; the test does not fix which free number is chosen.
  EXPECT_GT(numbered.captured(1).toInt(), 10);
  EXPECT_EQ(ReadFile(inTrash), "newest");
  EXPECT_TRUE(QFileInfo::exists(TrashFolder() + "/info/" + QFileInfo(inTrash).fileName() + ".trashinfo"));

  // 251 letters plus ".mp3" make a 255-byte name; adding the 10 bytes of ".trashinfo" would go
  // past NAME_MAX, so the entry name must be shortened.
  const QString longName = QString(251, u'a') + ".mp3";
  // The second move meets the first entry's shortened name, so it must be shortened and numbered.
  for (const char* content : {"first", "second"}) {
    ASSERT_TRUE(TFileUtil::MoveToTrash(Make(longName, content), &inTrash)) << strerror(errno);
    const QString entry = QFileInfo(inTrash).fileName();
    SCOPED_TRACE(entry.toStdString());
    EXPECT_TRUE(entry.startsWith("aaaa") && entry.endsWith(".mp3"));
    // The entry name must be short enough that the matching .trashinfo name still fits.
    EXPECT_LE(QByteArray(entry.toUtf8() + ".trashinfo").size(), NAME_MAX);
    EXPECT_EQ(ReadFile(inTrash), content);
    EXPECT_TRUE(ReadFile(TrashFolder() + "/info/" + entry + ".trashinfo").contains("\nPath=" + Path(longName).toUtf8()));
  }
}

TEST_F(FileUtilTest, TrashOnAFullDiskKeepsTheFileAndLeavesNoHalfEntry) {
  // 256 is the size argument passed to the small-disk helper.
  testing::ScopedSmallDisk disk(256);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  // This overrides the fixture's XDG_DATA_HOME so the trash is on the small disk while the file
  // stays in the temporary folder.
  const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(disk.Path() + "/data"));
  const QString trash = disk.Path() + "/data/Trash";
  ASSERT_TRUE(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
  disk.Fill();  // not even a .trashinfo can be written

  const QString file = Make("song.mp3", "keep me");
  EXPECT_FALSE(TFileUtil::MoveToTrash(file));
  // The failure must be reported through errno as a full disk.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(ReadFile(file), "keep me");
  EXPECT_TRUE(QDir(trash + "/info").isEmpty()) << "an entry that cannot say where its file came from";
  EXPECT_TRUE(QDir(trash + "/files").isEmpty());
}

TEST_F(FileUtilTest, LinkOrCopyAndRenameNoReplaceLeaveATakenNameAlone) {
  const QString source = Make("a.mp3", "source");
  const QString taken = Make("b.mp3", "taken");
  ASSERT_TRUE(QFile::link("nowhere", Path("dangling.mp3")));
  for (const QString& dest : {taken, Path("dangling.mp3")}) {
    // errno is cleared before each call so that a value left by an earlier call cannot satisfy the
    // check.
    errno = 0;
    EXPECT_FALSE(TFileUtil::LinkOrCopy(source, dest)) << dest.toStdString();
    EXPECT_EQ(errno, EEXIST);
    errno = 0;
    EXPECT_FALSE(TFileUtil::RenameNoReplace(source, dest)) << dest.toStdString();
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(ReadFile(source), "source");
  EXPECT_EQ(ReadFile(taken), "taken");
  // A dangling link counts as a taken name, and it must be left as a link, not followed or
  // replaced.
  EXPECT_TRUE(QFileInfo(Path("dangling.mp3")).isSymLink());

  ASSERT_TRUE(TFileUtil::LinkOrCopy(source, Path("c.mp3")));
  EXPECT_EQ(ReadFile(Path("c.mp3")), "source");
  ASSERT_TRUE(TFileUtil::RenameNoReplace(source, Path("d.mp3")));
  // RenameNoReplace moves the file, while LinkOrCopy above leaves its source in place.
  EXPECT_FALSE(QFileInfo::exists(source));
  EXPECT_EQ(ReadFile(Path("d.mp3")), "source");
}

// A copy is made under a name listed before it exists (a later run removes what a kill left of
// it), beside its destination, then renamed into place; nothing of it stays listed or beside.
TEST_F(FileUtilTest, ACopyIsListedWhileItIsMade) {
  // Records every call the temporary-name registry receives, in order, so the sequence of listing
  // and unlisting can be compared.
  struct TNames final : ITemporaryNames {
    QStringList Calls;
    QString WillCreate(const QByteArray& Path) override {
      Calls << "will " + QString::fromUtf8(Path);
      return {};
    }
    void Made(const QByteArray& Path, const TFileIdentity&) override { Calls << "made " + QString::fromUtf8(Path); }
    void Gone(const QByteArray& Path) override { Calls << "gone " + QString::fromUtf8(Path); }
  } names;
  const TScopedTemporaryNames listed(&names);
  const QString source = Make("a.mp3", "source");
  // A file already holding the first temporary name must make the copy use another name and stay
  // untouched.
  Make(".b.mp3.tmp", "someone else's");
  ASSERT_TRUE(TFileUtil::LinkOrCopy(source, Path("b.mp3"), TFileUtil::TSecondName::Copy));
  EXPECT_EQ(ReadFile(Path("b.mp3")), "source");
  struct stat copied {}, original {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("b.mp3")).constData(), &copied), 0);
  ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &original), 0);
  // A different inode shows that the Copy choice made a separate file instead of a hard link.
  EXPECT_NE(copied.st_ino, original.st_ino) << "a copy of its own, not a link";
  const QString copy = Path(".b.mp3.1.tmp");
  // The taken first name is listed and then unlisted without being made; the second name, with .1
  // before .tmp, is listed, made and unlisted once the rename is done.
  EXPECT_EQ(names.Calls, QStringList({"will " + Path(".b.mp3.tmp"), "gone " + Path(".b.mp3.tmp"), "will " + copy,
                                      "made " + copy, "gone " + copy}));
  EXPECT_EQ(ReadFile(Path(".b.mp3.tmp")), "someone else's");
  // Only the foreign temporary file, the source and the copy remain; the copy's own temporary name
  // is gone.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({".b.mp3.tmp", "a.mp3", "b.mp3"}));
}

TEST_F(FileUtilTest, DeleteFileRules) {
  const QString file = Make("a.mp3");
  EXPECT_TRUE(TFileUtil::DeleteFile(file, false));
  EXPECT_FALSE(QFileInfo::exists(file));

  EXPECT_FALSE(TFileUtil::DeleteFile(Path("missing.mp3"), false));
  // Asking for the trash for a missing file fails as well, without creating the trash folders.
  EXPECT_FALSE(TFileUtil::DeleteFile(Path("missing.mp3"), true));
  EXPECT_FALSE(QFileInfo::exists(Path("data"))) << "the trash was set up for a missing file";

  ASSERT_TRUE(QDir(FDir.path()).mkdir("folder"));
  EXPECT_FALSE(TFileUtil::DeleteFile(Path("folder"), false));
  // A folder is refused with or without the trash and stays where it is.
  EXPECT_FALSE(TFileUtil::DeleteFile(Path("folder"), true));
  EXPECT_TRUE(TFileUtil::FolderExists(Path("folder")));

  const QString trashed = Make("b.mp3");
  EXPECT_TRUE(TFileUtil::DeleteFile(trashed, true));
  EXPECT_FALSE(QFileInfo::exists(trashed));
  EXPECT_TRUE(QFileInfo::exists(TrashFolder() + "/files/b.mp3"));
}

TEST_F(FileUtilTest, MoveRefusesToMoveAFileOntoItself) {
  const QString file = Make("Song.mp3", "keep me");
  ASSERT_TRUE(QDir(FDir.path()).mkdir("sub"));
  // Each name refers to Song.mp3: one differs only in letter case, the others through "..", ".".
  const QString sameFile[] = {Path("song.MP3"), Path("sub/../Song.mp3"), Path("./Song.mp3")};
  for (const QString& other : sameFile) {
    EXPECT_FALSE(TFileUtil::MoveFile(file, other, false)) << other.toStdString();
    EXPECT_FALSE(TFileUtil::MoveFile(file, other, true)) << other.toStdString();
    EXPECT_EQ(ReadFile(file), "keep me");
  }
  // No file under another letter case was created by the refused moves.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"Song.mp3"});
  // Even the moves asking for the trash did not create it.
  EXPECT_FALSE(QFileInfo::exists(Path("data")));
}

TEST_F(FileUtilTest, MoveReplacesAnExistingTarget) {
  const QString source = Make("a.mp3.tmp", "new");
  const QString target = Make("a.mp3", "old");
  ASSERT_TRUE(TFileUtil::MoveFile(source, target, false));
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_FALSE(QFileInfo::exists(source));
  // With false as the third argument the replaced target is discarded, not put in the trash.
  EXPECT_FALSE(QFileInfo::exists(Path("data"))) << "the old target went to the trash";

  const QString again = Make("b.mp3.tmp", "newer");
  ASSERT_TRUE(TFileUtil::MoveFile(again, target, true));
  EXPECT_EQ(ReadFile(target), "newer");
  // With true the replaced target goes to the trash under its own name.
  EXPECT_EQ(ReadFile(TrashFolder() + "/files/a.mp3"), "new");
}

TEST_F(FileUtilTest, MoveCreatesTheTargetFolderAndKeepsPermissions) {
  const QString source = Make("a.mp3", "audio");
  ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const QFileDevice::Permissions before = PermissionsOf(source);
  // Neither new nor deeper exists yet, so MoveFile must create both folders.
  const QString target = Path("new/deeper/a.mp3.bak");
  ASSERT_TRUE(TFileUtil::MoveFile(source, target, false));
  EXPECT_EQ(ReadFile(target), "audio");
  EXPECT_EQ(PermissionsOf(target), before);
  EXPECT_FALSE(QFileInfo::exists(source));

  // A missing source fails, and no target is created.
  EXPECT_FALSE(TFileUtil::MoveFile(Path("missing.mp3"), Path("other.mp3"), false));
  EXPECT_FALSE(QFileInfo::exists(Path("other.mp3")));
}

TEST_F(FileUtilTest, MoveAcrossFileSystemsCopiesWithModeAndTime) {
  QTemporaryDir other(QStringLiteral("/dev/shm/tagwright-XXXXXX"));
  struct stat here {}, there {};
  // /dev/shm must be a separate device from the temporary folder, otherwise a cross-device move
  // would not be exercised.
  if (!other.isValid() || ::stat(QFile::encodeName(FDir.path()), &here) != 0 ||
      ::stat(QFile::encodeName(other.path()), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";

  // 3 << 20 is 3 MiB, more than one copy chunk, so the copy loop runs more than once.
  const QString source = Make("a.mp3", QByteArray(3 << 20, 'x'));  // more than one copy chunk
  ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  const QFileDevice::Permissions before = PermissionsOf(source);
  const TFileTime time{1'500'000'000, 987'654'321};
  TFileUtil::SetFileModifyTime(source, time);
  // The target already exists, so the move across file systems must also replace a file.
  const QString target = WriteFile(other.path(), "a.mp3", "old target");

  ASSERT_TRUE(TFileUtil::MoveFile(source, target, false));
  EXPECT_FALSE(QFileInfo::exists(source));
  EXPECT_EQ(ReadFile(target), QByteArray(3 << 20, 'x'));
  EXPECT_EQ(PermissionsOf(target), before);
  EXPECT_EQ(TFileUtil::GetFileCreateTime(target), time);
  // Hidden files are listed too, so a leftover temporary copy in the target folder would be found.
  EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp3"})
      << "a temporary copy was left behind";
}

}  // namespace
}  // namespace tagwright
