/*
 * Tests of TID3v1Tag, the 128-byte tag at the end of an MP3: reading, writing, replacing and
 * removing it over in-memory QBuffer streams and over files on disk. The helpers build tags field
 * by field at the fixed offsets: 3 title, 33 artist, 63 album, 93 year, 97 comment, 125 and 126
 * the zero byte and track, 127 genre. Tests whose text bytes matter pin TAGWRIGHT_CODEPAGE. The
 * file tests use a fixture that resets TStagedFile's write-failure injection so that none carries
 * over between tests.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <utility>
#include <vector>

#include "common/TestSupport.h"
#include "formats/ID3v1Tag.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

// Bytes of a string literal, inner NULs included.
template <std::size_t N>
QByteArray Raw(const char (&Text)[N]) {
  // N - 1 drops only the terminating NUL: Raw("\0\x05") is 2 bytes, where the const char*
  // constructor would stop at the first NUL and give 0.
  return QByteArray(Text, qsizetype(N - 1));
}

// A 128-byte tag: "TAG", then each piece of Fields at its offset, zeros elsewhere.
QByteArray MakeTag(const std::vector<std::pair<qsizetype, QByteArray>>& Fields = {}) {
  // replace() with a piece of equal size keeps the length at 128, provided each offset plus size
  // stays within the tag.
  QByteArray tag(128, '\0');
  tag.replace(0, 3, "TAG");
  for (const auto& [pos, bytes] : Fields) tag.replace(pos, bytes.size(), bytes);
  return tag;
}

// Filler audio of Size identical bytes, none of which can form "TAG".
QByteArray Audio(qsizetype Size) { return QByteArray(Size, '\xFB'); }

TMP3Error Read(TID3v1Tag& Tag, QByteArray Bytes) {
  // Bytes is taken by value, so the buffer reads the caller's data without touching it.
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  return Tag.ReadFromStream(buffer);
}

// Writes Tag onto Bytes and returns the result.
QByteArray Written(TID3v1Tag& Tag, QByteArray Bytes = {}) {
  // ReadWrite lets the tag either append or overwrite. The default empty input yields the bare
  // 128-byte tag.
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadWrite);
  EXPECT_EQ(Tag.WriteToStream(buffer), MP3ERR_None);
  return Bytes;
}

// What GetYear gives when no year was read: four zero bytes, not an empty array.
const QByteArray kNoYear(4, '\0');

TEST(ID3v1Tag, StreamsWithoutATagReadAsNone) {
  const struct {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"empty", {}},
      {"three bytes of TAG", "TAG"},
      {"127 bytes starting with TAG", MakeTag().left(127)},
      {"TAG in lower case", "tag" + MakeTag().mid(3)},
      {"audio only", Audio(500)},
      {"TAG 129 bytes before the end", MakeTag() + "x"},
  };
  // No case has "TAG" exactly 128 bytes from the end: in the last case it sits 129 bytes back.
  for (const auto& c : cases) {
    TID3v1Tag tag;
    // A tag read before must not survive a read that finds none.
    ASSERT_EQ(Read(tag, MakeTag({{3, "Old"}, {93, "1999"}, {126, "\x05"}, {127, "\x11"}})), MP3ERR_None);
    EXPECT_EQ(Read(tag, c.Bytes), ID3ERR_NoTag) << c.Name;
    EXPECT_FALSE(tag.Exists()) << c.Name;
    EXPECT_EQ(tag.GetTitle(), QString()) << c.Name;
    EXPECT_EQ(tag.GetYear(), kNoYear) << c.Name;
    // The track of a missing tag reads as "0", not as empty.
    EXPECT_EQ(tag.GetTrack(), "0") << c.Name;
    EXPECT_EQ(tag.GetGenre(), QString()) << c.Name;
  }
}

TEST(ID3v1Tag, ReadsTheTagAfterTheAudio) {
  TID3v1Tag tag;
  // Byte 125 is zero and byte 126 nonzero, which makes this a version 1 tag with track 7; genre
  // byte 17 is Rock.
  ASSERT_EQ(Read(tag, Audio(1000) + MakeTag({{3, "Title"}, {33, "Artist"}, {63, "Album"}, {93, "1999"},
                                             {97, "Comment"}, {126, "\x07"}, {127, "\x11"}})),
            MP3ERR_None);
  EXPECT_TRUE(tag.Exists());
  EXPECT_EQ(tag.Version(), 1);
  EXPECT_EQ(tag.GetTitle(), "Title");
  EXPECT_EQ(tag.GetArtist(), "Artist");
  EXPECT_EQ(tag.GetAlbum(), "Album");
  EXPECT_EQ(tag.GetComment(), "Comment");
  EXPECT_EQ(tag.GetYear(), "1999");
  EXPECT_EQ(tag.GetTrack(), "7");
  EXPECT_EQ(tag.GetGenre(), "Rock");
}

// Track bytes count only when byte 125 is zero and byte 126 is not; otherwise both belong to a
// 30-byte comment. For "x\0" the trailing NUL is trimmed, leaving 29 bytes.
TEST(ID3v1Tag, TrackNumberNeedsAZeroByteBeforeIt) {
  const QByteArray comment28(28, 'c');
  const struct {
    QByteArray Bytes125And126;
    int Version;
    const char* Track;
    QByteArray Comment;
  } cases[] = {
      {Raw("\0\x05"), 1, "5", comment28},
      // Both zero: an ID3v1.0 tag whose 30-byte comment ends in NULs, not track 0.
      {Raw("\0\0"), 0, "0", comment28},
      {Raw("xy"), 0, "0", comment28 + "xy"},
      {Raw("x\0"), 0, "0", comment28 + "x"},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    ASSERT_EQ(Read(tag, MakeTag({{97, comment28}, {125, c.Bytes125And126}})), MP3ERR_None);
    EXPECT_EQ(tag.Version(), c.Version) << c.Bytes125And126.toHex().constData();
    EXPECT_EQ(tag.GetTrack(), c.Track) << c.Bytes125And126.toHex().constData();
    EXPECT_EQ(tag.GetComment(), QString::fromLatin1(c.Comment)) << c.Bytes125And126.toHex().constData();
  }
}

TEST(ID3v1Tag, TextsLoseOuterBlanksAndNulsButKeepInnerOnes) {
  const struct {
    QByteArray Field;
    QString Text;
  } cases[] = {
      {"Word", "Word"},
      {Raw("\0Hidden"), ""},  // a first NUL empties the field, whatever follows
      {Raw("  Word\t\x01 "), "Word"},
      {Raw("AB\0CD"), QString::fromLatin1(Raw("AB\0CD"))},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    ASSERT_EQ(Read(tag, MakeTag({{3, c.Field}})), MP3ERR_None);
    EXPECT_EQ(tag.GetTitle(), c.Text) << c.Field.toHex().constData();
  }
  // Keeping what follows an inner NUL lets a title be written back byte for byte.
  TID3v1Tag tag;
  const QByteArray original = MakeTag({{3, Raw("AB\0CD")}, {127, "\x01"}});
  ASSERT_EQ(Read(tag, original), MP3ERR_None);
  tag.SetTitle(tag.GetTitle());
  // Written onto the original, the new tag replaces the old one in place, so the bytes match
  // exactly.
  EXPECT_EQ(Written(tag, original), original);
}

TEST(ID3v1Tag, TrackDecidesBetweenA30And28ByteComment) {
  const QByteArray comment = "0123456789012345678901234567AB";
  TID3v1Tag tag;
  tag.SetComment(QString::fromLatin1(comment));

  // With no track set, all 30 comment bytes are written and the tag reads as version 0.
  const QByteArray v10 = Written(tag);
  EXPECT_EQ(v10.mid(97, 30), comment);
  TID3v1Tag reread;
  ASSERT_EQ(Read(reread, v10), MP3ERR_None);
  EXPECT_EQ(reread.Version(), 0);
  EXPECT_EQ(reread.GetComment(), QString::fromLatin1(comment));

  // Setting a track cuts the comment to 28 bytes and writes zero then 9 into bytes 125 and 126.
  tag.SetTrack("9");
  const QByteArray v11 = Written(tag);
  EXPECT_EQ(v11.mid(97, 28), comment.left(28));
  EXPECT_EQ(v11.mid(125, 2), Raw("\0\x09"));
  ASSERT_EQ(Read(reread, v11), MP3ERR_None);
  EXPECT_EQ(reread.Version(), 1);
  EXPECT_EQ(reread.GetComment(), QString::fromLatin1(comment.left(28)));
}

TEST(ID3v1Tag, WriteAppendsToATaglessStreamAndReplacesAnOldTag) {
  // A size of 0 gives a stream that is nothing but the tag; each size is written twice to show
  // that the second write replaces the tag rather than appending one.
  for (const qsizetype audioSize : {0, 50, 300}) {
    TID3v1Tag tag;
    tag.SetTitle("First");
    const QByteArray once = Written(tag, Audio(audioSize));
    ASSERT_EQ(once.size(), audioSize + 128) << audioSize;
    EXPECT_EQ(once.left(audioSize), Audio(audioSize)) << audioSize;
    EXPECT_EQ(once.mid(audioSize, 8), Raw("TAGFirst")) << audioSize;

    tag.SetTitle("Second");
    const QByteArray twice = Written(tag, once);
    ASSERT_EQ(twice.size(), once.size()) << audioSize;
    EXPECT_EQ(twice.left(audioSize), Audio(audioSize)) << audioSize;
    // The old title's bytes are gone, not left behind the shorter new one.
    EXPECT_EQ(twice.mid(audioSize, 33), MakeTag({{3, "Second"}}).left(33)) << audioSize;
  }
}

TEST(ID3v1Tag, WrittenTagReadsBackTheSame) {
  // 1252 holds "é" as a single byte, so "Café" survives the round trip.
  ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  TID3v1Tag tag;
  tag.SetTitle("Café");
  tag.SetArtist("Artist");
  tag.SetAlbum("Album");
  tag.SetComment("Comment");
  tag.SetYear("2003");
  tag.SetTrack("12");
  tag.SetGenre("Jazz");

  TID3v1Tag reread;
  ASSERT_EQ(Read(reread, Written(tag, Audio(400))), MP3ERR_None);
  EXPECT_TRUE(reread.Exists());
  EXPECT_EQ(reread.GetTitle(), "Café");
  EXPECT_EQ(reread.GetArtist(), "Artist");
  EXPECT_EQ(reread.GetAlbum(), "Album");
  EXPECT_EQ(reread.GetComment(), "Comment");
  EXPECT_EQ(reread.GetYear(), "2003");
  EXPECT_EQ(reread.GetTrack(), "12");
  EXPECT_EQ(reread.GetGenre(), "Jazz");
}

TEST(ID3v1Tag, GenreIsLookedUpByName) {
  const struct {
    const char* Name;
    quint8 Stored;
    const char* ReadBack;
  } cases[] = {
      {"rock", 17, "Rock"},
      {"DANCE HALL", 125, "Dance Hall"},
      // The list spells it "Progessive Rock"; the right spelling is no genre of it.
      {"Progressive Rock", 255, ""},
      {"progessive rock", 92, "Progessive Rock"},
      {"", 255, ""},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    tag.SetGenre(c.Name);
    EXPECT_EQ(tag.GetGenre(), c.ReadBack) << c.Name;
    EXPECT_EQ(quint8(Written(tag).at(127)), c.Stored) << c.Name;
  }
}

// The extended genres (126 to 191) that many taggers write survive a rewrite of the tag's texts.
TEST(ID3v1Tag, ExtendedGenreBytesKeepTheirGenre) {
  const struct {
    quint8 Byte;
    const char* Name;
  } cases[] = {{126, "Goa"}, {131, "Indie"}, {137, "Heavy Metal"}, {191, "Psybient"}};
  for (const auto& c : cases) {
    TID3v1Tag tag;
    ASSERT_EQ(Read(tag, MakeTag({{127, QByteArray(1, char(c.Byte))}})), MP3ERR_None);
    EXPECT_EQ(tag.GetGenre(), c.Name) << int(c.Byte);
    TID3v1Tag rewritten;
    rewritten.SetGenre(tag.GetGenre());
    EXPECT_EQ(quint8(Written(rewritten).at(127)), c.Byte) << c.Name;
  }
}

TEST(ID3v1Tag, GenreBytesBeyondTheListReadAsNone) {
  // 192 is the first byte past the list's last genre, 191.
  for (const quint8 genre : {192, 200, 255}) {
    TID3v1Tag tag;
    ASSERT_EQ(Read(tag, MakeTag({{127, QByteArray(1, char(genre))}})), MP3ERR_None);
    EXPECT_EQ(tag.GetGenre(), QString()) << int(genre);
  }
}

TEST(ID3v1Tag, NewTagClaimsNoGenre) {
  TID3v1Tag tag;
  tag.SetTitle("Untitled genre");
  EXPECT_EQ(tag.GetGenre(), QString());
  // A fresh tag writes 255, the byte that reads back as no genre.
  EXPECT_EQ(quint8(Written(tag).at(127)), 255);
  // A read that finds no tag leaves no genre either.
  ASSERT_EQ(Read(tag, Audio(200)), ID3ERR_NoTag);
  EXPECT_EQ(tag.GetGenre(), QString());
}

TEST(ID3v1Tag, TrackTextKeepsTheLowestEightBitsOfANumber) {
  const struct {
    const char* Text;
    quint8 Track;
  } cases[] = {
      {"12", 12}, {"300", 44}, {"256", 0}, {"3/12", 0}, {"", 0}, {"abc", 0},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    tag.SetTrack(c.Text);
    EXPECT_EQ(tag.GetTrack(), QString::number(c.Track)) << c.Text;
    const QByteArray bytes = Written(tag);
    EXPECT_EQ(quint8(bytes.at(126)), c.Track) << c.Text;
  }
}

TEST(ID3v1Tag, YearKeepsAtMostFourBytes) {
  TID3v1Tag tag;
  // A longer year keeps its first four characters; a shorter one is padded with NULs when written.
  tag.SetYear("20245");
  EXPECT_EQ(tag.GetYear(), "2024");
  tag.SetYear("99");
  EXPECT_EQ(tag.GetYear(), "99");
  EXPECT_EQ(Written(tag).mid(93, 4), Raw("99\0\0"));
}

TEST(ID3v1Tag, LongTextsKeepThirtyBytesOfWholeCharacters) {
  {
    ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
    TID3v1Tag tag;
    tag.SetTitle(QString(40, 'x'));
    // Forty characters are cut to 30 bytes, and the next byte, the start of the empty artist
    // field, stays zero.
    EXPECT_EQ(Written(tag).mid(3, 31), QByteArray(30, 'x') + '\0');
  }
  {
    // Two bytes a character: an odd byte left over stays unused rather than half a character.
    ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("932"));
    TID3v1Tag tag;
    tag.SetTitle("a" + QString(20, QChar(u'日')));
    const QByteArray bytes = Written(tag);
    // One byte for "a" plus 14 × 2 bytes makes 29, so byte 30 stays zero.
    EXPECT_EQ(bytes.mid(3, 30), "a" + QByteArray("\x93\xfa").repeated(14) + '\0');
    TID3v1Tag reread;
    ASSERT_EQ(Read(reread, bytes), MP3ERR_None);
    EXPECT_EQ(reread.GetTitle(), "a" + QString(14, QChar(u'日')));
  }
}

// The same stored bytes decode one way under 1251 and another under 1252. Encoding Russian under
// 1252 writes one "?" for each character.
TEST(ID3v1Tag, EightBitTextFollowsTheSystemCodePage) {
  const QString russian = QStringLiteral("Привет");
  const QByteArray cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2";
  const QByteArray stored = MakeTag({{33, cp1251}});
  {
    ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
    TID3v1Tag tag;
    tag.SetArtist(russian);
    EXPECT_EQ(Written(tag).mid(33, 7), cp1251 + '\0');
    ASSERT_EQ(Read(tag, stored), MP3ERR_None);
    EXPECT_EQ(tag.GetArtist(), russian);
  }
  {
    ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
    TID3v1Tag tag;
    tag.SetArtist(russian);
    EXPECT_EQ(Written(tag).mid(33, 7), QByteArray("??????") + '\0');
    ASSERT_EQ(Read(tag, stored), MP3ERR_None);
    EXPECT_EQ(tag.GetArtist(), QStringLiteral("Ïðèâåò"));
  }
}

TEST(ID3v1Tag, ChosenCodePageAppliesOnlyWhenSetAndConvertible) {
  ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  const QByteArray stored = MakeTag({{3, "\xcf\xf0\xe8\xe2\xe5\xf2"}});
  const struct {
    bool AutoCorrect;
    quint32 CodePage;
    QString Title;
  } cases[] = {
      {true, 1251, QStringLiteral("Привет")},
      {false, 1251, QStringLiteral("Ïðèâåò")},
      {true, 12345, QStringLiteral("Ïðèâåò")},  // no such code page: the system's
      {true, 0, QStringLiteral("Ïðèâåò")},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    tag.SetCharCode({QString(), c.CodePage, 0});
    tag.SetAutoCorrectCodepage(c.AutoCorrect);
    ASSERT_EQ(Read(tag, stored), MP3ERR_None);
    EXPECT_EQ(tag.GetTitle(), c.Title) << c.AutoCorrect << ' ' << c.CodePage;
    // Writing converts the same way, so the bytes come back unchanged.
    tag.SetTitle(tag.GetTitle());
    EXPECT_EQ(Written(tag, stored), stored) << c.AutoCorrect << ' ' << c.CodePage;
    // The settings survive the read.
    EXPECT_EQ(tag.CharCode().CodePage, c.CodePage);
    EXPECT_EQ(tag.AutoCorrectCodepage(), c.AutoCorrect);
  }
}

TEST(ID3v1Tag, RemoveCutsExactlyTheTag) {
  QByteArray bytes = Audio(700) + MakeTag({{3, "Gone"}});
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  TID3v1Tag tag;
  ASSERT_EQ(tag.RemoveFromStream(buffer), MP3ERR_None);
  buffer.close();
  // Exactly the last 128 bytes go, leaving the 700 audio bytes.
  EXPECT_EQ(bytes, Audio(700));
}

TEST(ID3v1Tag, RemoveWithoutATagChangesNothing) {
  // "TAG" alone and 90 bytes are both too short to hold a tag; 700 bytes are long enough but have
  // no "TAG".
  for (const QByteArray& original : {QByteArray(), QByteArray("TAG"), Audio(90), Audio(700)}) {
    QByteArray bytes = original;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // Cleared so that only a message from this call could show up.
    Mp3LastError().clear();
    TID3v1Tag tag;
    EXPECT_EQ(tag.RemoveFromStream(buffer), ID3ERR_NoTag) << original.size();
    // No tag is an answer, not a failure: a caller that reports any message must stay quiet.
    EXPECT_EQ(Mp3LastError(), QString()) << original.size();
    buffer.close();
    EXPECT_EQ(bytes, original);
  }
}

// The tag exists, so a write or removal on a read-only buffer must fail with a real error rather
// than ID3ERR_NoTag, and the bytes must stay the same.
TEST(ID3v1Tag, StreamsThatCannotTakeTheEditFailWithAMessage) {
  const QByteArray original = Audio(300) + MakeTag({{3, "Kept"}});
  QByteArray bytes = original;
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  TID3v1Tag tag;
  tag.SetTitle("New");
  for (const bool remove : {false, true}) {
    Mp3LastError().clear();
    const TMP3Error result = remove ? tag.RemoveFromStream(readOnly) : tag.WriteToStream(readOnly);
    EXPECT_NE(result, MP3ERR_None) << remove;
    EXPECT_NE(result, ID3ERR_NoTag) << remove;
    EXPECT_FALSE(Mp3LastError().isEmpty()) << remove;
  }
  EXPECT_EQ(bytes, original);

  // This buffer was never opened, so the read fails as unclassified and no tag is left behind.
  QBuffer closed(&bytes);
  Mp3LastError().clear();
  EXPECT_EQ(tag.ReadFromStream(closed), ID3ERR_Unclassified);
  EXPECT_FALSE(Mp3LastError().isEmpty());
  EXPECT_FALSE(tag.Exists());
}

// The file is opened read-only, so writing fails and the message must carry the path.
TEST(ID3v1Tag, StreamFailureNamesTheFile) {
  QTemporaryDir dir;
  const QString path = WriteFile(dir.path(), "song.mp3", Audio(300));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TID3v1Tag tag;
  Mp3LastError().clear();
  EXPECT_NE(tag.WriteToStream(file), MP3ERR_None);
  EXPECT_TRUE(Mp3LastError().contains(path)) << Mp3LastError().toStdString();
}

class ID3v1TagFile : public ::testing::Test {
protected:
  // -1 turns the write-failure injection off, both before and after each test.
  void SetUp() override { TStagedFile::FailWritesAfterForTesting(-1); }
  void TearDown() override { TStagedFile::FailWritesAfterForTesting(-1); }
  QString Song(const QByteArray& Bytes) { return WriteFile(FDir.path(), "song.mp3", Bytes); }
  QTemporaryDir FDir;
};

// All three calls give MP3ERR_NoFile, and none of them creates the file.
TEST_F(ID3v1TagFile, MissingFileIsNoFile) {
  const QString path = FDir.filePath("missing.mp3");
  TID3v1Tag tag;
  EXPECT_EQ(tag.ReadFromFile(path), MP3ERR_NoFile);
  Mp3LastError().clear();
  EXPECT_EQ(tag.WriteToFile(path), MP3ERR_NoFile);
  EXPECT_TRUE(Mp3LastError().contains(path));
  EXPECT_EQ(tag.RemoveFromFile(path), MP3ERR_NoFile);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ID3v1TagFile, WriteReadAndRemove) {
  const QString path = Song(Audio(1000));
  TID3v1Tag tag;
  tag.SetTitle("On disk");
  tag.SetTrack("3");
  ASSERT_EQ(tag.WriteToFile(path), MP3ERR_None);
  // 1000 audio bytes plus the 128-byte tag; the second write keeps the size at 1128, which shows
  // the tag was replaced.
  EXPECT_EQ(ReadFile(path).size(), 1128);

  tag.SetTitle("Replaced");
  ASSERT_EQ(tag.WriteToFile(path), MP3ERR_None);
  EXPECT_EQ(ReadFile(path).size(), 1128);

  TID3v1Tag reread;
  ASSERT_EQ(reread.ReadFromFile(path), MP3ERR_None);
  EXPECT_EQ(reread.GetTitle(), "Replaced");
  EXPECT_EQ(reread.GetTrack(), "3");

  ASSERT_EQ(reread.RemoveFromFile(path), MP3ERR_None);
  EXPECT_EQ(ReadFile(path), Audio(1000));
}

TEST_F(ID3v1TagFile, FailedWriteLeavesTheFileAsItWasAndSaysWhy) {
  // Checked both with and without an existing tag: in each case the file must come back byte for
  // byte.
  for (const QByteArray& original : {Audio(1000), Audio(1000) + MakeTag({{3, "Old title"}})}) {
    const QString path = Song(original);
    TID3v1Tag tag;
    tag.SetTitle("New title");
    // Makes the staged write fail partway through; it is turned off again at the end of each
    // iteration.
    TStagedFile::FailWritesAfterForTesting(5);
    Mp3LastError().clear();
    EXPECT_NE(tag.WriteToFile(path), MP3ERR_None) << original.size();
    EXPECT_TRUE(Mp3LastError().contains(path)) << Mp3LastError().toStdString();
    EXPECT_EQ(ReadFile(path), original) << original.size();
    TStagedFile::FailWritesAfterForTesting(-1);
  }
}

TEST_F(ID3v1TagFile, RemovingAMissingTagLeavesTheFileAlone) {
  const QString path = Song(Audio(1000));
  Mp3LastError().clear();
  TID3v1Tag tag;
  // A missing tag gives ID3ERR_NoTag with no message, and the file stays untouched.
  EXPECT_EQ(tag.RemoveFromFile(path), ID3ERR_NoTag);
  EXPECT_EQ(Mp3LastError(), QString());
  EXPECT_EQ(ReadFile(path), Audio(1000));
}

}  // namespace
}  // namespace tagwright
