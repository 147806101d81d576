// Taking a converting run back, on real files: every original comes back byte for byte from its
// backup or trash entry, and nothing that changed since the run is touched.
#include "app/UndoRecord.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/FileReplacer.h"
#include "common/TestSupport.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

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

std::optional<dev_t> DeviceOf(const QString& Path) {
  struct stat info {};
  if (::stat(EncodeFileName(Path).constData(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// A folder on another file system than Than, for the object's life: a small tmpfs of its own where
// mounting is allowed, else one in /dev/shm. Path() is empty where neither is there.
class TOtherFileSystem {
public:
  explicit TOtherFileSystem(const QString& Than) {
    if (FDisk.Available()) {
      FPath = FDisk.Path();
      return;
    }
    FShm.emplace(QStringLiteral("/dev/shm/tagwright-test-XXXXXX"));
    if (FShm->isValid() && DeviceOf(FShm->path()) != DeviceOf(Than)) FPath = FShm->path();
  }
  ~TOtherFileSystem() {
    if (!FPath.isEmpty()) testing::RemoveTree(FPath);  // names that are not UTF-8 included
  }
  TOtherFileSystem(const TOtherFileSystem&) = delete;
  TOtherFileSystem& operator=(const TOtherFileSystem&) = delete;
  QString Path() const { return FPath; }

private:
  testing::ScopedSmallDisk FDisk{16 * 1024};
  std::optional<QTemporaryDir> FShm;
  QString FPath;
};

class UndoRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FMusic = FDir.filePath("music");
  }
  // QTemporaryDir leaves names that are not UTF-8 behind.
  ~UndoRecordTest() override { testing::RemoveTree(FDir.path()); }

  QString Music(const QString& Name = {}) const { return FMusic + (Name.isEmpty() ? "" : "/" + Name); }
  QString State() const { return FDir.filePath("state"); }

  // Three originals, one of them a WAV and one with a name that is neither UTF-8 nor one line.
  void AddOriginals() {
    for (const auto& [name, bytes] : kOriginals) WriteFile(Music(), name, bytes);
    FOriginals = Tree(Music());
  }

  // What a converting run does to each original: replace it with encoded data, keeping it as
  // asked, and record that (in Record when given: runs that overlapped write into one record).
  void Convert(TKeep Keep, TUndoRecord* Record = nullptr) {
    TUndoRecord own(State(), Music());
    TUndoRecord& record = Record ? *Record : own;
    for (const auto& [name, bytes] : kOriginals) {
      // A WAV's name is taken by its MP3 in a later run.
      const QString source = TFileUtil::NameTaken(Music(name)) ? Music(name) : Music(QString(name).replace(".wav", ".mp3"));
      const QString encoded = WriteFile(Music(), name + ".tmp", "encoded from " + ReadFile(source));
      // As a run does: on record before the replacement, and told once it is in place.
      const auto recordFirst = [&](const TKeptSource& Kept) {
        QString error;
        EXPECT_TRUE(record.Add(source, Planned(source, Kept), encoded, error)) << error.toStdString();
        return error;
      };
      const TReplaceOutcome out =
          ReplaceWithEncoded(source, encoded, Keep == TKeep::Backup, Keep == TKeep::Trash, recordFirst);
      ASSERT_EQ(out.Result, TReplaceResult::Replaced) << out.Error.toStdString();
      QString error;
      ASSERT_TRUE(record.Placed(out.NewName, out.KeptAs, error)) << error.toStdString();
    }
  }

  static TReplaceOutcome Planned(const QString& Source, const TKeptSource& Kept) {
    TReplaceOutcome planned;
    planned.Result = TReplaceResult::Replaced;
    planned.NewName = EncodedNameFor(Source);
    planned.KeptAs = Kept.Path;
    planned.KeptInTrash = Kept.InTrash;
    return planned;
  }

  // The originals made anew, with no backup or trash left of an earlier round, and converted.
  void ConvertFresh(TKeep Keep) {
    testing::RemoveTree(FDir.filePath("music"));
    testing::RemoveTree(FDir.filePath("data"));
    AddOriginals();
    Convert(Keep);
  }

  QList<TUndoStep> Undo(bool DryRun = false, const QString& Folder = {}) {
    TUndoOutcome outcome;
    EXPECT_TRUE(UndoLastRun(State(), Folder.isEmpty() ? Music() : Folder, TUndoOptions{DryRun, {}, {}}, outcome))
        << outcome.Error.toStdString();
    return outcome.Steps;
  }

  // The record's own bytes, to put back as an undo that was killed before it could shorten it
  // leaves the record.
  QByteArray RecordBytes() const { return ReadFile(TUndoRecord(State(), Music()).FileName()); }
  void PutRecordBack(const QByteArray& Bytes) const {
    WriteFile(State(), TUndoRecord(State(), Music()).FileName().section('/', -1), Bytes);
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
  QString FMusic;  // FDir/music, unless a test puts the music elsewhere
  ScopedEnv FHome{"HOME", QFile::encodeName(FDir.path())};
  ScopedEnv FDataHome{"XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data"))};
};

TEST_F(UndoRecordTest, PutsBackEveryOriginalByteForByte) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    SCOPED_TRACE(keep == TKeep::Backup ? "backup" : "trash");
    ConvertFresh(keep);
    ASSERT_NE(Tree(Music()), FOriginals);

    const auto results = Results(Undo());
    EXPECT_EQ(results, (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Restored},
                                                       {kOdd.section('/', -1), TUndoResult::Restored},
                                                       {"track.wav", TUndoResult::Restored}}));
    // No backup, no NAME.mp3 beside the WAV, no trash entry is left: only the originals.
    EXPECT_EQ(Tree(Music()), FOriginals);
    EXPECT_EQ(Tree(FDir.filePath("data/Trash")), TTree());
    // Done with: nothing is on record any more.
    TUndoOutcome outcome;
    EXPECT_FALSE(UndoLastRun(State(), Music(), {}, outcome));
    EXPECT_TRUE(outcome.Error.contains("No converting run")) << outcome.Error.toStdString();
  }
}

// A run killed between recording a replacement and making it: the new file took the name (its
// status change time then differs from the one on record), or it never did, and the copy kept for
// it is one too many.
TEST_F(UndoRecordTest, AReplacementAKillCutShortIsUndoneOrDropped) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    for (const bool renamed : {true, false}) {
      SCOPED_TRACE(std::string(keep == TKeep::Backup ? "backup" : "trash") + (renamed ? ", renamed" : ", not renamed"));
      testing::RemoveTree(Music());
      testing::RemoveTree(FDir.filePath("data"));
      const QString song = WriteFile(Music(), "song.mp3", "original song");
      const QString encoded = WriteFile(Music(), "song.mp3.tmp", "encoded song");
      TKeptSource kept{song + ".bak", false};
      if (keep == TKeep::Backup) {
        ASSERT_TRUE(TFileUtil::LinkOrCopy(song, kept.Path));
      } else {
        ASSERT_TRUE(TFileUtil::CopyToTrash(song, &kept.Path));
        kept.InTrash = true;
      }
      {
        TUndoRecord record(State(), Music());
        QString error;
        ASSERT_TRUE(record.Add(song, Planned(song, kept), encoded, error)) << error.toStdString();
      }
      QThread::msleep(10);  // a rename's status change time differs from the record's
      if (renamed)
        ASSERT_EQ(std::rename(QFile::encodeName(encoded).constData(), QFile::encodeName(song).constData()), 0);
      else
        QFile::remove(encoded);  // as the next run's clean-up removes it

      EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{
                                     {"song.mp3", renamed ? TUndoResult::Restored : TUndoResult::NeverReplaced}}));
      EXPECT_EQ(ReadFile(song), "original song");
      EXPECT_EQ(Tree(Music()), (TTree{{"song.mp3", "original song"}}));
      EXPECT_FALSE(TFileUtil::NameTaken(kept.Path));
    }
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

// The trash on another file system than the music: each original is copied back whole, with its
// permission bits and modification time, before its trash entry goes.
TEST_F(UndoRecordTest, ATrashOnAnotherFileSystemGivesItsOriginalsBack) {
  const TOtherFileSystem other(FDir.path());
  if (other.Path().isEmpty()) GTEST_SKIP() << "no second file system here (no tmpfs mount allowed, no /dev/shm)";
  const ScopedEnv dataHome("XDG_DATA_HOME", EncodeFileName(other.Path() + "/data"));
  AddOriginals();
  const QByteArray song = EncodeFileName(Music("song.mp3"));
  const timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 123'456'789}};
  ASSERT_EQ(::chmod(song.constData(), 0640), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, song.constData(), times, 0), 0);
  Convert(TKeep::Trash);
  ASSERT_NE(Tree(other.Path() + "/data/Trash/files"), TTree());

  const TTree everything = Tree(FDir.path()), trash = Tree(other.Path());
  for (const TUndoStep& step : Undo(true)) EXPECT_EQ(step.Result, TUndoResult::WouldRestore) << step.Detail.toStdString();
  EXPECT_EQ(Tree(FDir.path()), everything);
  EXPECT_EQ(Tree(other.Path()), trash);

  for (const TUndoStep& step : Undo()) EXPECT_EQ(step.Result, TUndoResult::Restored) << step.Detail.toStdString();
  EXPECT_EQ(Tree(Music()), FOriginals) << "no copy left half-way, no new file left";
  EXPECT_EQ(Tree(other.Path() + "/data/Trash"), TTree()) << "the entries and their .trashinfo go";
  struct stat restored {};
  ASSERT_EQ(::stat(song.constData(), &restored), 0);
  EXPECT_EQ(restored.st_mode & 07777, 0640u);
  EXPECT_EQ(std::pair(restored.st_mtim.tv_sec, restored.st_mtim.tv_nsec), std::pair(times[1].tv_sec, times[1].tv_nsec));
}

// A music folder with no room for the copies: the new files stay as they are, nothing is left
// beside them, the trash keeps every entry, and the dry run said so beforehand. Once there is
// room, the same record puts everything back.
TEST_F(UndoRecordTest, NoRoomForACopyFromTheTrashLeavesEverythingAsItWas) {
  testing::ScopedSmallDisk disk(512);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  FMusic = disk.Path() + "/music";
  AddOriginals();
  Convert(TKeep::Trash);
  disk.Fill();
  const TTree everything = Tree(FDir.path()), music = Tree(Music());

  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "undo");
    for (const TUndoStep& step : Undo(dryRun)) {
      EXPECT_EQ(step.Result, TUndoResult::Failed);
      EXPECT_EQ(step.Detail, SystemReason(ENOSPC));
    }
    EXPECT_EQ(Tree(FDir.path()), everything);
    EXPECT_EQ(Tree(Music()), music);
  }

  ASSERT_EQ(::unlink(EncodeFileName(disk.Path() + "/filler").constData()), 0);
  for (const TUndoStep& step : Undo()) EXPECT_EQ(step.Result, TUndoResult::Restored) << step.Detail.toStdString();
  EXPECT_EQ(Tree(Music()), FOriginals);
  EXPECT_EQ(Tree(FDir.filePath("data/Trash")), TTree());
}

// A folder the undo may not change fails the dry run as it fails the undo.
TEST_F(UndoRecordTest, ADryRunPromisesNothingTheUndoCannotDo) {
  AddOriginals();
  Convert(TKeep::Backup);
  const testing::ScopedNoFileOverride asAUser;
  ASSERT_EQ(::chmod(EncodeFileName(Music()).constData(), 0555), 0);
  const TTree music = Tree(Music());
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "undo");
    for (const TUndoStep& step : Undo(dryRun)) {
      EXPECT_EQ(step.Result, TUndoResult::Failed);
      EXPECT_EQ(step.Detail, SystemReason(EACCES));
    }
    EXPECT_EQ(Tree(Music()), music);
  }
  ASSERT_EQ(::chmod(EncodeFileName(Music()).constData(), 0755), 0);
}

// A new file the user deleted since the run loses nothing: its original comes back in its place,
// from a backup or the trash, where its name is free; a name taken again is still left alone.
TEST_F(UndoRecordTest, ANewFileDeletedSinceTheRunGivesWayToItsOriginal) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    SCOPED_TRACE(keep == TKeep::Backup ? "backup" : "trash");
    ConvertFresh(keep);
    for (const char* gone : {"song.mp3", "track.mp3"}) ASSERT_EQ(::unlink(EncodeFileName(Music(gone)).constData()), 0);
    WriteFile(Music(), kOdd, "edited by the user");
    const TTree everything = Tree(FDir.path());

    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE(dryRun ? "dry run" : "undo");
      const TUndoResult restored = dryRun ? TUndoResult::WouldRestore : TUndoResult::Restored;
      std::map<QString, std::pair<TUndoResult, bool>> results;
      for (const TUndoStep& step : Undo(dryRun))
        results[step.Entry.Original.section('/', -1)] = {step.Result, step.NewFileGone};
      EXPECT_EQ(results, (std::map<QString, std::pair<TUndoResult, bool>>{
                             {"song.mp3", {restored, true}},
                             {kOdd.section('/', -1), {TUndoResult::Changed, false}},
                             {"track.wav", {restored, true}}}));
      if (dryRun) {
        EXPECT_EQ(Tree(FDir.path()), everything);
      }
    }
    const TTree music = Tree(Music());
    EXPECT_EQ(music.at("song.mp3"), "original song");
    EXPECT_EQ(music.at("track.wav"), "original track");
    EXPECT_EQ(music.at(EncodeFileName(kOdd)), "edited by the user");
    EXPECT_EQ(music.count("track.mp3"), 0u);
  }

  // A WAV whose MP3 is gone and whose name another file took stays where it is kept.
  testing::RemoveTree(FDir.filePath("music"));
  AddOriginals();
  Convert(TKeep::Backup);
  ASSERT_EQ(::unlink(EncodeFileName(Music("track.mp3")).constData()), 0);
  WriteFile(Music(), "track.wav", "a new track.wav");
  EXPECT_EQ(Results(Undo()).at("track.wav"), TUndoResult::NameTaken);
  EXPECT_EQ(ReadFile(Music("track.wav")), "a new track.wav");
  EXPECT_EQ(ReadFile(Music("track.wav.bak")), "original track");
}

// The record is found by the folder itself, whatever name the run or the undo gives it.
TEST_F(UndoRecordTest, AnyNameOfTheFolderFindsItsRecord) {
  const QString link = FDir.filePath("link");
  ASSERT_EQ(::symlink(EncodeFileName(Music()).constData(), EncodeFileName(link).constData()), 0);
  for (const QString& runName : {Music(), link}) {
    SCOPED_TRACE(runName.toStdString());
    testing::RemoveTree(FDir.filePath("music"));
    AddOriginals();
    const QString kept = FMusic;
    FMusic = runName;
    Convert(TKeep::Backup);
    FMusic = kept;
    for (const QString& undoName : {Music(), link, link + "/", Music() + "/./", FDir.filePath("link/../link")}) {
      SCOPED_TRACE(undoName.toStdString());
      const QList<TUndoStep> steps = Undo(true, undoName);
      EXPECT_EQ(steps.size(), 3);
      for (const TUndoStep& step : steps) EXPECT_EQ(step.Result, TUndoResult::WouldRestore);
    }
    for (const TUndoStep& step : Undo(false, runName == link ? Music() : link))
      EXPECT_EQ(step.Result, TUndoResult::Restored);
    EXPECT_EQ(Tree(Music()), FOriginals);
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

  // The last line says that the last new file took its name; cut off, that entry stays, pending,
  // as it was written before the replacement. Cut into, the entry itself never counted.
  const QByteArray bytes = ReadFile(record.FileName());
  const qsizetype placed = bytes.size() - bytes.lastIndexOf("\nplaced ") - 1;
  for (const qsizetype cut : {qsizetype(1), placed, placed + 1, placed + 40}) {
    SCOPED_TRACE(cut);
    WriteFile(State(), record.FileName().section('/', -1), bytes.left(bytes.size() - cut));
    ASSERT_TRUE(record.Load(entries, error)) << error.toStdString();
    const bool whole = cut <= placed;
    ASSERT_EQ(entries.size(), whole ? 3 : 2);
    if (whole) {
      EXPECT_FALSE(entries[2].Placed);
    }
  }
  // Another folder's record, or none, is not this one's.
  TUndoOutcome outcome;
  EXPECT_FALSE(UndoLastRun(State(), Music("sub"), {}, outcome));
}

// A run given the folder through a symlink is undone by any name of the folder once that link is
// gone, the names shown below the folder as the undo was given it.
TEST_F(UndoRecordTest, ARunThroughASymlinkIsUndoneOnceTheLinkIsGone) {
  const QString link = FDir.filePath("link"), other = FDir.filePath("other");
  ASSERT_EQ(::symlink(EncodeFileName(Music()).constData(), EncodeFileName(link).constData()), 0);
  ASSERT_EQ(::symlink(EncodeFileName(Music()).constData(), EncodeFileName(other).constData()), 0);
  AddOriginals();
  FMusic = link;
  Convert(TKeep::Backup);
  FMusic = FDir.filePath("music");
  ASSERT_EQ(::unlink(EncodeFileName(link).constData()), 0);

  for (const QString& folder : {Music(), other}) {
    SCOPED_TRACE(folder.toStdString());
    const QList<TUndoStep> steps = Undo(true, folder);
    ASSERT_EQ(steps.size(), 3);
    for (const TUndoStep& step : steps) {
      EXPECT_EQ(step.Result, TUndoResult::WouldRestore);
      EXPECT_TRUE(step.Entry.Original.startsWith(folder + "/")) << step.Entry.Original.toStdString();
      EXPECT_TRUE(step.Entry.Kept.startsWith(folder + "/")) << step.Entry.Kept.toStdString();
    }
  }
  for (const TUndoStep& step : Undo(false, other)) EXPECT_EQ(step.Result, TUndoResult::Restored);
  EXPECT_EQ(Tree(Music()), FOriginals);
}

// A record written while the entries kept the names the run used, here through a symlink that
// is still there, is undone as it was.
TEST_F(UndoRecordTest, ARecordThatKeepsTheRunsOwnNamesIsStillUndone) {
  const QString link = FDir.filePath("link");
  ASSERT_EQ(::symlink(EncodeFileName(Music()).constData(), EncodeFileName(link).constData()), 0);
  AddOriginals();
  Convert(TKeep::Backup);
  // Each entry's names as a run given the link wrote them; the folder line keeps the real path.
  QList<QByteArray> lines = RecordBytes().split('\n');
  for (QByteArray& line : lines)
    if (!line.startsWith("folder ")) line.replace(EncodeFileName(Music() + "/"), EncodeFileName(link + "/"));
  PutRecordBack(lines.join('\n'));

  const QList<TUndoStep> steps = Undo();
  ASSERT_EQ(steps.size(), 3);
  for (const TUndoStep& step : steps) {
    EXPECT_EQ(step.Result, TUndoResult::Restored);
    EXPECT_TRUE(step.Entry.Original.startsWith(link + "/")) << step.Entry.Original.toStdString();
  }
  EXPECT_EQ(Tree(Music()), FOriginals);
}

// A stop between originals lets the one at hand come back whole; the rest stays on record,
// untouched, for the next undo.
TEST_F(UndoRecordTest, AStoppedUndoLeavesTheRestOnRecord) {
  AddOriginals();
  Convert(TKeep::Backup);
  const TTree converted = Tree(Music());
  int told = 0;
  TUndoOptions options;
  options.OnOriginal = [&told](const QList<TUndoStep>& Steps) { told += int(Steps.size()); };
  options.StopRequested = [&told] { return told == 1; };
  TUndoOutcome outcome;
  ASSERT_TRUE(UndoLastRun(State(), Music(), options, outcome)) << outcome.Error.toStdString();
  ASSERT_EQ(outcome.Steps.size(), 1);
  EXPECT_EQ(outcome.Steps[0].Result, TUndoResult::Restored);
  EXPECT_EQ(outcome.NotLookedAt, 2);
  // The last replaced comes back first.
  EXPECT_EQ(outcome.Steps[0].Entry.Original, Music("track.wav"));
  TTree expected = converted;
  expected.erase("track.mp3");
  expected.erase("track.wav.bak");
  expected["track.wav"] = "original track";
  EXPECT_EQ(Tree(Music()), expected);

  EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Restored},
                                                             {kOdd.section('/', -1), TUndoResult::Restored}}));
  EXPECT_EQ(Tree(Music()), FOriginals);
}

// An undo killed before it could shorten its record, or one that could not (its state folder may
// not be changed), left originals back in place: the next undo finds them back and lets them go,
// once the record may be written again; nothing is reported as changed.
TEST_F(UndoRecordTest, OriginalsAnInterruptedUndoPutBackAreFoundBack) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    SCOPED_TRACE(keep == TKeep::Backup ? "backup" : "trash");
    ConvertFresh(keep);
    const QByteArray record = RecordBytes();
    for (const TUndoStep& step : Undo()) ASSERT_EQ(step.Result, TUndoResult::Restored);
    PutRecordBack(record);  // killed before the record was shortened

    for (const bool dryRun : {true, false}) {
      for (const TUndoStep& step : Undo(dryRun)) EXPECT_EQ(step.Result, TUndoResult::AlreadyBack);
      EXPECT_EQ(Tree(Music()), FOriginals);
    }
    EXPECT_FALSE(QFile::exists(TUndoRecord(State(), Music()).FileName()));
  }

  // The state folder may not be changed: every original comes back, and the undo fails for the
  // record it could not shorten; the next one finds them back.
  ConvertFresh(TKeep::Backup);
  {
    const testing::ScopedNoFileOverride asAUser;
    ASSERT_EQ(::chmod(EncodeFileName(State()).constData(), 0555), 0);
    TUndoOutcome outcome;
    EXPECT_FALSE(UndoLastRun(State(), Music(), {}, outcome));
    EXPECT_TRUE(outcome.Error.contains("Cannot write the undo record")) << outcome.Error.toStdString();
    for (const TUndoStep& step : outcome.Steps) EXPECT_EQ(step.Result, TUndoResult::Restored);
    ASSERT_EQ(::chmod(EncodeFileName(State()).constData(), 0755), 0);
  }
  EXPECT_EQ(Tree(Music()), FOriginals);
  for (const TUndoStep& step : Undo()) EXPECT_EQ(step.Result, TUndoResult::AlreadyBack);
  EXPECT_FALSE(QFile::exists(TUndoRecord(State(), Music()).FileName()));

  // Killed between putting a WAV back and removing its MP3: the MP3 goes now.
  ConvertFresh(TKeep::Backup);
  ASSERT_EQ(std::rename(EncodeFileName(Music("track.wav.bak")).constData(), EncodeFileName(Music("track.wav")).constData()), 0);
  EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::Restored},
                                                             {kOdd.section('/', -1), TUndoResult::Restored},
                                                             {"track.wav", TUndoResult::AlreadyBack}}));
  EXPECT_EQ(Tree(Music()), FOriginals);
}

// From a trash on another file system an original comes back as a copy, and its trash entry
// goes only then: an undo killed in between left the copy in place and the entry in the trash.
// The next undo takes the copy for the original only when it holds the same bytes, and finishes
// by removing the trash entry.
TEST_F(UndoRecordTest, ACopyFromTheTrashAnInterruptedUndoLeftIsFoundBack) {
  const TOtherFileSystem other(FDir.path());
  if (other.Path().isEmpty()) GTEST_SKIP() << "no second file system here (no tmpfs mount allowed, no /dev/shm)";
  const ScopedEnv dataHome("XDG_DATA_HOME", EncodeFileName(other.Path() + "/data"));
  AddOriginals();
  Convert(TKeep::Trash);
  TUndoRecord record(State(), Music());
  QList<TUndoEntry> entries;
  QString error;
  ASSERT_TRUE(record.Load(entries, error)) << error.toStdString();
  const auto copyBack = [](const TUndoEntry& Entry) {
    const QString copy = Entry.Original + ".copy";
    ASSERT_TRUE(TFileUtil::LinkOrCopy(Entry.Kept, copy, TFileUtil::TSecondName::Copy));
    ASSERT_EQ(std::rename(EncodeFileName(copy).constData(), EncodeFileName(Entry.Original).constData()), 0);
  };
  for (const TUndoEntry& entry : entries) {
    if (entry.Original == Music("song.mp3")) copyBack(entry);
    // The same size and times with other bytes: a file of the user's, not the original.
    if (entry.Original == Music(kOdd)) {
      copyBack(entry);
      const int fd = ::open(EncodeFileName(entry.Original).constData(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
      const timespec times[2] = {{0, UTIME_OMIT}, {entry.KeptStamp.Seconds, entry.KeptStamp.Nanoseconds}};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
    }
  }

  EXPECT_EQ(Results(Undo()), (std::map<QString, TUndoResult>{{"song.mp3", TUndoResult::AlreadyBack},
                                                             {kOdd.section('/', -1), TUndoResult::Changed},
                                                             {"track.wav", TUndoResult::Restored}}));
  const TTree music = Tree(Music());
  EXPECT_EQ(music.at("song.mp3"), "original song");
  EXPECT_EQ(music.at("track.wav"), "original track");
  const TTree trash = Tree(other.Path() + "/data/Trash/files");
  EXPECT_EQ(trash.size(), 1u) << "only the entry of the file the user changed is left";
  EXPECT_EQ(trash.begin()->second, "original odd");
}

// Two runs that overlapped wrote into one record, the second replacing what the first made:
// undo takes the second run's entry first, then the first's, whose copy is the original. Each
// original comes back once, and no copy of either run is left.
TEST_F(UndoRecordTest, TwoRunsInOneRecordAreTakenBackToTheOldestCopy) {
  for (const TKeep keep : {TKeep::Backup, TKeep::Trash}) {
    SCOPED_TRACE(keep == TKeep::Backup ? "backup" : "trash");
    testing::RemoveTree(FDir.filePath("music"));
    testing::RemoveTree(FDir.filePath("data"));
    AddOriginals();
    {
      TUndoRecord record(State(), Music());
      Convert(keep, &record);
      Convert(keep, &record);
    }
    const TTree everything = Tree(FDir.path());
    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE(dryRun ? "dry run" : "undo");
      const QList<TUndoStep> steps = Undo(dryRun);
      ASSERT_EQ(steps.size(), 6);
      std::map<QString, TUndoResult> told;  // the steps of the originals, not of what a run made
      for (qsizetype n = 0; n < steps.size(); ++n) {
        EXPECT_EQ(steps[n].Result, dryRun ? TUndoResult::WouldRestore : TUndoResult::Restored);
        // Each name's second run comes first, its first run next.
        EXPECT_EQ(steps[n].Superseded, n % 2 == 0);
        if (!steps[n].Superseded) told[steps[n].Entry.Original.section('/', -1)] = steps[n].Result;
      }
      EXPECT_EQ(told.size(), 3u);
      EXPECT_TRUE(told.count("track.wav")) << "the MP3 the first run made is the second run's original, no original";
      if (dryRun) {
        EXPECT_EQ(Tree(FDir.path()), everything);
      }
    }
    EXPECT_EQ(Tree(Music()), FOriginals);
    EXPECT_EQ(Tree(FDir.filePath("data/Trash")), TTree());
    EXPECT_FALSE(QFile::exists(TUndoRecord(State(), Music()).FileName()));
  }
}

// Where an earlier run's entry cannot be taken back, the later run's original stays back and the
// earlier entry stays on record, to be taken back once that is put right; an earlier run's new
// file that was changed before the later run kept it is the user's, and stays.
TEST_F(UndoRecordTest, AnEarlierRunThatCannotBeTakenBackWaitsOnRecord) {
  AddOriginals();
  {
    TUndoRecord record(State(), Music());
    Convert(TKeep::Backup, &record);
    WriteFile(Music(), "song.mp3", "edited between the runs");
    Convert(TKeep::Backup, &record);
  }
  const QByteArray firstRunsTrack = ReadFile(Music("track.mp3.bak"));
  WriteFile(Music(), "track.wav", "a new track.wav");

  const auto results = [this] {
    std::map<QString, QList<TUndoResult>> results;
    for (const TUndoStep& step : Undo()) results[step.Entry.Original.section('/', -1)] << step.Result;
    return results;
  };
  EXPECT_EQ(results(), (std::map<QString, QList<TUndoResult>>{
                           {"song.mp3", {TUndoResult::Restored, TUndoResult::Changed}},
                           {kOdd.section('/', -1), {TUndoResult::Restored, TUndoResult::Restored}},
                           {"track.mp3", {TUndoResult::Restored}},
                           {"track.wav", {TUndoResult::NameTaken}}}));
  TTree music = Tree(Music());
  EXPECT_EQ(music.at("song.mp3"), "edited between the runs");
  EXPECT_EQ(music.at("song.mp3.bak"), "original song");
  EXPECT_EQ(music.at("track.mp3"), firstRunsTrack);
  EXPECT_EQ(music.at("track.wav.bak"), "original track");
  EXPECT_EQ(music.at(EncodeFileName(kOdd)), "original odd");

  // Once the WAV's name is free, the first run's entries are taken back; the edited song is
  // still the user's.
  ASSERT_EQ(::unlink(EncodeFileName(Music("track.wav")).constData()), 0);
  EXPECT_EQ(results(), (std::map<QString, QList<TUndoResult>>{
                           {"song.mp3", {TUndoResult::AlreadyBack, TUndoResult::Changed}},
                           {"track.mp3", {TUndoResult::AlreadyBack}},
                           {"track.wav", {TUndoResult::Restored}}}));
  music = Tree(Music());
  EXPECT_EQ(music.at("track.wav"), "original track");
  EXPECT_EQ(music.count("track.mp3"), 0u);
  EXPECT_EQ(music.at("song.mp3"), "edited between the runs");
  EXPECT_EQ(music.at("song.mp3.bak"), "original song");
}

}  // namespace
}  // namespace tagwright
