#include "support/FileFind.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "support/FileName.h"

namespace tagwright {
namespace {

using Opt = TFileFindOption;

// A small music folder with a hidden file, mixed-case extensions, a name with a blank, two
// levels of subfolders and a symlink back to the top that must not send the walk round in circles.
class FileFindTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    for (const char* name : {"a.mp3", "B.MP3", "c.wav", "d.txt", ".hidden.mp3", "my song.mp3", "a/z.mp3",
                             "a/deeper/y.Mp3", "a/deeper/x.wav"})
      testing::WriteFile(FDir.path(), name, "x");
    ASSERT_TRUE(QFile::link(FDir.path(), FDir.filePath("loop")));
  }

  QStringList Full(const QStringList& Names) const {
    QStringList result;
    for (const QString& name : Names) result << FDir.filePath(name);
    return result;
  }

  QTemporaryDir FDir;
};

TEST_F(FileFindTest, MasksRecursionAndSortOrder) {
  struct Case {
    const char* Filter;
    bool Recurse;
    QStringList Expected;  // in the expected order
  };
  const Case cases[] = {
      // Case-insensitive both ways; hidden files listed; folder "a" is no file.
      {"*.mp3", false, {".hidden.mp3", "a.mp3", "B.MP3", "my song.mp3"}},
      // A file in a subfolder sorts by the subfolder's name: a/z.mp3 before B.MP3.
      {"*.MP3", true, {".hidden.mp3", "a.mp3", "a/deeper/y.Mp3", "a/z.mp3", "B.MP3", "my song.mp3"}},
      {"*.mp3;*.wav", false, {".hidden.mp3", "a.mp3", "B.MP3", "c.wav", "my song.mp3"}},
      {"*.wav *.txt", true, {"a/deeper/x.wav", "c.wav", "d.txt"}},
      {" *.wav ; ; *.txt ", false, {"c.wav", "d.txt"}},
      {"\"my song*\"", false, {"my song.mp3"}},
      {"my song*", false, {}},  // unquoted, the blank splits it into two masks that match nothing
      {"?.mp3", true, {"a.mp3", "a/deeper/y.Mp3", "a/z.mp3", "B.MP3"}},
      {"a*", false, {"a.mp3"}},
      {"*.ogg", true, {}},
  };
  for (const Case& c : cases) {
    TFileFind find;
    find.FindFiles(FDir.path(), c.Filter, c.Recurse, false);
    EXPECT_EQ(find.FoundFiles, Full(c.Expected)) << c.Filter << (c.Recurse ? " recursive" : "");
  }
}

TEST_F(FileFindTest, FoldersAreListedOnRequest) {
  TFileFind find;
  find.FindFolders(FDir.path(), "*", true, false);
  // The symlink is listed as the folder entry it is, but not entered.
  EXPECT_EQ(find.FoundFiles, Full({"a", "a/deeper", "loop"}));

  TFileFind shallow;
  shallow.FindFolders(FDir.path(), "deep*", false, false);
  EXPECT_TRUE(shallow.IsEmpty());
}

TEST_F(FileFindTest, SearchesAccumulateAndAreSortedAgain) {
  TFileFind find;
  find.FindFiles(FDir.path(), "*.txt", false, false);
  find.FindFiles(FDir.path(), "*.wav", true, false);
  EXPECT_EQ(find.FoundFiles, Full({"a/deeper/x.wav", "c.wav", "d.txt"}));

  find.Find(FDir.path(), "*.mp3", Opt::ffoFiles | Opt::ffoReverseSort);
  EXPECT_EQ(find.FoundFiles, Full({"my song.mp3", "d.txt", "c.wav", "B.MP3", "a/deeper/x.wav", "a.mp3", ".hidden.mp3"}));
  EXPECT_EQ(TFileFind::CountFiles(FDir.path(), "*.mp3", TFileFind::ToOptions(true, false)), 6);
}

TEST_F(FileFindTest, NothingToSearchLeavesTheListAlone) {
  const QStringList before{"/earlier/result.mp3"};
  const QString folders[][2] = {
      {"", "*.mp3"}, {"  ", "*.mp3"}, {FDir.path(), ""}, {FDir.path(), "  "}, {FDir.filePath("missing"), "*"},
      {FDir.filePath("a.mp3"), "*"},  // a file is no folder to search
  };
  for (const auto& [folder, filter] : folders) {
    TFileFind find;
    find.FoundFiles = before;
    find.FindFiles(folder, filter, true, false);
    EXPECT_EQ(find.FoundFiles, before) << folder.toStdString() << " / " << filter.toStdString();
  }
}

TEST_F(FileFindTest, AFolderWithTrailingSlashGivesCleanPaths) {
  TFileFind find;
  find.FindFiles(FDir.path() + '/', "c.wav", false, false);
  EXPECT_EQ(find.FoundFiles, QStringList{FDir.path() + "/c.wav"});
}

TEST_F(FileFindTest, ThreadedSearchFindsTheSame) {
  testing::EnsureCoreApplication();
  TFileFind inline_;
  inline_.FindFiles(FDir.path(), "*.mp3;*.wav", true, false);

  TFileFind threaded;
  threaded.FindFiles(FDir.path(), "*.mp3;*.wav", true, true);
  EXPECT_EQ(threaded.FoundFiles, inline_.FoundFiles);

  // Off the main thread the threaded option quietly runs inline.
  TFileFind fromWorker;
  std::thread([&] { fromWorker.FindFiles(FDir.path(), "*.mp3;*.wav", true, true); }).join();
  EXPECT_EQ(fromWorker.FoundFiles, inline_.FoundFiles);
}

// Names from another system's code page, in a folder named the same way: none may be skipped,
// and each path found must lead back to its file.
TEST_F(FileFindTest, NamesThatAreNotUtf8AreListedAndLeadToTheirFiles) {
  const QByteArray top = QFile::encodeName(FDir.path());
  ASSERT_EQ(::mkdir((top + "/Alb\xFCm").constData(), 0755), 0);
  for (const QByteArray& name : {QByteArray("/caf\xE9.mp3"), QByteArray("/Alb\xFCm/\xCF\xE5\xF1\xED\xFF.MP3")}) {
    const int fd = ::open((top + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
    ::close(fd);
  }
  TFileFind find;
  find.FindFiles(FDir.path(), "*.mp3", true, false);
  QList<QByteArray> found;
  for (const QString& path : find.FoundFiles) found << EncodeFileName(path);
  EXPECT_TRUE(found.contains(top + "/caf\xE9.mp3"));
  EXPECT_TRUE(found.contains(top + "/Alb\xFCm/\xCF\xE5\xF1\xED\xFF.MP3"));
  EXPECT_EQ(found.size(), 8);
  for (const QString& path : find.FoundFiles) {
    TFile file;
    EXPECT_TRUE(file.Open(path, QIODevice::ReadOnly)) << DisplayFileName(path).toStdString();
  }
  testing::RemoveTree(FDir.path());
}

TEST_F(FileFindTest, UnreadableSubfolderIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const QString locked = FDir.filePath("locked");
  testing::WriteFile(locked, "hidden-away.mp3", "x");
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions{}));
  TFileFind find;
  find.FindFiles(FDir.path(), "*.mp3", true, true);
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(find.FoundFiles, Full({".hidden.mp3", "a.mp3", "a/deeper/y.Mp3", "a/z.mp3", "B.MP3", "my song.mp3"}));
}

// A folder the system refuses to list, in full (no read permission) or in part (read but not
// enter), is noted with the system's reason, and the rest of the tree is listed all the same. A
// watch hears of it on the thread that asked for the search, threaded or not.
TEST_F(FileFindTest, UnreadableFoldersAreNotedWithTheirReason) {
  testing::EnsureCoreApplication();
  const QString locked = FDir.filePath("locked"), closed = FDir.filePath("a/closed");
  testing::WriteFile(locked, "hidden-away.mp3", "x");
  testing::WriteFile(closed, "behind.mp3", "x");
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions{}));
  ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner));
  const QList<TUnreadableFolder> expected{{closed, EACCES}, {locked, EACCES}};
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "inline");
    TFileFind find;
    {
      const testing::ScopedNoFileOverride asUser;
      find.FindFiles(FDir.path(), "*.mp3", true, threaded);
      EXPECT_EQ(TFileFind::FolderReadError(locked), EACCES);
      EXPECT_EQ(TFileFind::FolderReadError(FDir.path()), 0);
    }
    EXPECT_EQ(find.FoundFiles, Full({".hidden.mp3", "a.mp3", "a/deeper/y.Mp3", "a/z.mp3", "B.MP3", "my song.mp3"}));
    EXPECT_EQ(find.UnreadableFolders, expected);
  }
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace tagwright
