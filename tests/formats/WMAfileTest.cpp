/*
 * Checks TWMAfile against ASF headers assembled byte by byte and against fixture files whose
 * expected values come from an external probe tool run through RunTool. Guid, Object and the
 * builders for file properties, stream properties and both content description objects produce the
 * pieces. Asf wraps the pieces in a header object with an object count and appends filler in place
 * of the data object, and Read feeds the result through a QBuffer. The tests show which audio
 * properties make a header usable, how duration falls back when no play time is usable, which
 * descriptor names and types fill each text slot, and how cut or inconsistent headers fail.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <vector>

#include "common/TestSupport.h"
#include "formats/WMAfile.h"

namespace tagwright {
namespace {

using testing::FixturePath;
using testing::RunTool;

// ---- ASF headers built byte by byte

template <typename T>
QByteArray LE(T Value) {
  // Writes sizeof(T) bytes in little-endian order, so the argument's type picks the field width;
  // callers cast, as in LE(quint16(...)).
  QByteArray bytes(sizeof(T), '\0');
  qToLittleEndian(Value, bytes.data());
  return bytes;
}

// A GUID as written, in its on-disk order (the first three groups little-endian).
QByteArray Guid(const char* Text) {
  // Dashes are dropped and the 32 hex digits give 16 bytes. The first four bytes are reversed,
  // each of the next two pairs is swapped, and the last eight are kept. So
  // 00112233-4455-6677-8899-AABBCCDDEEFF becomes 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF.
  const QByteArray hex = QByteArray(Text).replace('-', "");
  const QByteArray b = QByteArray::fromHex(hex);
  QByteArray bytes;
  for (int i : {3, 2, 1, 0, 5, 4, 7, 6}) bytes += b[i];
  return bytes + b.mid(8);
}

// Object ids as text; each goes through Guid before it is written.
const char* const kHeader = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
const char* const kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char* const kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
const char* const kContentDescription = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
const char* const kExtendedContentDescription = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
const char* const kAudioStream = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";

// Each object is its GUID, then a 64-bit size that counts these 24 bytes plus the content, then
// the content. An empty content gives a size of 24.
QByteArray Object(const char* Id, const QByteArray& Content) { return Guid(Id) + LE(quint64(24 + Content.size())) + Content; }

QByteArray Utf16(const QString& Text) {
  // Copies the raw UTF-16 code units, two bytes each, with no terminator, so 300 characters give
  // 600 bytes.
  return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);  // the test host is little-endian
}
QByteArray Utf16z(const QString& Text) { return Utf16(Text) + QByteArray(2, '\0'); }

// The defaults describe a usable stereo stream: 16000 bytes a second reports as 16000 × 8 / 1000 =
// 128 kbit/s.
struct TAudio {
  quint32 MaxBitRate = 128000;
  quint16 Channels = 2;
  quint32 SampleRate = 44100;
  quint32 ByteRate = 16000;
  quint64 PlayDuration = 0;  // 100 ns
  quint64 Preroll = 0;       // ms
  quint32 Flags = 0;
};

QByteArray FileProperties(const TAudio& A) {
  // The file id is 16 'f' bytes and the three 64-bit fields after it are zero. PlayDuration fills
  // both of the next two 64-bit slots, followed by the preroll, the flags, two packet sizes of
  // 1000 and the maximum bit rate.
  return Object(kFileProperties, QByteArray(16, 'f') + LE(quint64(0)) + LE(quint64(0)) + LE(quint64(0)) +
                                     LE(A.PlayDuration) + LE(A.PlayDuration) + LE(A.Preroll) + LE(A.Flags) +
                                     LE(quint32(1000)) + LE(quint32(1000)) + LE(A.MaxBitRate));
}

QByteArray StreamProperties(const TAudio& A) {
  // The format block holds a fixed codec word, then channels, sample rate, byte rate, a block
  // align of 1000, 16 bits and no extra data; its length is written ahead of it below.
  const QByteArray format = LE(quint16(0x161)) + LE(A.Channels) + LE(A.SampleRate) + LE(A.ByteRate) +
                            LE(quint16(1000)) + LE(quint16(16)) + LE(quint16(0));
  // The stream type and a zeroed 16-byte id are followed by a zero time offset, the format length,
  // no error-correction bytes and a flags word of 1, then the format itself.
  return Object(kStreamProperties, Guid(kAudioStream) + QByteArray(16, '\0') + LE(quint64(0)) + LE(quint32(format.size())) +
                                       LE(quint32(0)) + LE(quint16(1)) + LE(quint32(0)) + format);
}

QByteArray ContentDescription(const std::vector<QByteArray>& Texts) {
  // All lengths come before all texts, in the order given. The tests pass five entries, with
  // title, author and, fourth, the text read as the comment. An empty entry gives length 0.
  QByteArray lengths, texts;
  for (const QByteArray& text : Texts) {
    lengths += LE(quint16(text.size()));
    texts += text;
  }
  return Object(kContentDescription, lengths + texts);
}

struct TDescriptor {
  QString Name;
  quint16 Type;
  QByteArray Value;
};
// Type 0 with zero-terminated UTF-16 is the form the reader takes as text; the tests build types 1
// and 3 directly.
TDescriptor Text(const QString& Name, const QString& Value) { return {Name, 0, Utf16z(Value)}; }

QByteArray ExtendedContent(const std::vector<TDescriptor>& Descriptors) {
  // A 16-bit descriptor count, then for each descriptor: the name length in bytes including its
  // terminator, the name, the type, the value length and the value.
  QByteArray content = LE(quint16(Descriptors.size()));
  for (const TDescriptor& d : Descriptors)
    content += LE(quint16(Utf16z(d.Name).size())) + Utf16z(d.Name) + LE(d.Type) + LE(quint16(d.Value.size())) + d.Value;
  return Object(kExtendedContentDescription, content);
}

// A header object holding the objects (a piece may hold several); Count stands in for their
// number when given.
QByteArray Asf(const std::vector<QByteArray>& Pieces, quint32 Count = 0) {
  QByteArray objects;
  for (const QByteArray& piece : Pieces) objects += piece;
  // Count 0 means the objects are counted by stepping over each one by the size stored 16 bytes
  // into it, so every piece must carry correct sizes.
  if (Count == 0) {
    for (qsizetype pos = 0; pos < objects.size(); pos += qFromLittleEndian<quint64>(objects.constData() + pos + 16)) ++Count;
  }
  // The count and two fixed bytes come first, so the first inner object starts at 24 + 4 + 2 = 30,
  // the offset the damage cases use.
  return Object(kHeader, LE(Count) + QByteArray("\x01\x02", 2) + objects) +
         QByteArray(4000, 'd');  // the data object stands in for the audio
}

// The two objects that state the audio properties.
QByteArray Audio(const TAudio& A = {}) { return FileProperties(A) + StreamProperties(A); }

bool Read(TWMAfile& Wma, QByteArray Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  return Wma.ReadFromDevice(buffer);
}

// ---- Files ffmpeg made, against what ffprobe reports

TEST(WMAfile, FilesOfFfmpegGiveWhatFfprobeReports) {
  for (const char* name : {"tagged.wma", "mono-long-title.wma", "plain.wma"}) {
    SCOPED_TRACE(name);
    const QString path = FixturePath(QStringLiteral("wma/") + name);
    const QJsonObject probe = QJsonDocument::fromJson(
                                  RunTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-of", "json", path}))
                                  .object();
    const QJsonObject stream = probe["streams"][0].toObject(), format = probe["format"].toObject();
    const QJsonObject tags = format["tags"].toObject();
    TWMAfile wma;
    ASSERT_TRUE(wma.ReadFromFile(path));
    ASSERT_TRUE(wma.Valid());
    EXPECT_EQ(wma.ChannelModeID(), stream["channels"].toInt());
    EXPECT_EQ(wma.SampleRate(), stream["sample_rate"].toString().toInt());
    // The probe gives bits per second and the reader kbit/s, so 128000 compares with 128.
    EXPECT_EQ(wma.BitRate(), stream["bit_rate"].toString().toInt() / 1000);
    EXPECT_NEAR(wma.Duration(), format["duration"].toString().toDouble(), 0.0005);
    EXPECT_EQ(wma.FileSize(), format["size"].toString().toLongLong());
    EXPECT_EQ(wma.Title(), tags["title"].toString().left(250)) << "titles are cut at 250 characters";
    EXPECT_EQ(wma.Artist(), tags["artist"].toString());
    EXPECT_EQ(wma.Year(), tags["date"].toString());
    EXPECT_EQ(wma.Track(), tags["track"].toString());
    EXPECT_EQ(wma.Comment(), tags["comment"].toString());
    if (QByteArray(name) == "mono-long-title.wma") {
      // Names in other letter cases than the usual ones; WM/AlbumArtist is no album.
      EXPECT_EQ(wma.Album(), "Lower Album");
      EXPECT_EQ(wma.Genre(), "Upper Genre");
      EXPECT_EQ(wma.ChannelMode(), "Mono");
    } else {
      EXPECT_EQ(wma.Album(), tags["album"].toString());
      EXPECT_EQ(wma.Genre(), tags["genre"].toString());
      EXPECT_EQ(wma.ChannelMode(), "Stereo");
    }
  }
  TWMAfile tagged;
  ASSERT_TRUE(tagged.ReadFromFile(FixturePath(QStringLiteral("wma/tagged.wma"))));
  EXPECT_EQ(tagged.Artist(), QStringLiteral("Группа Кино"));
  EXPECT_EQ(tagged.Year(), "1999");
  EXPECT_EQ(tagged.Comment(), "Good one");

  // 320 kbit/s lies past what the header reader takes for a WMA stream.
  TWMAfile fast;
  // The file is read, but it is not valid.
  EXPECT_TRUE(fast.ReadFromFile(FixturePath(QStringLiteral("wma/stereo-320k.wma"))));
  EXPECT_FALSE(fast.Valid());
}

TEST(WMAfile, AudioPropertiesAndTheirLimits) {
  struct Case {
    const char* Name;
    TAudio Audio;
    bool Valid;
    const char* Mode;
    qint32 BitRate;
  };
  const auto with = [](auto Set) {
    TAudio a;
    Set(a);
    return a;
  };
  // BitRate is ByteRate × 8 / 1000 rounded down, so 39999 gives 319.992, reported as 319; 40000
  // would give 320 and is refused. A refused header reports Unknown and 0.
  const Case cases[] = {
      {"mono at 16000 bytes a second", with([](TAudio& a) { a.Channels = 1; }), true, "Mono", 128},
      {"the highest byte rate", with([](TAudio& a) { a.ByteRate = 39999; }), true, "Stereo", 319},
      {"320 kbit/s", with([](TAudio& a) { a.ByteRate = 40000; }), false, "Unknown", 0},
      {"a maximum bit rate of 320000", with([](TAudio& a) { a.MaxBitRate = 320000; }), false, "Unknown", 0},
      {"no maximum bit rate", with([](TAudio& a) { a.MaxBitRate = 0; }), false, "Unknown", 0},
      {"six channels", with([](TAudio& a) { a.Channels = 6; }), false, "Unknown", 0},
      {"7999 Hz", with([](TAudio& a) { a.SampleRate = 7999; }), false, "Unknown", 0},
      {"96000 Hz", with([](TAudio& a) { a.SampleRate = 96000; }), true, "Stereo", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWMAfile wma;
    ASSERT_TRUE(Read(wma, Asf({Audio(c.Audio)})));
    EXPECT_EQ(wma.Valid(), c.Valid);
    EXPECT_EQ(wma.ChannelMode(), c.Mode);
    EXPECT_EQ(wma.BitRate(), c.BitRate);
  }
  // The last stream's properties count: a multichannel stream after the stereo one.
  TWMAfile later;
  // Six channels in the later stream properties make the header unusable, even though the first
  // stream is stereo.
  ASSERT_TRUE(Read(later, Asf({Audio(), StreamProperties(with([](TAudio& a) { a.Channels = 6; }))})));
  EXPECT_FALSE(later.Valid());
}

TEST(WMAfile, DurationIsThePlayTimeWithoutThePreroll) {
  // Returns the reader's duration together with the fallback the test expects: the whole built
  // file, including the 4000 filler bytes, in bits over MaxBitRate.
  const auto duration = [](TAudio A) {
    TWMAfile wma;
    const QByteArray bytes = Asf({Audio(A)});
    EXPECT_TRUE(Read(wma, bytes));
    EXPECT_TRUE(wma.Valid());
    return std::pair(wma.Duration(), double(bytes.size()) * 8 / A.MaxBitRate);
  };
  TAudio a;
  // 61,180,000 × 100 ns = 6.118 s; minus the 3100 ms preroll that leaves 3.018 s.
  a.PlayDuration = 61'180'000;  // 6.118 s, as ffmpeg states it for 3.018 s of audio
  a.Preroll = 3100;
  EXPECT_DOUBLE_EQ(duration(a).first, 3.018);
  // A broadcast, or a header that states no play time, gives the file's bytes at the maximum rate.
  a.Flags = 1;
  EXPECT_DOUBLE_EQ(duration(a).first, duration(a).second);
  a.Flags = 0;
  a.PlayDuration = 0;
  EXPECT_DOUBLE_EQ(duration(a).first, duration(a).second);
}

TEST(WMAfile, TextsFromBothDescriptionObjects) {
  // Written without a terminator, these 300 characters are 600 bytes of title, of which the first
  // 250 characters are kept.
  const QString long300 = QString(300, u'L');
  struct Case {
    const char* Name;
    std::vector<QByteArray> Objects;
    TWMAText Slot;
    QString Expected;
  };
  // WM/TrackNumber wins over WM/Track in either order. A type 3 value of four bytes holding 7
  // reads as "7". A type 1 value gives no text, but the descriptor after it is still read.
  const Case cases[] = {
      {"a title of 600 bytes", {ContentDescription({Utf16(long300), {}, {}, {}, {}})}, wmaTitle, long300.left(250)},
      {"author and description", {ContentDescription({Utf16z("T"), Utf16z(" Author "), Utf16z("(c)"), Utf16z("Desc"), {}})},
       wmaArtist, "Author"},
      {"the description is the comment", {ContentDescription({{}, {}, Utf16z("(c)"), Utf16z("Desc"), Utf16z("R")})},
       wmaComment, "Desc"},
      {"a name in lower case with blanks", {ExtendedContent({Text("  wm/albumtitle ", "Album")})}, wmaAlbum, "Album"},
      {"WM/AlbumArtist is not the album", {ExtendedContent({Text("WM/AlbumArtist", "Other")})}, wmaAlbum, ""},
      {"a later object replaces", {ContentDescription({Utf16z("Old"), {}, {}, {}, {}}), ExtendedContent({Text("WM/Title", "New")})},
       wmaTitle, "New"},
      {"a numeric track number", {ExtendedContent({{"WM/TrackNumber", 3, LE(quint32(7))}})}, wmaTrack, "7"},
      {"WM/Track alone", {ExtendedContent({Text("WM/Track", "2")})}, wmaTrack, "2"},
      {"WM/TrackNumber before WM/Track", {ExtendedContent({Text("WM/TrackNumber", "5"), Text("WM/Track", "4")})}, wmaTrack, "5"},
      {"WM/TrackNumber after WM/Track", {ExtendedContent({Text("WM/Track", "4"), Text("WM/TrackNumber", "5")})}, wmaTrack, "5"},
      {"a genre that is bytes", {ExtendedContent({{"WM/Genre", 1, "Rock"}, Text("WM/Year", "1999")})}, wmaGenre, ""},
      {"the descriptor after one that is skipped", {ExtendedContent({{"WM/Genre", 1, "Rock"}, Text("WM/Year", "1999")})},
       wmaYear, "1999"},
      {"ffmpeg's date and Description", {ExtendedContent({Text("date", "2001"), Text("Description", "Note")})}, wmaYear, "2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The audio objects come first so that each header is usable, and the case's objects follow in
    // order, which the "a later object replaces" case relies on.
    std::vector<QByteArray> objects{Audio()};
    objects.insert(objects.end(), c.Objects.begin(), c.Objects.end());
    TWMAfile wma;
    ASSERT_TRUE(Read(wma, Asf(objects)));
    ASSERT_TRUE(wma.Valid());
    EXPECT_EQ(wma.Text(c.Slot), c.Expected);
  }
  // The texts of a header that is not usable are not kept.
  TAudio fast;
  // 40000 bytes a second is refused, and the title in the same header is dropped with it.
  fast.ByteRate = 40000;
  TWMAfile wma;
  ASSERT_TRUE(Read(wma, Asf({Audio(fast), ContentDescription({Utf16z("Title"), {}, {}, {}, {}})})));
  EXPECT_EQ(wma.Title(), "");
}

// Whatever the bytes, the reader answers: false when the header runs out of file or cannot be
// walked, true but not valid for what is no ASF at all.
TEST(WMAfile, DamagedAndForeignHeaders) {
  const QByteArray good = Asf({Audio(), ContentDescription({Utf16z("T"), {}, {}, {}, {}})});
  // 30 bytes of header preamble, count and fixed bytes, then the file and stream property objects.
  const qsizetype third = 30 + Audio().size();  // where the object after the two audio ones starts
  QByteArray zeroSize = Asf({Audio()});
  // A size of 0 gives the object walk no step, and the reader does not read the header.
  zeroSize.replace(30 + 16, 8, LE(quint64(0)));  // the first object's size
  QByteArray textPastObject = Asf({Audio(), ContentDescription({Utf16z("Title"), {}, {}, {}, {}})});
  // The content description's first 16-bit length, the title's, sits right after its 24-byte
  // preamble; 5000 bytes of title run past the object.
  textPastObject.replace(third + 24, 2, LE(quint16(5000)));  // the title length
  QByteArray lastTooBig = Asf({Audio(), Object("01234567-89AB-CDEF-0123-456789ABCDEF", "x")});
  // A last object claiming 2^62 bytes is tolerated: the read succeeds and the header stays usable.
  lastTooBig.replace(third + 16, 8, LE(quint64(1) << 62));
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Read;
    bool Valid;
  };
  // good.left(20) cuts inside the header object's 24-byte preamble, and left(30 + 50) cuts the
  // file properties object.
  const Case cases[] = {
      {"empty", {}, false, false},
      {"fewer than 16 bytes", Guid(kHeader).left(10), false, false},
      {"not ASF", QByteArray("RIFF....WAVEfmt ") + QByteArray(100, '\0'), true, false},
      {"the header object cut", good.left(20), false, false},
      {"an object cut", good.left(30 + 50), false, false},
      {"more objects than there are", Asf({Audio()}, 1000).left(third), false, false},
      {"an object of size 0", zeroSize, false, false},
      {"a text longer than its object", textPastObject, false, false},
      {"the last object claims more than the file", lastTooBig, true, true},
      {"a usable header", good, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWMAfile wma;
    EXPECT_EQ(Read(wma, c.Bytes), c.Read);
    EXPECT_EQ(wma.Valid(), c.Valid);
  }
  // A new temporary directory is empty, so the path inside it names no file.
  QTemporaryDir dir;
  TWMAfile missing;
  EXPECT_FALSE(missing.ReadFromFile(dir.filePath(QStringLiteral("missing.wma"))));
}

}  // namespace
}  // namespace tagwright
