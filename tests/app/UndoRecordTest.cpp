// Taking a converting run back, on real files: every original comes back byte for byte from its
// backup or trash entry, and nothing that changed since the run is touched.
#include "app/UndoRecord.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <utility>

#include <QFile>
#include <QTemporaryDir>

#include "app/FileReplacer.h"
#include "common/TestSupport.h"
#include "support/FileName.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

using TTree = std::map<QByteArray, QByteArray>;  // every file below a folder: name bytes -> content

void AddTree(const QByteArray& Folder, const QByteArray& Prefix, TTree& Tree) {
  DIR* dir = ::opendir(Folder.constData());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name = entry->d_name;
    if (name == "." || name == "..") continue;
    const QByteArray path = Folder + '/' + name;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      AddTree(path, Prefix + name + '/', Tree);
    else
      Tree[Prefix + name] = ReadFile(DecodeFileName(path));
  }
  ::closedir(dir);
}

TTree Tree(const QString& Folder) {
  TTree tree;
  AddTree(EncodeFileName(Folder), {}, tree);
  return tree;
}

enum class TKeep { Backup, Trash, Neither };

class UndoRecordTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  // QTemporaryDir leaves names that are not UTF-8 behind.
  ~UndoRecordTest() override { testing::RemoveTree(FDir.path()); }

  QString Music(const QString& Name = {}) const { return FDir.filePath("music") + (Name.isEmpty() ? "" : "/" + Name); }
  QString State() const { return FDir.filePath("state"); }

  // Three originals, one of them a WAV and one with a name that is neither UTF-8 nor one line.
  void AddOriginals() {
    for (const auto& [name, bytes] : kOriginals) WriteFile(Music(), name, bytes);
    FOriginals = Tree(Music());
  }

  // What a converting run does to each original: replace it with encoded data, keeping it as
  // asked, and record that.
  void Convert(TKeep Keep) {
    TUndoRecord record(State(), Music());
    for (const auto& [name, bytes] : kOriginals) {
      const QString source = Music(name);
      const QString encoded = WriteFile(Music(), name + ".tmp", "encoded from " + bytes);
      const TReplaceOutcome out = ReplaceWithEncoded(source, encoded, Keep == TKeep::Backup, Keep == TKeep::Trash);
      ASSERT_EQ(out.Result, TReplaceResult::Replaced) << out.Error.toStdString();
      QString error;
      ASSERT_TRUE(record.Add(source, out, error)) << error.toStdString();
    }
  }

  QList<TUndoStep> Undo(bool DryRun = false) {
    QList<TUndoStep> steps;
    QString error;
    EXPECT_TRUE(UndoLastRun(State(), Music(), DryRun, steps, error)) << error.toStdString();
    return steps;
  }

  static std::map<QString, TUndoResult> Results(const QList<TUndoStep>& Steps) {
    std::map<QString, TUndoResult> results;
    for (const TUndoStep& step : Steps) results[step.Entry.Original.section('/', -1)] = step.Result;
    return results;
  }

  const QString kOdd = DecodeFileName("odd \xff\nname.mp3");
  const std::map<QString, QByteArray> kOriginals{
      {"song.mp3", "original song"}, {kOdd, "original odd"}, {"track.wav", "original track"}};
  TTree FOriginals;
  QTemporaryDir FDir;
  ScopedEnv FHome{"HOME", QFile::encodeName(FDir.path())};
  ScopedEnv FDataHome{"XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data"))};
};

TEST_F(UndoRecordTest, PutsBackEveryOriginalByteForByte) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    SCOPED_TRACE(keep == TKeep::Backup ? "backup" : "trash");
    testing::RemoveTree(FDir.filePath("music"));
    testing::RemoveTree(FDir.filePath("data"));
    AddOriginals();
    Convert(keep);
    ASSERT_NE(Tree(Music()), FOriginals);

    const auto results = Results(Undo());
    EXPECT_EQ(results, (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Restored},
                                                       {kOdd.section('/', -1), TUndoResult::Restored},
                                                       {"track.wav", TUndoResult::Restored}}));
    // No backup, no NAME.mp3 beside the WAV, no trash entry is left: only the originals.
    EXPECT_EQ(Tree(Music()), FOriginals);
    EXPECT_EQ(Tree(FDir.filePath("data/Trash")), TTree());
    // Done with: nothing is on record any more.
    QList<TUndoStep> steps;
    QString error;
    EXPECT_FALSE(UndoLastRun(State(), Music(), false, steps, error));
    EXPECT_TRUE(error.contains("No converting run")) << error.toStdString();
  }
}

TEST_F(UndoRecordTest, LeavesWhatChangedSinceTheRunAlone) {
  AddOriginals();
  Convert(TKeep::Backup);
  WriteFile(Music(), "song.mp3", "edited by the user");  // the new file changed
  WriteFile(Music(), "track.wav", "a new track.wav");    // the WAV's name taken again
  const TTree before = Tree(Music());

  EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Changed},
                                                             {kOdd.section('/', -1), TUndoResult::Restored},
                                                             {"track.wav", TUndoResult::NameTaken}}));
  TTree expected = before;
  expected.erase(EncodeFileName(kOdd) + ".bak");
  expected[EncodeFileName(kOdd)] = "original odd";
  EXPECT_EQ(Tree(Music()), expected);

  // They stay on record: once the name is free again, the WAV comes back.
  ASSERT_EQ(::unlink(EncodeFileName(Music("track.wav")).constData()), 0);
  EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Changed},
                                                             {"track.wav", TUndoResult::Restored}}));
  EXPECT_EQ(ReadFile(Music("track.wav")), "original track");
  EXPECT_FALSE(TFileStamp::Of(Music("track.mp3")).Exists());
  EXPECT_EQ(ReadFile(Music("song.mp3")), "edited by the user");
  EXPECT_EQ(ReadFile(Music("song.mp3.bak")), "original song");
}

// A tag rewrite changes bytes in place and puts the modification time back; it is a change still.
TEST_F(UndoRecordTest, AChangeThatKeepsSizeAndTimeIsSeen) {
  AddOriginals();
  Convert(TKeep::Backup);
  const QByteArray song = EncodeFileName(Music("song.mp3"));
  struct stat before {};
  ASSERT_EQ(::stat(song.constData(), &before), 0);
  // File times come from the system's coarse clock: let it move past the run's last change first.
  for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       std::pair(now.tv_sec, now.tv_nsec) <= std::pair(before.st_ctim.tv_sec, before.st_ctim.tv_nsec);)
    ::sched_yield();
  const QByteArray edited = QByteArray(ReadFile(Music("song.mp3")).size(), 'e');
  const int fd = ::open(song.constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, edited.constData(), size_t(edited.size())), edited.size());
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);

  EXPECT_EQ(Results(Undo()).at("song.mp3"), TUndoResult::Changed);
  EXPECT_EQ(ReadFile(Music("song.mp3")), edited);
}

TEST_F(UndoRecordTest, CopiesThatAreGoneOrChangedAreNotRestored) {
  AddOriginals();
  Convert(TKeep::Backup);
  WriteFile(Music(), "song.mp3.bak", "backup overwritten");
  ASSERT_EQ(::unlink(EncodeFileName(Music("track.wav.bak")).constData()), 0);
  const TTree before = Tree(Music());
  const auto results = Results(Undo());
  EXPECT_EQ(results.at("song.mp3"), TUndoResult::CopyChanged);
  EXPECT_EQ(results.at("track.wav"), TUndoResult::CopyMissing);
  EXPECT_EQ(Tree(Music()).at("song.mp3"), before.at("song.mp3"));
  EXPECT_EQ(Tree(Music()).at("track.mp3"), before.at("track.mp3"));
}

TEST_F(UndoRecordTest, ARunThatKeptNoCopyCannotBeUndone) {
  AddOriginals();
  Convert(TKeep::Neither);
  const TTree after = Tree(Music());
  for (const TUndoStep& step : Undo()) EXPECT_EQ(step.Result, TUndoResult::NoCopy);
  EXPECT_EQ(Tree(Music()), after);
}

TEST_F(UndoRecordTest, DryRunChangesNothing) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    testing::RemoveTree(FDir.filePath("music"));
    AddOriginals();
    Convert(keep);
    const TTree everything = Tree(FDir.path());
    for (const TUndoStep& step : Undo(true)) EXPECT_EQ(step.Result, TUndoResult::WouldRestore);
    EXPECT_EQ(Tree(FDir.path()), everything);
  }
}

TEST_F(UndoRecordTest, ARecordCutShortByAKillKeepsItsWholeEntries) {
  AddOriginals();
  Convert(TKeep::Backup);
  const TUndoRecord record(State(), Music());
  QList<TUndoEntry> entries;
  QString error;
  ASSERT_TRUE(record.Load(entries, error)) << error.toStdString();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].Original, Music(kOdd));
  EXPECT_EQ(entries[2].NewFile, Music("track.mp3"));
  EXPECT_EQ(entries[2].Kept, Music("track.wav.bak"));

  const QByteArray bytes = ReadFile(record.FileName());
  for (const qsizetype cut : {qsizetype(1), qsizetype(40)}) {
    WriteFile(State(), record.FileName().section('/', -1), bytes.left(bytes.size() - cut));
    ASSERT_TRUE(record.Load(entries, error)) << error.toStdString();
    EXPECT_EQ(entries.size(), 2);
  }
  // Another folder's record, or none, is not this one's.
  QList<TUndoStep> steps;
  EXPECT_FALSE(UndoLastRun(State(), Music("sub"), false, steps, error));
}

}  // namespace
}  // namespace tagwright
