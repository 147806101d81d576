/*
 * Exercises TID3v2Tag's reading, writing, removing and editing of ID3v2 tags on tags assembled
 * byte by byte in memory. The helpers build frames and whole tags for major versions 2, 3 and 4,
 * with big-endian or synchsafe sizes, padding and an optional footer, and pass them through
 * QBuffer streams to ReadFromStream, WriteToStream and RemoveFromStream. Most writing cases read
 * the tag first, so the object knows the old tag's size and padding before it decides between
 * writing in place and rewriting the whole stream. Checks cover result codes, the message left in
 * Mp3LastError and the exact bytes written. The last cases repeat this against real files in a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/TestSupport.h"
#include "formats/ID3v2Tag.h"
#include "support/FileUtil.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

// ---- Tags built as bytes

QByteArray BigEndian(quint32 Value, int Bytes) {
  // Most significant byte first: for Bytes = 3 the shifts are 16, 8 and 0, so BigEndian(0x1234, 3)
  // gives 00 12 34. char() keeps only the low byte of each shift, so bits above 8 * Bytes are
  // dropped.
  QByteArray out;
  for (int shift = 8 * (Bytes - 1); shift >= 0; shift -= 8) out += char(Value >> shift);
  return out;
}

// Each value is cut to one byte, so only 0 to 255 come through unchanged.
QByteArray Bytes(std::initializer_list<int> Values) {
  QByteArray out;
  for (const int value : Values) out += char(value);
  return out;
}

// Seven bits per byte with the high bit always clear, 28 bits in all. For example, 139 (0x8B)
// becomes 00 00 01 0B. Bits above 0x0FFFFFFF are lost.
QByteArray Synchsafe(quint32 Value) {
  return Bytes({int(Value >> 21 & 0x7F), int(Value >> 14 & 0x7F), int(Value >> 7 & 0x7F), int(Value & 0x7F)});
}

// A frame as a tag of major version 2, 3 or 4 stores it, with no status flags set and the given
// format flags (none in 2.2).
QByteArray Frame(quint8 Major, const QByteArray& Id, const QByteArray& Content, quint8 Format = 0) {
  // The stored size counts only Content, never the frame header.
  const auto size = quint32(Content.size());
  // A 2.2 frame header is a three-letter identifier and a three-byte size, with no flag bytes.
  if (Major == 2) return Id + BigEndian(size, 3) + Content;
  // 2.3 stores the size as a plain 32-bit number and 2.4 stores it synchsafe. Both follow it with
  // a zero status byte and the format byte.
  return Id + (Major == 3 ? BigEndian(size, 4) : Synchsafe(size)) + '\0' + char(Format) + Content;
}

// A version 2.4 frame whose size is stored as a plain 32-bit number, as some writers do.
QByteArray PlainSizedFrame(const QByteArray& Id, const QByteArray& Content) {
  // For sizes of 128 or more this differs from a synchsafe size. A size of 139 is stored as 00 00
  // 00 8B, where a synchsafe writer would store 00 00 01 0B.
  return Id + BigEndian(quint32(Content.size()), 4) + QByteArray(2, '\0') + Content;
}

// Lower-case words of Size bytes: no frame identifier starts anywhere in them.
QByteArray Words(int Size) {
  // The phrase repeats until it reaches Size bytes, then left() trims it to exactly Size.
  QByteArray words;
  while (words.size() < Size) words += "ripped from the original vinyl ";
  return words.left(Size);
}

// A text frame of 8-bit text.
QByteArray Text(quint8 Major, const QByteArray& Id, const QByteArray& Value) {
  // The leading zero is the text-encoding byte for ISO-8859-1, so the content is one byte longer
  // than Value.
  return Frame(Major, Id, '\0' + Value);
}

// kCompressed and kExtended share the bit 0x40. Which one it means depends on the major version
// the tag is built with.
constexpr quint8 kUnsynch = 0x80;
constexpr quint8 kCompressed = 0x40;  // 2.2
constexpr quint8 kExtended = 0x40;    // 2.3, 2.4
constexpr quint8 kFooter = 0x10;      // 2.4

// A whole tag: header, Body (extended header and frames as stored), Padding zero bytes and, when
// Flags ask for one, the footer.
QByteArray Tag(quint8 Major, const QByteArray& Body, int Padding = 0, quint8 Flags = 0) {
  // The synchsafe size counts the body and the padding, but not the 10-byte header or the footer.
  const QByteArray size = Synchsafe(quint32(Body.size() + Padding));
  const QByteArray versionAndFlags = Bytes({Major, 0, Flags});
  QByteArray tag = "ID3" + versionAndFlags + size + Body + QByteArray(Padding, '\0');
  // The footer repeats the header's version, flags and size behind the identifier "3DI".
  if (Flags & kFooter) tag += "3DI" + versionAndFlags + size;
  return tag;
}

// Stand-in audio: no "ID3" at its start, no "TAG" 128 bytes before its end.
QByteArray Audio(int Size) {
  QByteArray audio(Size, '\0');
  // Even positions hold 0xFF and odd positions hold a byte from 0xF5 to 0xFB.
  for (int i = 0; i < Size; ++i) audio[i] = char(i % 2 == 0 ? 0xFF : 0xFB - i % 7);
  return audio;
}

// Bytes is taken by value, so the buffer reads a private copy and the caller's array never
// changes.
TMP3Error ReadTag(TID3v2Tag& Tag, QByteArray Bytes) {
  QBuffer stream(&Bytes);
  stream.open(QIODevice::ReadOnly);
  return Tag.ReadFromStream(stream);
}

// The buffer writes straight into the caller's array, so callers check Bytes afterwards. Passing
// ReadOnly as Mode makes any write fail.
TMP3Error WriteTag(TID3v2Tag& Tag, QByteArray& Bytes, QIODevice::OpenMode Mode = QIODevice::ReadWrite) {
  QBuffer stream(&Bytes);
  stream.open(Mode);
  return Tag.WriteToStream(stream);
}

// Like WriteTag, this works on the caller's array, which loses the tag's bytes when the removal
// succeeds.
TMP3Error RemoveTag(TID3v2Tag& Tag, QByteArray& Bytes) {
  QBuffer stream(&Bytes);
  stream.open(QIODevice::ReadWrite);
  return Tag.RemoveFromStream(stream);
}

// Reads the tag, lets Edit change it, writes it back; answers the written bytes.
template <class TEdit>
QByteArray Rewritten(QByteArray Bytes, TEdit&& Edit) {
  TID3v2Tag tag;
  // The read result is ignored: a missing or partly read tag still leaves the object ready to
  // write, and it records the old tag's size so the write replaces exactly that many bytes.
  ReadTag(tag, Bytes);
  Edit(tag);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. The last error message is printed when the write fails.
  EXPECT_EQ(WriteTag(tag, Bytes), MP3ERR_None) << Mp3LastError().toStdString();
  return Bytes;
}

// Frame identifiers in the order the tag holds its frames.
std::vector<QByteArray> Identifiers(const TID3v2Tag& Tag) {
  std::vector<QByteArray> ids;
  for (const TID3v2Frame* frame : Tag.GetAllFrames()) ids.push_back(frame->FrameIDString());
  return ids;
}

// ---- Reading

TEST(ID3v2Tag, StreamWithoutTag) {
  TID3v2Tag tag;
  // A stream without a tag leaves the settings of a new tag: padding on and version 2.3.
  EXPECT_EQ(ReadTag(tag, Audio(5000)), ID3ERR_NoTag);
  EXPECT_FALSE(tag.Exists());
  EXPECT_TRUE(tag.UsePadding());
  EXPECT_EQ(tag.Version().Major, 3);

  // "ID3" with a version this program does not know, and a stream too short for a header.
  EXPECT_EQ(ReadTag(tag, "ID3\x05" + Audio(100)), ID3ERR_Invalid_Header);
  EXPECT_FALSE(tag.Exists());
  // Four bytes are short of the 10-byte header, so the read itself fails rather than the header
  // check.
  EXPECT_EQ(ReadTag(tag, "ID3\x03"), MP3ERR_SRead);
  EXPECT_FALSE(tag.Exists());
}

TEST(ID3v2Tag, ReadsEachVersion) {
  for (const quint8 major : {2, 3, 4}) {
    SCOPED_TRACE(int(major));
    const bool v22 = major == 2;
    // 2.2 uses three-letter identifiers. 2.3 and 2.4 share the four-letter ones.
    const QByteArray body = Text(major, v22 ? "TT2" : "TIT2", "Title") + Text(major, v22 ? "TP1" : "TPE1", "Artist") +
                            Text(major, v22 ? "TAL" : "TALB", "Album");
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, Tag(major, body, 40) + Audio(300)), MP3ERR_None);
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Version().Major, major);
    // Size includes the 10-byte header; for 2.3 a 40-byte padding and a body of three frames add
    // up to 10 + body + 40.
    EXPECT_EQ(tag.Size(), quint32(10 + body.size() + 40));
    EXPECT_EQ(tag.PaddingSize(), 40u);
    EXPECT_TRUE(tag.UsePadding());
    EXPECT_EQ(tag.Title(), "Title");
    EXPECT_EQ(tag.Artist(), "Artist");
    EXPECT_EQ(tag.Album(), "Album");
  }
}

TEST(ID3v2Tag, HeaderFlags) {
  TID3v2Tag tag;
  // 0x20 is the experimental bit. 0x01 is no defined header flag, so it must show up as
  // FlgUnknown.
  ASSERT_EQ(ReadTag(tag, Tag(4, Text(4, "TIT2", "x"), 20, 0x20 | 0x01) + Audio(50)), MP3ERR_None);
  EXPECT_TRUE(tag.FlgExperimental());
  EXPECT_TRUE(tag.FlgUnknown());
  EXPECT_FALSE(tag.FlgExtended());
  EXPECT_FALSE(tag.FlgUnsynch());
}

TEST(ID3v2Tag, CompressedVersion22TagIsNotRead) {
  TID3v2Tag tag;
  // The header is taken, so Exists is true and the flag is visible, but no frame of a compressed
  // 2.2 tag is parsed.
  EXPECT_EQ(ReadTag(tag, Tag(2, Text(2, "TT2", "Title"), 20, kCompressed) + Audio(100)), ID3ERR_Compression);
  EXPECT_TRUE(tag.Exists());
  EXPECT_TRUE(tag.FlgCompression());
  EXPECT_TRUE(tag.GetAllFrames().empty());
}

TEST(ID3v2Tag, ExtendedHeaderIsSkipped) {
  struct Case {
    quint8 Major;
    QByteArray Extended;
  };
  const Case cases[] = {
      {3, BigEndian(6, 4) + QByteArray(2, '\0') + BigEndian(0, 4)},  // 2.3: size without itself
      {4, Synchsafe(6) + QByteArray("\x01\x00", 2)},                  // 2.4: size of the whole
      {4, Synchsafe(12) + QByteArray("\x01\x20", 2) + QByteArray(6, '\x55')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Major));
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, Tag(c.Major, c.Extended + Text(c.Major, "TIT2", "Title"), 40, kExtended)), MP3ERR_None);
    EXPECT_TRUE(tag.FlgExtended());
    EXPECT_EQ(tag.Title(), "Title");
    // Padding stays 40, so the extended header is stepped over and never counted as padding or
    // frames.
    EXPECT_EQ(tag.PaddingSize(), 40u);
  }
}

TEST(ID3v2Tag, ExtendedHeaderThatLies) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    TMP3Error Result;
  };
  const QByteArray frames = Text(3, "TIT2", "Title");
  // An extended header size of 0xFFFFFFF0 reaches far beyond any tag built here.
  const QByteArray huge = BigEndian(0xFFFFFFF0, 4) + QByteArray(2, '\0');
  const Case cases[] = {
      {"beyond the tag", Tag(3, huge + frames, 40, kExtended) + Audio(100), ID3ERR_Unclassified},
      {"beyond the stream", Tag(4, Synchsafe(5000) + QByteArray(2, '\0') + frames, 8000, kExtended).left(200),
       MP3ERR_SRead},
      {"cut short", Tag(3, BigEndian(6, 4) + QByteArray(6, '\0') + frames, 40, kExtended).left(12), MP3ERR_SRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TID3v2Tag tag;
    // Cleared first, so the message checked below must come from this read.
    Mp3LastError().clear();
    EXPECT_EQ(ReadTag(tag, c.Bytes), c.Result);
    EXPECT_TRUE(tag.Exists());
    EXPECT_TRUE(tag.GetAllFrames().empty());
    // After a failed extended header, UsePadding is off even though the tag holds padding.
    EXPECT_FALSE(tag.UsePadding());
    EXPECT_TRUE(Mp3LastError().contains("extended header")) << Mp3LastError().toStdString();
  }
}

TEST(ID3v2Tag, FramesRunToTheTagsEndWithoutPadding) {
  TID3v2Tag tag;
  // Without padding, the frames end exactly where the stated tag size ends.
  ASSERT_EQ(ReadTag(tag, Tag(3, Text(3, "TIT2", "Title")) + Audio(100)), MP3ERR_None);
  EXPECT_EQ(tag.Title(), "Title");
  // UsePadding follows the tag that was read: it had no padding, so a rewrite will add none.
  EXPECT_FALSE(tag.UsePadding());
  EXPECT_EQ(tag.PaddingSize(), 0u);
}

// A memory stream that remembers the largest read asked of it.
class TWatchedBuffer : public QBuffer {
public:
  using QBuffer::QBuffer;
  qint64 LargestRead = 0;

protected:
  // Called with the size of every request that reaches the buffer, so LargestRead is the largest
  // single read.
  qint64 readData(char* Data, qint64 MaxSize) override {
    LargestRead = std::max(LargestRead, MaxSize);
    return QBuffer::readData(Data, MaxSize);
  }
};

// A size that the stream cannot back is believed only as far as the stream reaches: nothing
// is asked for (or written) beyond it.
TEST(ID3v2Tag, StatedTagSizeBeyondTheStream) {
  // 0x0FFFFFFF is the largest synchsafe size, about 256 MB, while the stream holds only about 1000
  // bytes after the header.
  QByteArray bytes = "ID3\x03" + QByteArray(2, '\0') + Synchsafe(0x0FFFFFFF) + Text(3, "TIT2", "Title") +
                     QByteArray(1000, '\0');
  TID3v2Tag tag;
  {
    TWatchedBuffer stream(&bytes);
    // Unbuffered makes each read reach readData at the size the tag code asked for, instead of the
    // size of QIODevice's own read-ahead buffer.
    stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
    EXPECT_LE(stream.LargestRead, bytes.size());
  }
  // Size keeps the stated value plus the 10-byte header, not the length of the stream.
  EXPECT_EQ(tag.Size(), 0x0FFFFFFFu + 10);
  EXPECT_EQ(tag.Title(), "Title");
  // The zero bytes after the title count as padding, so UsePadding is on.
  EXPECT_TRUE(tag.UsePadding());

  // Writing over it or removing it would take the stated size at its word and cut away all that
  // follows: both are refused, the bytes untouched.
  const QByteArray before = bytes;
  tag.SetTitle("Other");
  Mp3LastError().clear();
  // Writing is refused before anything changes; the message names the cause.
  EXPECT_EQ(WriteTag(tag, bytes), ID3ERR_Unclassified);
  EXPECT_TRUE(Mp3LastError().contains("more than the file holds")) << Mp3LastError().toStdString();
  EXPECT_EQ(bytes, before);
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadWrite);
  EXPECT_EQ(tag.RemoveFromStream(stream), ID3ERR_Unclassified);
  EXPECT_EQ(bytes, before);
}

TEST(ID3v2Tag, FrameRunningPastTheTagLeavesTheFramesBeforeIt) {
  // The title frame states 100 bytes, but the tag ends after 6 of them.
  const QByteArray artist = Text(3, "TPE1", "Artist");
  // The frame header is 10 bytes, followed by 6 content bytes: the encoding byte and "Title".
  const QByteArray broken = "TIT2" + BigEndian(100, 4) + QByteArray(2, '\0') + QByteArray("\0Title", 6);
  QByteArray bytes = Tag(3, artist + broken) + Audio(400);
  // The audio starts right after the stated tag, so it begins inside what the broken frame claims
  // as its own.
  const QByteArray audio = bytes.mid(10 + artist.size() + broken.size());

  TID3v2Tag tag;
  Mp3LastError().clear();
  // A frame that runs out of bytes makes the read report MP3ERR_SRead, and the message names that
  // frame.
  EXPECT_EQ(ReadTag(tag, bytes), MP3ERR_SRead);
  EXPECT_TRUE(Mp3LastError().contains("TIT2"));
  EXPECT_TRUE(tag.Exists());
  EXPECT_EQ(Identifiers(tag), std::vector<QByteArray>{"TPE1"});
  EXPECT_EQ(tag.Artist(), "Artist");
  EXPECT_FALSE(tag.UsePadding());

  // Written back, the tag holds what could be read, without padding, and the audio stays.
  ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);
  // The broken frame is dropped; only the artist frame is written, and the audio is not shifted.
  EXPECT_EQ(bytes, Tag(3, artist) + audio);
}

TEST(ID3v2Tag, UnsynchronisedVersion23TagIsReadAndWrittenBack) {
  // Sets the code page to 1252 for this scope, so the bytes FF and E0 map to the Latin-1
  // characters compared below.
  ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  // The title's bytes 00 41 FF E0 are stored as 00 41 FF 00 E0; the frame header counts 4 bytes.
  const QByteArray title = "TIT2" + BigEndian(4, 4) + QByteArray(2, '\0') + QByteArray("\0A\xFF\x00\xE0", 5);
  const QByteArray original = Tag(3, title + Text(3, "TPE1", "Artist"), 64, kUnsynch) + Audio(300);

  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, original), MP3ERR_None);
  EXPECT_TRUE(tag.FlgUnsynch());
  EXPECT_EQ(tag.Title(), QString::fromLatin1("A\xFF\xE0"));
  EXPECT_EQ(tag.Artist(), "Artist");
  EXPECT_EQ(tag.PaddingSize(), 64u);

  QByteArray bytes = original;
  ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);
  // An unchanged tag fits its old padding and is written in place, byte for byte, with the
  // unsynchronisation and the 64 bytes of padding kept.
  EXPECT_EQ(bytes, original);
}

// Texts a reader must find: those of version 2.4 tags whose frame sizes are stored as plain
// numbers, and those of compressed frames. A frame that cannot be read stays in the tag, and the
// frames after it are read; written back, the tag reads the same.
TEST(ID3v2Tag, PlainSizedAndCompressedFramesAreRead) {
  // 17 bytes: the encoding byte and the 16 characters of the title.
  const QByteArray titleContent("\0Compressed title", 17);
  // qCompress puts a four-byte big-endian length in front of the zlib data, and mid(4) strips it.
  // Kept whole, as in the 2.3 cases below, that prefix serves as the frame's inflated size.
  const QByteArray zlib = qCompress(titleContent).mid(4);
  const QByteArray artist = Text(3, "TPE1", "The Artist");
  // 2.4: Song, a comment whose frame size is Size, The Artist, The Album, all sizes plain.
  const auto plainSized = [](int Size, int Padding) {
    return Tag(4,
               PlainSizedFrame("TIT2", QByteArray("\0Song", 5)) +
                   PlainSizedFrame("COMM", QByteArray("\0eng\0", 5) + Words(Size - 5)) +
                   PlainSizedFrame("TPE1", QByteArray("\0The Artist", 11)) +
                   PlainSizedFrame("TALB", QByteArray("\0The Album", 10)),
               Padding);
  };
  const struct {
    const char* Name;
    QByteArray Bytes;
    QString Title, Artist, Album, Comment;
  } cases[] = {
      {"2.4, plain size 139 (00 00 00 8B)", plainSized(139, 50), "Song", "The Artist", "The Album", Words(134)},
      {"2.4, plain size 416 (00 00 01 A0), no padding", plainSized(416, 0), "Song", "The Artist", "The Album",
       Words(411)},
      {"2.4, plain size 512 (00 00 02 00), no byte above 7F", plainSized(512, 30), "Song", "The Artist",
       "The Album", Words(507)},
      // The title's synchsafe 128 read as plain (256) would step over the artist to the padding.
      {"2.4, synchsafe sizes that a plain reading also lines up",
       Tag(4, Text(4, "TIT2", Words(127)) + Text(4, "TPE1", Words(117)), 40), Words(127), Words(117), "", ""},
      {"2.4, synchsafe sizes and junk after the frames", Tag(4, Text(4, "TIT2", Words(199)) + "junk after it"),
       Words(199), "", "", ""},
      {"2.3, compressed title", Tag(3, Frame(3, "TIT2", qCompress(titleContent), 0x80) + artist, 20),
       "Compressed title", "The Artist", "", ""},
      {"2.4, compressed comment",
       Tag(4, Frame(4, "COMM", Synchsafe(16) + qCompress(QByteArray("\0eng\0Packed text", 16)).mid(4), 0x09), 20),
       "", "", "", "Packed text"},
      {"2.3, compressed title stating 4 GB inflated",
       Tag(3, Frame(3, "TIT2", BigEndian(0xFFFFFFFF, 4) + zlib, 0x80) + artist), "Compressed title", "The Artist",
       "", ""},
      {"2.3, compressed and encrypted title",
       Tag(3, Frame(3, "TIT2", BigEndian(17, 4) + '\1' + zlib, 0xC0) + artist, 20), "", "The Artist", "", ""},
      {"2.3, compressed title inflating to more than it states",
       Tag(3, Frame(3, "TIT2", BigEndian(16, 4) + zlib, 0x80) + artist, 20), "", "The Artist", "", ""},
      {"2.3, compressed title with a damaged checksum",
       Tag(3, Frame(3, "TIT2", BigEndian(17, 4) + zlib.chopped(1) + char(~zlib.back()), 0x80) + artist, 20), "",
       "The Artist", "", ""},
      {"2.4, compressed title without its data length indicator",
       Tag(4, Frame(4, "TIT2", zlib, 0x08) + Text(4, "TPE1", "The Artist"), 20), "", "The Artist", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TID3v2Tag tag;
    // Padding and audio are appended to each case so that a rewrite has something to preserve.
    ASSERT_EQ(ReadTag(tag, c.Bytes + Audio(200)), MP3ERR_None) << Mp3LastError().toStdString();
    const auto expectTexts = [&c](const TID3v2Tag& Read) {
      EXPECT_EQ(Read.Title(), c.Title);
      EXPECT_EQ(Read.Artist(), c.Artist);
      EXPECT_EQ(Read.Album(), c.Album);
      EXPECT_EQ(Read.Comment(), c.Comment);
    };
    expectTexts(tag);
    TID3v2Tag again;
    // Writing the unchanged tag back and reading it again must give the same texts, so frames that
    // could not be decoded survive the rewrite.
    ASSERT_EQ(ReadTag(again, Rewritten(c.Bytes + Audio(200), [](TID3v2Tag&) {})), MP3ERR_None);
    expectTexts(again);
  }
  // The frames are written with synchsafe sizes.
  const QByteArray written = Rewritten(plainSized(139, 50) + Audio(200), [](TID3v2Tag&) {});
  // 139 is written synchsafe as 00 00 01 0B, followed by the two zero flag bytes.
  EXPECT_TRUE(written.contains("COMM" + Synchsafe(139) + QByteArray(2, '\0')));
}

// ---- Writing

TEST(ID3v2Tag, FirstTagIsPaddedToWholeClusters) {
  const QByteArray audio = Audio(5000);
  QByteArray bytes = audio;
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, bytes), ID3ERR_NoTag);
  tag.SetTitle("Title");
  ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);

  // A new tag is written as version 2.3 with no flags.
  EXPECT_TRUE(bytes.startsWith(QByteArray("ID3\x03\x00\x00", 6)));
  // 128 bytes are reserved for an ID3v1 tag. With 5000 bytes of audio, 5000 + 128 = 5128, the next
  // multiple of 2048 is 6144, so the tag takes 1016 bytes.
  EXPECT_EQ((tag.Size() + audio.size() + 128) % 2048, 0u);  // room kept for an ID3v1 tag
  EXPECT_EQ(bytes.mid(tag.Size()), audio);
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  EXPECT_EQ(tag.Title(), "Title");
}

TEST(ID3v2Tag, ExistingID3v1TagNeedsNoReserve) {
  // "TAG" exactly 128 bytes before the end marks an ID3v1 tag already there.
  const QByteArray audio = Audio(3000) + "TAG" + QByteArray(125, ' ');
  QByteArray bytes = Tag(3, Text(3, "TIT2", "Title")) + audio;
  // The old tag had no padding, which would otherwise turn padding off for the rewrite.
  bytes = Rewritten(bytes, [](TID3v2Tag& Tag) { Tag.SetUsePadding(true); });
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  // With 3128 bytes after the tag, the tag grows to 968 bytes so the file ends at 4096, and no
  // extra 128 are reserved.
  EXPECT_EQ((tag.Size() + audio.size()) % 2048, 0u);
  EXPECT_EQ(bytes.mid(tag.Size()), audio);
}

TEST(ID3v2Tag, GrowingFramesUseThePadding) {
  const QByteArray audio = Audio(2000);
  QByteArray bytes = Tag(3, Text(3, "TIT2", "Old"), 1000) + audio;
  const qsizetype length = bytes.size();
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  ASSERT_EQ(tag.PaddingSize(), 1000u);
  const quint32 size = tag.Size();

  // The 100 extra characters add 100 bytes to the 8-bit title, taken from the 1000 bytes of
  // padding.
  tag.SetTitle("Old" + QString(100, u'x'));
  ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);
  EXPECT_EQ(bytes.size(), length);
  // The tag keeps its size and the audio does not move: this is an in-place write.
  EXPECT_EQ(tag.Size(), size);
  EXPECT_EQ(tag.PaddingSize(), 900u);
  EXPECT_EQ(bytes.mid(size), audio);
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  EXPECT_EQ(tag.Title(), "Old" + QString(100, u'x'));
  EXPECT_EQ(tag.PaddingSize(), 900u);
}

TEST(ID3v2Tag, InPlaceOnlyWithMoreThan30BytesLeft) {
  struct Case {
    // Padding and InPlace: the tag is rewritten in place only if more than 30 bytes of padding
    // would remain.
    int Padding;  // of the old tag; the frames are written back unchanged
    bool InPlace;
  };
  for (const Case c : {Case{30, false}, Case{31, true}, Case{200, true}}) {
    SCOPED_TRACE(c.Padding);
    const QByteArray frames = Text(3, "TIT2", "Title") + Text(3, "TPE1", "Artist");
    const QByteArray audio = Audio(1500);
    QByteArray bytes = Tag(3, frames, c.Padding) + audio;
    const QByteArray before = bytes;
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
    ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);
    // DataSize is the header plus the frames, without padding.
    EXPECT_EQ(tag.DataSize(), quint32(10 + frames.size()));
    EXPECT_EQ(bytes.mid(tag.Size()), audio);
    if (c.InPlace) {
      EXPECT_EQ(bytes, before);
      EXPECT_EQ(tag.PaddingSize(), quint32(c.Padding));
    } else {
      // A rewrite pads the tag to whole 2048-byte clusters, keeping room for an ID3v1 tag.
      EXPECT_EQ((tag.Size() + audio.size() + 128) % 2048, 0u);
      EXPECT_EQ(tag.Size(), tag.DataSize() + tag.PaddingSize());
    }
  }
}

TEST(ID3v2Tag, TagWithoutPaddingIsWrittenWithout) {
  const QByteArray audio = Audio(700);
  QByteArray bytes = Tag(3, Text(3, "TIT2", "Title")) + audio;
  bytes = Rewritten(bytes, [](TID3v2Tag& Tag) { Tag.SetArtist("Artist"); });
  // No padding is added, and the audio moves to make room for the artist frame.
  EXPECT_EQ(bytes, Tag(3, Text(3, "TIT2", "Title") + Text(3, "TPE1", "Artist")) + audio);
}

TEST(ID3v2Tag, FooterCountsToTheOldTag) {
  const QByteArray frames = Text(4, "TIT2", "Title");
  const QByteArray audio = Audio(600);
  QByteArray bytes = Tag(4, frames, 100, kFooter) + audio;
  const qsizetype length = bytes.size();
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  EXPECT_TRUE(tag.FlgFooterPresent());
  // Size counts the 10-byte footer as part of the old tag, and so does PaddingSize: 100 + 10.
  EXPECT_EQ(tag.Size(), quint32(10 + frames.size() + 100 + 10));
  EXPECT_EQ(tag.PaddingSize(), 110u);

  ASSERT_EQ(WriteTag(tag, bytes), MP3ERR_None);
  EXPECT_EQ(bytes.size(), length);
  // The written tag has no footer, and its padding absorbs the footer's 10 bytes, so the stream
  // keeps its length.
  EXPECT_EQ(bytes, Tag(4, frames, 110) + audio);  // the footer became padding
}

TEST(ID3v2Tag, EmptiedTagKeepsOneTitleOfOneSpace) {
  const QByteArray body = Text(3, "TIT2", "T") + Text(3, "TPE1", "A") + Text(3, "TALB", "B") +
                          Text(3, "TCON", "(17)") + Text(3, "TRCK", "3") + Text(3, "TYER", "2001") +
                          Text(3, "TCOM", "C") + Text(3, "TENC", "E") + Text(3, "TLAN", "eng") +
                          Text(3, "TCOP", "P") + Frame(3, "COMM", QByteArray("\0eng\0Note", 9)) +
                          Frame(3, "WXXX", QByteArray("\0\0http://x", 10));
  QByteArray bytes = Tag(3, body, 50) + Audio(100);
  bytes = Rewritten(bytes, [](TID3v2Tag& Tag) {
    // An empty value passed to each setter deletes the frame it manages, and together they empty
    // the tag.
    for (auto set : {&TID3v2Tag::SetTitle, &TID3v2Tag::SetArtist, &TID3v2Tag::SetAlbum, &TID3v2Tag::SetGenre,
                     &TID3v2Tag::SetTrack, &TID3v2Tag::SetYear, &TID3v2Tag::SetComposer, &TID3v2Tag::SetEncoder,
                     &TID3v2Tag::SetLanguage, &TID3v2Tag::SetCopyright, &TID3v2Tag::SetComment, &TID3v2Tag::SetLink})
      (Tag.*set)(QString());
    EXPECT_TRUE(Tag.GetAllFrames().empty());
  });
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
  ASSERT_EQ(Identifiers(tag), std::vector<QByteArray>{"TIT2"});
  // A tag with no frames is written with one title frame whose text is a single space.
  EXPECT_EQ(tag.GetAllFrames().front()->DataSize(), 2);  // encoding byte and one space
  EXPECT_TRUE(bytes.contains(Text(3, "TIT2", " ")));
}

// A version 2.2 or 2.3 year frame holds a year and nothing else: a date or a span of years keeps
// the year it names. A version 2.4 recording time may be a whole date and time.
TEST(ID3v2Tag, YearIsValidatedOnWrite) {
  struct Case {
    const char* Value;
    // Stored23 and Stored24: what Year() reads back after writing Value to a 2.3 or a 2.4 tag.
    const char* Stored23;  // empty: the year frame is deleted
    const char* Stored24;
  };
  const Case cases[] = {
      {"0", "", ""},
      {"abc", "", ""},
      {"10000", "", ""},
      {"", "", ""},
      {"-5", "", ""},
      {"+5", "", ""},
      {"999", "0999", "0999"},
      {" 2001 ", "2001", "2001"},
      {"7", "0007", "0007"},
      {"02001", "02001", "02001"},
      {"2001-05", "2001", "2001-05"},
      {"2001-05-06", "2001", "2001-05-06"},
      {"2001-05-06T12:30", "2001", "2001-05-06T12:30"},
      {"2001-05-06T12:30:59", "2001", "2001-05-06T12:30:59"},
      {"1999-2000", "1999", "1999"},
      {"2001-5-6", "2001", "2001"},
      {"06.05.2001", "2001", "2001"},
      {"0000-05-06", "", ""},
      {"12345-01", "", ""},
  };
  for (const Case& c : cases) {
    for (const quint8 major : {3, 4}) {
      SCOPED_TRACE(std::string(c.Value) + " in 2." + std::to_string(major));
      const char* stored = major == 3 ? c.Stored23 : c.Stored24;
      const QByteArray id = major == 3 ? "TYER" : "TDRC";
      // The old tag holds year 1999 and a title. A deleted year leaves only the title.
      QByteArray bytes = Tag(major, Text(major, id, "1999") + Text(major, "TIT2", "T"), 50);
      bytes = Rewritten(bytes, [&](TID3v2Tag& Tag) { Tag.SetYear(c.Value); });
      TID3v2Tag tag;
      ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
      EXPECT_EQ(tag.Year(), stored);
      const std::vector<QByteArray> kept{id, "TIT2"}, deleted{"TIT2"};
      EXPECT_EQ(Identifiers(tag), *stored ? kept : deleted);
    }
  }
}

TEST(ID3v2Tag, VersionAndUnsynchronisationAreKept) {
  ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  for (const quint8 major : {2, 3, 4}) {
    SCOPED_TRACE(int(major));
    QByteArray bytes = Tag(major, Text(major, major == 2 ? "TT2" : "TIT2", "T"), 40, kUnsynch) + Audio(200);
    // Byte 4 of the header is the minor version. The write must keep it.
    bytes[4] = 7;  // minor version
    // FF E0 FF forces unsynchronisation: FF followed by E0 gets a 00 inserted.
    bytes = Rewritten(bytes, [](TID3v2Tag& Tag) { Tag.SetArtist(QString::fromLatin1("\xFF\xE0\xFF")); });
    EXPECT_EQ(bytes.mid(3, 3), Bytes({major, 7, kUnsynch}));
    // The tag bytes, cut off where the audio begins, must contain no FF E0 pair.
    EXPECT_FALSE(bytes.left(bytes.indexOf(Audio(200))).contains("\xFF\xE0"));
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
    EXPECT_EQ(tag.Artist(), QString::fromLatin1("\xFF\xE0\xFF"));
  }
}

TEST(ID3v2Tag, FailedWritesSayWhy) {
  // In place: the one write call fails; a rewrite: the stream cannot be spliced.
  for (const int padding : {0, 100}) {
    SCOPED_TRACE(padding);
    QByteArray bytes = Tag(3, Text(3, "TIT2", "T"), padding) + Audio(100);
    const QByteArray before = bytes;
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, bytes), MP3ERR_None);
    // With padding, the unchanged tag fits and is written in place by one write call. Without
    // padding, the whole stream must be rewritten.
    tag.SetUsePadding(padding > 0);
    Mp3LastError().clear();
    // A read-only buffer makes the in-place write fail with MP3ERR_SWrite, and the rewrite fail
    // with ID3ERR_Cache.
    EXPECT_EQ(WriteTag(tag, bytes, QIODevice::ReadOnly), padding > 0 ? MP3ERR_SWrite : ID3ERR_Cache);
    EXPECT_TRUE(Mp3LastError().contains("ID3v2 tag of the stream in memory")) << Mp3LastError().toStdString();
    EXPECT_EQ(bytes, before);
  }
}

// ---- Removing

TEST(ID3v2Tag, RemovalCutsExactlyTheTag) {
  const QByteArray audio = Audio(900);
  // Three shapes of tag: a padded 2.3 tag, a 2.4 tag whose footer must also go, and a compressed
  // 2.2 tag whose frames are never parsed.
  for (const QByteArray& old : {Tag(3, Text(3, "TIT2", "T"), 300), Tag(4, Text(4, "TIT2", "T"), 0, kFooter),
                                Tag(2, Text(2, "TT2", "T"), 10, kCompressed)}) {
    QByteArray bytes = old + audio;
    TID3v2Tag tag;
    ASSERT_EQ(RemoveTag(tag, bytes), MP3ERR_None);
    EXPECT_EQ(bytes, audio);
  }
  QByteArray bytes = audio;
  TID3v2Tag tag;
  // Without a tag, nothing is removed and the bytes stay as they were.
  EXPECT_EQ(RemoveTag(tag, bytes), ID3ERR_NoTag);
  EXPECT_EQ(bytes, audio);
}

// ---- Content

TEST(ID3v2Tag, GenreReferences) {
  struct Case {
    const char* Stored;
    const char* Read;
  };
  const Case reading[] = {{"(17)", "Rock"},
                          {"(17)Rock", "Rock"},
                          {"Rock", "Rock"},
                          {"(0)", "Blues"},
                          {"(273)", "Rock"},
                          {"(131)", "Indie"},
                          {"(192)", "(192)"},
                          {"(abc)Pop", "(abc)Pop"},
                          {"Trance)(", "Trance)("},
                          // Only a reference at the start names a genre of the list.
                          {"Soundtrack (2)", "Soundtrack (2)"},
                          {"Best of (17)Rock", "Best of (17)Rock"},
                          {"", ""}};
  for (const Case& c : reading) {
    SCOPED_TRACE(c.Stored);
    TID3v2Tag tag;
    ASSERT_EQ(ReadTag(tag, Tag(3, Text(3, "TCON", c.Stored), 10)), MP3ERR_None);
    EXPECT_EQ(tag.Genre(), c.Read);
  }
  // A known genre name, matched in any letter case, is stored with its number in front. Other text
  // is stored as given.
  const Case writing[] = {{"Rock", "(17)Rock"},
                          {"rOCK", "(17)rOCK"},
                          {"Heavy Metal", "(137)Heavy Metal"},
                          {"Space Funk", "Space Funk"},
                          {"Soundtrack (2)", "Soundtrack (2)"}};
  for (const Case& c : writing) {
    SCOPED_TRACE(c.Stored);
    TID3v2Tag tag;
    tag.SetGenre(c.Stored);
    EXPECT_EQ(tag.GetText(IDv2_GENRE), c.Read);
  }
}

TEST(ID3v2Tag, TextAndUrlFramesByKind) {
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, Tag(2, Text(2, "TT2", "First") + Text(2, "TT2", "Second"), 10)), MP3ERR_None);
  // Of two title frames, Title reads the first, and SetTitle changes that same frame.
  EXPECT_EQ(tag.Title(), "First");
  tag.SetTitle("New");
  EXPECT_EQ(tag.GetText(IDv2_TITEL), "New");
  EXPECT_EQ(tag.GetAllTextFrames().size(), 2u);

  // Kinds the version lacks, or that are no text (URL) frames, are left alone.
  tag.SetText(IDv2_FILEOWNER, "Owner");
  tag.SetText(IDv2_PICTURE, "x");
  tag.SetURL(IDv2_RADIOSTATIONURL, "http://radio");
  EXPECT_EQ(tag.GetAllFrames().size(), 2u);

  tag.SetURL(IDv2_ARTISTURL, "http://artist");
  EXPECT_EQ(tag.GetURL(IDv2_ARTISTURL), "http://artist");
  // WAR is the 2.2 identifier for the artist's URL.
  EXPECT_EQ(Identifiers(tag).back(), "WAR");
  EXPECT_EQ(tag.GetAllURLFrames().size(), 1u);
  // An empty URL deletes its frame.
  tag.SetURL(IDv2_ARTISTURL, "");
  EXPECT_TRUE(tag.GetAllURLFrames().empty());
}

TEST(ID3v2Tag, CommentsAndLyricsByLanguageAndDescription) {
  const QByteArray body = Frame(3, "COMM", QByteArray("\0deuAbout\0Other", 15)) +
                          Frame(3, "COMM", QByteArray("\0deu\0Hallo", 10)) +
                          Frame(3, "USLT", QByteArray("\0fraRefrain\0La la", 17));
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, Tag(3, body, 10)), MP3ERR_None);
  // Comment() takes the frame with an empty description; "Other" sits in an earlier frame with the
  // description "About".
  EXPECT_EQ(tag.Comment(), "Hallo");  // the first with an empty description, any language
  EXPECT_EQ(tag.GetExtendedComment("*", "*"), "Other");
  // An empty language matches any language.
  EXPECT_EQ(tag.GetExtendedComment("", "About"), "Other");
  EXPECT_EQ(tag.GetExtendedComment("eng", "About"), "");
  EXPECT_EQ(tag.GetLyrics("fra", "Refrain"), "La la");
  EXPECT_EQ(tag.Lyrics(), "");
  // A new frame is valid only if no frame with the same language and description exists.
  EXPECT_FALSE(tag.ValidNewCommentFrame("deu", "About"));
  EXPECT_TRUE(tag.ValidNewCommentFrame("eng", "About"));
  EXPECT_FALSE(tag.ValidNewLyricFrame("*", "*"));

  // Comment keeps its frame and language "*" writes "eng".
  tag.SetComment("Neu");
  ASSERT_EQ(tag.GetAllCommentFrames().size(), 2u);
  QByteArray language;
  QString description;
  // The frame with an empty description is the second one, and it now carries the language "eng".
  EXPECT_EQ(tag.GetAllCommentFrames()[1]->GetCommentsLyrics(language, description), "Neu");
  EXPECT_EQ(language, "eng");
  // "*" finds any description and keeps the one found.
  tag.SetExtendedComment("deu", "*", "Changed");
  EXPECT_EQ(tag.GetAllCommentFrames()[0]->GetCommentsLyrics(language, description), "Changed");
  EXPECT_EQ(description, "About");
  // A language of another length searches and stores "eng"; the lyrics are found by their key.
  tag.SetLyrics("e", "Verse", "Text");
  EXPECT_EQ(tag.GetLyrics("eng", "Verse"), "Text");
  // Empty text deletes the matching lyrics frame.
  tag.SetLyrics("fra", "Refrain", "");
  EXPECT_EQ(tag.GetAllLyricFrames().size(), 1u);
  // With both keys "*", the first comment frame, the one described "About", is deleted, which
  // leaves "Neu".
  tag.SetExtendedComment("*", "*", "");
  EXPECT_EQ(tag.GetExtendedComment("*", "*"), "Neu");
}

TEST(ID3v2Tag, UserDefinedUrlsAndLink) {
  ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  TID3v2Tag tag;
  tag.SetUserDefinedURL("Shop", "http://shop");
  // Link is the user-defined URL frame with an empty description.
  tag.SetLink(QString::fromLatin1("http://caf\xE9"));
  EXPECT_EQ(tag.GetUserDefinedURL(""), "http://caf\xE9");
  EXPECT_EQ(tag.Link(), QString::fromLatin1("http://caf\xE9"));
  EXPECT_EQ(tag.GetUserDefinedURL("Shop"), "http://shop");
  EXPECT_EQ(tag.GetUserDefinedURL("*"), "");  // no wildcard for these
  EXPECT_FALSE(tag.ValidNewUserDefUrlFrame("Shop"));
  // "*" is taken as a literal description, which no frame has.
  EXPECT_TRUE(tag.ValidNewUserDefUrlFrame("*"));
  // Only the link frame is deleted. The frame described "Shop" stays.
  tag.SetLink("");
  EXPECT_EQ(tag.GetAllUserDefinedURLFrames().size(), 1u);
}

TEST(ID3v2Tag, PictureByDescription) {
  QByteArray png = "\x89PNG picture";
  QBuffer picture(&png);
  picture.open(QIODevice::ReadOnly);
  TID3v2Tag tag;
  // The picture type is 3, and the picture's bytes are read from the stream.
  tag.SetPicture("image/png", 3, "Cover", &picture);
  ASSERT_EQ(tag.GetAllPictureFrames().size(), 1u);
  EXPECT_FALSE(tag.ValidNewPictureFrame("Cover"));
  EXPECT_TRUE(tag.ValidNewPictureFrame("Back"));

  QByteArray out;
  QBuffer outStream(&out);
  outStream.open(QIODevice::WriteOnly);
  // The picture's bytes are written to the stream, and its MIME type is returned. An unknown
  // description returns an empty string.
  EXPECT_EQ(tag.GetPicture(outStream, "Cover"), "image/png");
  EXPECT_EQ(out, png);
  EXPECT_EQ(tag.GetPicture(outStream, "Back"), "");

  // "*" and an empty stream keep the frame's MIME type, description and bytes.
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  // "*" for the MIME type and the description, with an empty stream, changes only the picture
  // type, here to 4.
  tag.SetPicture("*", 4, "*", &empty);
  QByteArray mime;
  quint8 type = 0;
  QString description;
  QByteArray kept;
  QBuffer keptStream(&kept);
  keptStream.open(QIODevice::WriteOnly);
  ASSERT_TRUE(tag.GetAllPictureFrames()[0]->GetPicture(mime, type, description, keptStream));
  EXPECT_EQ(mime, "image/png");
  EXPECT_EQ(type, 4);
  EXPECT_EQ(description, "Cover");
  EXPECT_EQ(kept, png);

  tag.SetPicture("*", 0, "Back", &empty);  // nothing to create from
  EXPECT_EQ(tag.GetAllPictureFrames().size(), 1u);
  // This replaces the first picture's bytes, and the next call, with no stream at all, deletes the
  // frame described "Cover".
  tag.SetPicture("*", 0, "*", &picture);
  tag.SetPicture("*", 0, "Cover", nullptr);
  EXPECT_TRUE(tag.GetAllPictureFrames().empty());
}

TEST(ID3v2Tag, RatingAndPlayCounter) {
  TID3v2Tag tag;
  tag.SetRating(200);
  // A rating set without an owner is stored under the tag's default owner name.
  EXPECT_EQ(tag.GetRating("Tagwright"), 200);  // the owner of a popularimeter made for anyone
  tag.SetPlayCounter(7);
  EXPECT_EQ(tag.Rating(), 200);
  EXPECT_EQ(tag.PlayCounter(), 7u);
  tag.SetRating("me@example.org", 10);
  // An owner given by name gets a popularimeter of its own.
  EXPECT_EQ(tag.GetAllPopularimeterFrames().size(), 2u);
  EXPECT_EQ(tag.GetRating("me@example.org"), 10);
  EXPECT_FALSE(tag.ValidNewPopularimeterFrame("me@example.org"));
  EXPECT_TRUE(tag.ValidNewPopularimeterFrame("you@example.org"));

  tag.SetPersonalPlayCounter("you@example.org", 3);
  // A personal play counter makes a third popularimeter, with rating 0.
  EXPECT_EQ(tag.GetRating("you@example.org"), 0);
  // A count of 0 deletes the first popularimeter, which leaves 3 - 1 = 2 frames. Rating() then
  // reads the 10 of the next one.
  tag.SetPlayCounter(0);  // deletes the first popularimeter
  EXPECT_EQ(tag.Rating(), 10);
  EXPECT_EQ(tag.GetAllPopularimeterFrames().size(), 2u);
}

TEST(ID3v2Tag, AllowedFramesFollowTheVersion) {
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, Tag(2, Text(2, "TT2", "T") + Frame(2, "WAF", "http://x"), 10)), MP3ERR_None);
  const auto text = tag.GetAllowedTextFrames();
  // Kinds the tag already holds, such as the title here, are not offered again.
  EXPECT_EQ(std::count(text.begin(), text.end(), IDv2_TITEL), 0);
  EXPECT_EQ(std::count(text.begin(), text.end(), IDv2_ARTIST), 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), IDv2_FILEOWNER), 0);  // not in version 2.2
  const auto urls = tag.GetAllowedURLFrames();
  // The WAF frame already present is missing from this list, just like the title from the text
  // kinds.
  EXPECT_EQ(urls, (std::vector<TFrameIDs>{IDv2_ARTISTURL, IDv2_AUDIOSOURCEURL, IDv2_COMMERCIALURL, IDv2_COPYRIGHTURL,
                                          IDv2_PUBLISHERSURL}));

  TID3v2Tag v24;
  ASSERT_EQ(ReadTag(v24, Tag(4, Text(4, "TIT2", "T"), 10)), MP3ERR_None);
  const auto text24 = v24.GetAllowedTextFrames();
  // The title is the only frame, so the count is the span of text kinds from the artist up to the
  // set subtitle.
  EXPECT_EQ(text24.size(), std::size_t(IDv2_SETSUBTITLE - IDv2_ARTIST));  // all but the title
}

TEST(ID3v2Tag, FramesCarryTheTagsSettings) {
  TID3v2Tag tag;
  ASSERT_EQ(ReadTag(tag, Tag(3, Text(3, "TIT2", "T") + Text(3, "TPE1", "A"), 10)), MP3ERR_None);
  const TCodePage cyrillic{"Cyrillic", 1251, 3};
  // The code page and auto-correction are passed on to the frames already in the tag.
  tag.SetCharCode(cyrillic);
  tag.SetAutoCorrectCodepage(true);
  tag.SetAlwaysWriteUnicode(true);
  TID3v2Frame* added = tag.AddFrame(IDv2_ALBUM);
  EXPECT_EQ(added->FrameIDString(), "TALB");
  for (const TID3v2Frame* frame : tag.GetAllFrames()) {
    EXPECT_EQ(frame->CharCode().CodePage, 1251u);
    EXPECT_TRUE(frame->AutoCorrectCodepage());
    // AlwaysWriteUnicode reaches only frames added after it was set.
    EXPECT_EQ(frame->AlwaysWriteUnicode(), frame == added);  // only frames made after it was set
  }
  tag.DeleteFrame(added);
  EXPECT_EQ(Identifiers(tag), (std::vector<QByteArray>{"TIT2", "TPE1"}));
  // A kind that the tag's version lacks is still added, with the identifier "XXXX".
  EXPECT_EQ(tag.AddFrame(IDv2_ENCODINGTIME)->FrameIDString(), "XXXX");  // no such frame in 2.3
}

TEST(ID3v2Tag, ClearKeepsTheSettings) {
  TID3v2Tag tag;
  // A new object has padding off until a read or Clear turns it on.
  EXPECT_FALSE(tag.UsePadding());
  EXPECT_TRUE(tag.UseClusteredPadding());
  // Flag 0x80 marks the 2.4 tag as unsynchronised.
  ASSERT_EQ(ReadTag(tag, Tag(4, Text(4, "TIT2", "T"), 0, 0x80)), MP3ERR_None);
  tag.SetAutoCorrectCodepage(true);
  tag.SetUseClusteredPadding(false);
  // Clear drops the frames, the version and the flags, and brings clustered padding back to its
  // default, while auto-correction stays set.
  tag.Clear();
  EXPECT_EQ(tag.Version().Major, 3);
  EXPECT_FALSE(tag.FlgUnsynch());
  EXPECT_TRUE(tag.UsePadding());
  EXPECT_TRUE(tag.UseClusteredPadding());
  EXPECT_TRUE(tag.AutoCorrectCodepage());
  EXPECT_TRUE(tag.GetAllFrames().empty());
  EXPECT_EQ(tag.Size(), 0u);
}

// ---- Files

TEST(ID3v2Tag, FileOperations) {
  QTemporaryDir folder;
  const QByteArray audio = Audio(10000);
  const QString path = WriteFile(folder.path(), "song.mp3", audio);

  TID3v2Tag tag;
  EXPECT_EQ(tag.ReadFromFile(path), ID3ERR_NoTag);
  tag.SetTitle("Title");
  ASSERT_EQ(tag.WriteToFile(path), MP3ERR_None) << Mp3LastError().toStdString();
  // For files, the padding follows the file system's cluster size instead of 2048.
  EXPECT_EQ((tag.Size() + audio.size() + 128) % quint32(TFileUtil::ClusterSize(path)), 0u);
  EXPECT_EQ(ReadFile(path).mid(tag.Size()), audio);

  TID3v2Tag reread;
  ASSERT_EQ(reread.ReadFromFile(path), MP3ERR_None);
  EXPECT_EQ(reread.Title(), "Title");
  reread.SetArtist("Artist");
  ASSERT_EQ(reread.WriteToFile(path), MP3ERR_None);  // in place
  // The artist frame fits in the padding, so the file keeps the length of the first written tag
  // plus the audio.
  EXPECT_EQ(QFileInfo(path).size(), tag.Size() + audio.size());

  ASSERT_EQ(reread.RemoveFromFile(path), MP3ERR_None);
  EXPECT_EQ(ReadFile(path), audio);
  // A second removal finds no tag and leaves the file as it was.
  EXPECT_EQ(reread.RemoveFromFile(path), ID3ERR_NoTag);
  EXPECT_EQ(ReadFile(path), audio);
}

TEST(ID3v2Tag, FileFailuresNameTheFile) {
  QTemporaryDir folder;
  const QString missing = folder.filePath("missing.mp3");
  TID3v2Tag tag;
  EXPECT_EQ(tag.ReadFromFile(missing), MP3ERR_NoFile);
  EXPECT_TRUE(Mp3LastError().contains(missing));
  // Writing does not create a missing file.
  EXPECT_EQ(tag.WriteToFile(missing), MP3ERR_NoFile);
  EXPECT_TRUE(Mp3LastError().contains(missing));

  const QString compressed = WriteFile(folder.path(), "old.mp3", Tag(2, Text(2, "TT2", "T"), 10, kCompressed));
  Mp3LastError().clear();
  EXPECT_EQ(tag.ReadFromFile(compressed), ID3ERR_Compression);
  // A read that fails on the tag's content also names the file in its message.
  EXPECT_TRUE(Mp3LastError().contains(compressed));
}

}  // namespace
}  // namespace tagwright
