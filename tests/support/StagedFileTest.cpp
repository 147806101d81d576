/*
 * Exercises `TStagedFile`, a `QIODevice` whose edits stay invisible in the file on disk until
 * `Commit`. It also covers the free helpers `ReplaceDeviceRange` and `ResizeDevice` on several
 * kinds of device. Random edits are mirrored on a plain `QByteArray` model, and reads, sizes and
 * the committed file are compared against it. Commit tests check that the file keeps its inode
 * only when the bytes after the edit keep their offsets, and that the mode and the given
 * modification time survive. Write failures injected through `FailWritesAfterForTesting`,
 * read-only files or folders, and a full disk must leave the original bytes, an error naming the
 * path, and no stray files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include "common/TestSupport.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The same seed always gives the same bytes, so a failing run can be repeated. Different seeds
// give distinct payloads at each step.
QByteArray PatternBytes(qsizetype Size, unsigned Seed) {
  std::mt19937 random(Seed);
  QByteArray bytes(Size, Qt::Uninitialized);
  for (char& c : bytes) c = char(random());
  return bytes;
}

// The result of `stat` is not checked. On failure the zero-initialised struct comes back, with
// inode 0.
struct stat StatOf(const QString& Path) {
  struct stat info {};
  ::stat(QFile::encodeName(Path).constData(), &info);
  return info;
}

// Hidden entries are listed too, so a staging file left behind changes the listing even if its
// name starts with a dot.
QStringList FolderEntries(const QString& Folder) {
  return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// `readAll` reads from the current position, so it seeks to the start first.
QByteArray ReadAllOf(TStagedFile& File) {
  File.seek(0);
  return File.readAll();
}

class StagedFileTest : public ::testing::Test {
protected:
  // Resetting the budget to -1 on both sides means a test that stops early at an `ASSERT` cannot
  // pass an injected failure on to the next test.
  void SetUp() override { TStagedFile::FailWritesAfterForTesting(-1); }
  void TearDown() override { TStagedFile::FailWritesAfterForTesting(-1); }
  QTemporaryDir Dir;
};

TEST_F(StagedFileTest, EditsReadBackLikeTheSameEditsOnPlainBytes) {
  const QByteArray original = PatternBytes(20000, 1);
  const QString path = WriteFile(Dir.path(), QStringLiteral("song.mp3"), original);
  TStagedFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray model = original;

  std::mt19937 random(7);
  for (int step = 0; step < 300; ++step) {
    const qint64 size = model.size();
    // The position is in `[0, size]`, so edits and writes at the very end are covered.
    const qint64 pos = qint64(random() % (size + 1));
    switch (random() % 4) {
      case 0: {  // splice
        // The length is at most a quarter of the bytes left. For example, size 20000 and pos 19000
        // give `random() % 1001 / 4`, so at most 250 bytes.
        const qint64 length = qint64(random() % (size - pos + 1)) / 4;
        const QByteArray bytes = PatternBytes(qsizetype(random() % 300), unsigned(step));
        ASSERT_TRUE(file.ReplaceRange(pos, length, bytes));
        model.replace(pos, length, bytes);
        break;
      }
      case 1: {  // resize
        // The new size is in `[0, size + 199]`, so files both shrink and grow. The growth is
        // expected to read back as zero bytes.
        const qint64 to = qint64(random() % (size + 200));
        ASSERT_TRUE(file.Resize(to));
        model.resize(to, '\0');
        break;
      }
      case 2: {  // write through the device, past the end too
        const QByteArray bytes = PatternBytes(qsizetype(random() % 200), unsigned(step) + 1000);
        ASSERT_TRUE(file.seek(pos));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // Since `pos <= size`, a write past the end only extends the tail, with no gap to fill.
        if (pos + bytes.size() > model.size()) model.resize(pos + bytes.size());
        model.replace(pos, bytes.size(), bytes);
        break;
      }
      default: {  // a read in the middle
        ASSERT_TRUE(file.seek(pos));
        // Near the end the read returns fewer than 100 bytes, and `mid` shortens the model the
        // same way.
        EXPECT_EQ(file.read(100), model.mid(pos, 100)) << "step " << step;
      }
    }
    ASSERT_EQ(file.size(), model.size()) << "step " << step;
  }
  EXPECT_EQ(ReadAllOf(file), model);
  EXPECT_EQ(ReadFile(path), original) << "nothing reaches the file before the commit";
  // A start beyond the end is refused, as is a range reaching past it. A start exactly at the end
  // is allowed, as the append case below shows.
  EXPECT_FALSE(file.ReplaceRange(model.size() + 1, 0, "x"));
  EXPECT_FALSE(file.ReplaceRange(0, model.size() + 1, "x"));

  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(path), model);
  // After the commit only the edited file remains, with no staging copy beside it.
  EXPECT_EQ(FolderEntries(Dir.path()), QStringList{QStringLiteral("song.mp3")});
}

// One edit of a 64 KiB file, with whether the audio keeps its place (and so the file its inode).
struct TEditCase {
  const char* Name;
  std::function<void(TStagedFile&, QByteArray&)> Edit;
  // True when the bytes after the edit keep their offsets. That holds for an equal-length rewrite
  // and for changes at the tail, but not when bytes are spliced in or cut.
  bool InPlace;
};

const TEditCase kEditCases[] = {
    {"tag rewritten inside its space",
     [](TStagedFile& f, QByteArray& m) {
       f.ReplaceRange(0, 1000, QByteArray(1000, 'T'));
       m.replace(0, 1000, QByteArray(1000, 'T'));
     },
     true},
    {"ID3v1 tag replaced",
     [](TStagedFile& f, QByteArray& m) {
       // An ID3v1 tag is the last 128 bytes of the file.
       f.ReplaceRange(f.size() - 128, 128, QByteArray(128, 'V'));
       m.replace(m.size() - 128, 128, QByteArray(128, 'V'));
     },
     true},
    {"ID3v1 tag removed",
     [](TStagedFile& f, QByteArray& m) {
       f.Resize(f.size() - 128);
       m.chop(128);
     },
     true},
    {"ID3v1 tag appended",
     [](TStagedFile& f, QByteArray& m) {
       f.ReplaceRange(f.size(), 0, QByteArray(128, 'V'));
       m.append(QByteArray(128, 'V'));
     },
     true},
    {"bigger tag spliced in",
     [](TStagedFile& f, QByteArray& m) {
       // Replacing 1000 bytes with 5000 moves everything after them 4000 bytes later.
       f.ReplaceRange(0, 1000, QByteArray(5000, 'T'));
       m.replace(0, 1000, QByteArray(5000, 'T'));
     },
     false},
    {"tag cut out",
     [](TStagedFile& f, QByteArray& m) {
       f.ReplaceRange(0, 1000, {});
       m.remove(0, 1000);
     },
     false},
};

TEST_F(StagedFileTest, CommitWritesInPlaceOnlyWhenTheAudioStays) {
  // A nanosecond part is given so the test checks that `Commit(kept)` sets the modification time
  // at full precision.
  const TFileTime kept{1234567890, 123456789};
  for (const TEditCase& c : kEditCases) {
    SCOPED_TRACE(c.Name);
    const QByteArray original = PatternBytes(65536, 2);
    const QString path = WriteFile(Dir.path(), QStringLiteral("song.mp3"), original);
    // A mode other than the default shows whether a replacement file takes over the original's
    // permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const ino_t inode = StatOf(path).st_ino;

    TStagedFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray model = original;
    c.Edit(file, model);
    ASSERT_TRUE(file.Commit(kept)) << file.ErrorText().toStdString();

    EXPECT_EQ(ReadFile(path), model);
    const struct stat after = StatOf(path);
    // The inode stays the same exactly when the commit wrote in place. A replacement file gets a
    // new one.
    EXPECT_EQ(after.st_ino == inode, c.InPlace);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_mtim.tv_sec, kept.Seconds);
    EXPECT_EQ(after.st_mtim.tv_nsec, kept.Nanoseconds);
    EXPECT_EQ(FolderEntries(Dir.path()), QStringList{QStringLiteral("song.mp3")});
  }
}

TEST_F(StagedFileTest, AFailedWriteLeavesTheOriginalAndNothingElse) {
  for (const TEditCase& c : kEditCases) {
    // The budgets sit just below and well beyond edit sizes: 127 is one byte short of a 128-byte
    // tag, and 999 is one short of the 1000-byte rewrite. So commits both fail and succeed across
    // the cases.
    for (const qint64 budget : {0, 1, 127, 999, 4096, 40000}) {
      SCOPED_TRACE(std::string(c.Name) + ", failing after " + std::to_string(budget) + " bytes");
      const QByteArray original = PatternBytes(65536, 3);
      const QString path = WriteFile(Dir.path(), QStringLiteral("song.mp3"), original);
      const struct stat before = StatOf(path);

      TStagedFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      QByteArray model = original;
      c.Edit(file, model);
      TStagedFile::FailWritesAfterForTesting(budget);
      const bool committed = file.Commit();
      // The budget is cleared straight after the commit, so it applies to that commit alone.
      TStagedFile::FailWritesAfterForTesting(-1);

      // A budget larger than the edit lets it through; otherwise nothing may have changed.
      if (committed) {
        EXPECT_EQ(ReadFile(path), model);
      } else {
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(StatOf(path).st_ino, before.st_ino);
        EXPECT_TRUE(file.ErrorText().contains(path)) << file.ErrorText().toStdString();
        // An injected failure is reported as running out of space.
        EXPECT_TRUE(file.ErrorText().contains(QStringLiteral("No space left"))) << file.ErrorText().toStdString();
      }
      EXPECT_EQ(FolderEntries(Dir.path()), QStringList{QStringLiteral("song.mp3")});
    }
  }
}

TEST_F(StagedFileTest, ReadOnlyFilesAndFoldersAreRefusedWithTheReason) {
  const QByteArray original = PatternBytes(8192, 4);
  {
    const QString path = WriteFile(Dir.path(), QStringLiteral("locked.mp3"), original);
    // Without write permission, opening for writing is refused but reading still works.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    TStagedFile file(path);
    EXPECT_FALSE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.ErrorText().contains(path)) << file.ErrorText().toStdString();
    // Reading such a file is fine.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadAllOf(file), original);
  }
  {
    const QString folder = Dir.filePath(QStringLiteral("shelf"));
    const QString path = WriteFile(folder, QStringLiteral("song.mp3"), original);
    // The file stays writable but its folder does not. The edit grows 10 bytes into 500, moving
    // the audio, so the commit needs a new entry in the folder and must fail.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    testing::ScopedNoFileOverride asUser;
    TStagedFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << "the file itself is writable";
    file.ReplaceRange(0, 10, QByteArray(500, 'T'));
    EXPECT_FALSE(file.Commit());
    EXPECT_TRUE(file.ErrorText().contains(path)) << file.ErrorText().toStdString();
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(FolderEntries(folder), QStringList{QStringLiteral("song.mp3")});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
}

TEST_F(StagedFileTest, AFullDiskLeavesTheOriginal) {
  testing::ScopedSmallDisk disk(256);
  if (!disk.Available()) GTEST_SKIP() << "cannot mount a small file system here";
  const QByteArray original = PatternBytes(150 * 1024, 5);
  const QString path = WriteFile(disk.Path(), QStringLiteral("song.mp3"), original);
  TStagedFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // An insert at offset 0 moves all the audio, so the commit cannot write in place and must fail
  // on the small disk.
  file.ReplaceRange(0, 0, QByteArray(4096, 'T'));
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(file.ErrorText().contains(path)) << file.ErrorText().toStdString();
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(FolderEntries(disk.Path()), QStringList{QStringLiteral("song.mp3")});
}

TEST(DeviceEditTest, BuffersAndFilesTakeTheSameEdits) {
  QTemporaryDir dir;
  const QByteArray original = PatternBytes(3000, 6);
  QByteArray expected = original;
  expected.replace(10, 100, QByteArray(7, 'x'));
  // 3000 bytes, then 100 replaced by 7, gives 2907 bytes, cut to 2000.
  expected.resize(2000);

  QBuffer buffer;
  buffer.setData(original);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  QFile file(WriteFile(dir.path(), QStringLiteral("plain.bin"), original));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  TStagedFile staged(WriteFile(dir.path(), QStringLiteral("staged.bin"), original));
  ASSERT_TRUE(staged.open(QIODevice::ReadWrite));

  for (QIODevice* device : {static_cast<QIODevice*>(&buffer), static_cast<QIODevice*>(&file),
                            static_cast<QIODevice*>(&staged)}) {
    EXPECT_TRUE(ReplaceDeviceRange(*device, 10, 100, QByteArray(7, 'x')));
    EXPECT_TRUE(ResizeDevice(*device, 2000));
    // 1990 + 11 = 2001 reaches past the 2000-byte end, so it is refused.
    EXPECT_FALSE(ReplaceDeviceRange(*device, 1990, 11, "x")) << "past the end";
    device->seek(0);
    EXPECT_EQ(device->readAll(), expected);
  }
  QBuffer readOnly;
  readOnly.setData(original);
  readOnly.open(QIODevice::ReadOnly);
  // A device opened read-only refuses both edits.
  EXPECT_FALSE(ResizeDevice(readOnly, 10));
  EXPECT_FALSE(ReplaceDeviceRange(readOnly, 0, 1, "x"));
}

}  // namespace
}  // namespace tagwright
