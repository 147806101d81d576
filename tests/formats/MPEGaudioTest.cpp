#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <ostream>
#include <string>

#include "common/TestSupport.h"
#include "TagBytes.h"
#include "formats/MPEGaudio.h"

namespace tagwright {
namespace {

using testing::ApeTag;
using testing::FixturePath;
using testing::ID3v1Tag;
using testing::ID3v2Tag;
using testing::Lyrics3Tag;
using testing::ReadFile;
using testing::RunTool;
using THeader = std::array<quint8, 4>;

// MPEG 1 Layer III at 44100 Hz, no CRC. Frame length = 144 * bit rate / 44100, truncated.
constexpr THeader kJoint128{0xFF, 0xFB, 0x90, 0x44};  // 128 kbit/s, joint stereo, original: 417 bytes
constexpr int kJoint128Length = 417;
constexpr THeader kMono64{0xFF, 0xFB, 0x50, 0xC4};  // 64 kbit/s, mono, original: 208 bytes
constexpr int kMono64Length = 208;

QByteArray HeaderBytes(const THeader& Header) {
  return QByteArray(reinterpret_cast<const char*>(Header.data()), 4);
}

// Count frames of Length bytes; the bodies hold Fill, which never looks like a frame header.
QByteArray Frames(const THeader& Header, int Length, int Count, char Fill = 'U') {
  QByteArray frame = HeaderBytes(Header) + QByteArray(Length - 4, Fill);
  return frame.repeated(Count);
}

void PutBE32(QByteArray& Bytes, qsizetype Pos, quint32 Value) {
  for (int i = 0; i < 4; ++i) Bytes[Pos + i] = char(Value >> (24 - 8 * i));
}

// A first frame that carries a Xing, Info or VBRI header at Offset, as encoders write it.
QByteArray HeaderFrame(const THeader& Header, int Length, qsizetype Offset, const char* Id, quint32 FrameCount,
                       quint32 ByteCount, const QByteArray& Vendor = {}) {
  QByteArray frame = HeaderBytes(Header) + QByteArray(Length - 4, '\0');
  frame.replace(Offset, 4, Id);
  if (std::string(Id) == "VBRI") {
    frame[Offset + 9] = 75;  // quality
    PutBE32(frame, Offset + 10, ByteCount);
    PutBE32(frame, Offset + 14, FrameCount);
  } else {
    PutBE32(frame, Offset + 4, 0x0F);  // frames, bytes, table of contents and quality present
    PutBE32(frame, Offset + 8, FrameCount);
    PutBE32(frame, Offset + 12, ByteCount);
    frame[Offset + 119] = 57;  // quality
    frame.replace(Offset + 120, Vendor.size(), Vendor);
  }
  return frame;
}

bool Read(TMPEGaudio& Mpeg, QByteArray Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  return Mpeg.ReadFromDevice(buffer);
}

void ExpectResetState(const TMPEGaudio& Mpeg) {
  EXPECT_FALSE(Mpeg.Valid());
  EXPECT_FALSE(Mpeg.Frame().Found);
  EXPECT_EQ(Mpeg.Version(), "MPEG ?");
  EXPECT_EQ(Mpeg.Layer(), "Layer ?");
  EXPECT_EQ(Mpeg.ChannelMode(), "Unknown");
  EXPECT_EQ(Mpeg.SampleRate(), 0);
  EXPECT_EQ(Mpeg.BitRate(), 0);
  EXPECT_EQ(Mpeg.Duration(), 0);
  EXPECT_EQ(Mpeg.Encoder(), "Unknown");
  EXPECT_EQ(Mpeg.FileLength(), 0);
}

// 1,000,000 audio bytes of 64 kbit/s mono, zero-padded after the last whole frame.
QByteArray MillionAudioBytes() {
  QByteArray audio = Frames(kMono64, kMono64Length, 1'000'000 / kMono64Length);
  return audio + QByteArray(1'000'000 - audio.size(), '\0');
}

TEST(MPEGaudio, DurationCountsOnlyTheAudioBetweenTags) {
  struct Case {
    const char* Name;
    QByteArray Before, After;
  };
  const Case cases[] = {
      {"no tags", {}, {}},
      {"ID3v2 of 4 KiB", ID3v2Tag(4096), {}},
      {"ID3v2 with footer", ID3v2Tag(300, 0x10), {}},
      {"ID3v1", {}, ID3v1Tag()},
      {"both", ID3v2Tag(20000), ID3v1Tag()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, c.Before + MillionAudioBytes() + c.After));
    EXPECT_TRUE(mpeg.Valid());
    EXPECT_EQ(mpeg.Frame().Position, 0);
    EXPECT_DOUBLE_EQ(mpeg.Duration(), 125.0);
    EXPECT_EQ(mpeg.BitRate(), 64);
    EXPECT_EQ(mpeg.SampleRate(), 44100);
    EXPECT_EQ(mpeg.ChannelMode(), "Mono");
    EXPECT_EQ(mpeg.ID3v2().Size(), c.Before.size());
    EXPECT_EQ(mpeg.ID3v1().Exists(), !c.After.isEmpty());
  }
}

TEST(MPEGaudio, ID3v2SizeBeyondTheFileIsIgnored) {
  QByteArray tag = ID3v2Tag(30);
  tag[6] = 0x7F;  // states about 256 MiB
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, tag + Frames(kJoint128, kJoint128Length, 20)));
  EXPECT_TRUE(mpeg.ID3v2().Exists());
  EXPECT_EQ(mpeg.ID3v2().Size(), 0);
  EXPECT_TRUE(mpeg.Frame().Found);
  EXPECT_EQ(mpeg.Frame().Position, 30);  // searched from the start of the file
}

TEST(MPEGaudio, FrameSearchLimits) {
  // MPEG 2.5 Layer II at 160 kbit/s and 8000 Hz: frames of 144 * 160000 / 8000 = 2880 bytes.
  constexpr THeader kLarge{0xFF, 0xE5, 0xE8, 0x04};
  constexpr int kLargeLength = 2880;
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Found;
    int Position;
  };
  const QByteArray lone = HeaderBytes(kJoint128) + QByteArray(500, 'U');
  const Case cases[] = {
      {"first frame at the last candidate offset", QByteArray(1729, 'U') + Frames(kJoint128, kJoint128Length, 4),
       true, 1729},
      // The block was not read in full, so there is no second search in the middle.
      {"first frame one byte further", QByteArray(1730, 'U') + Frames(kJoint128, kJoint128Length, 4), false, 0},
      {"lone header before the frames", lone + Frames(kJoint128, kJoint128Length, 10), true, int(lone.size())},
      {"next header still inside the block", QByteArray(574, 'U') + Frames(kLarge, kLargeLength, 2), true, 574},
      {"next header past the block", QByteArray(575, 'U') + Frames(kLarge, kLargeLength, 2), false, 0},
      // Junk longer than a block: found by the search from the middle (offset 21680 / 2), 5840
      // bytes into the audio, that is 2 bytes into a frame, so the next one starts 415 bytes on.
      {"junk before the audio", QByteArray(5000, 'U') + Frames(kJoint128, kJoint128Length, 40), true, 415},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMPEGaudio mpeg;
    EXPECT_TRUE(Read(mpeg, c.Bytes));
    EXPECT_EQ(mpeg.Frame().Found, c.Found);
    if (c.Found) {
      EXPECT_EQ(mpeg.Frame().Position, c.Position);
    } else {
      ExpectResetState(mpeg);
    }
  }
}

TEST(MPEGaudio, StreamsTooShortOrMissingAreRefused) {
  TMPEGaudio mpeg;
  EXPECT_FALSE(Read(mpeg, {}));
  ExpectResetState(mpeg);
  EXPECT_FALSE(Read(mpeg, Frames(kJoint128, 100, 1)));  // 100 bytes: no room for an ID3v1 block
  ExpectResetState(mpeg);
  EXPECT_FALSE(mpeg.ReadFromFile(QStringLiteral("/nonexistent/file.mp3")));
  ExpectResetState(mpeg);
  QTemporaryDir dir;
  EXPECT_FALSE(mpeg.ReadFromFile(dir.path()));  // a folder
}

TEST(MPEGaudio, StreamShorterThanTheTailBlockIsStillAnalysed) {
  // 8 frames of 417 bytes: 0.21 s, shorter than the tail block the encoder scan reads.
  QByteArray bytes = Frames(kJoint128, kJoint128Length, 8);
  bytes.replace(bytes.size() - 50, 8, "LAME3.97");
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, bytes));
  EXPECT_TRUE(mpeg.Valid());
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.97");
}

TEST(MPEGaudio, XingHeaderGivesFramesAverageBitRateAndLameVersion) {
  // 1000 frames of 417 bytes: 128 kbit/s on average, 1000 * 1152 / 44100 s.
  QByteArray bytes = HeaderFrame(kJoint128, kJoint128Length, 36, "Xing", 1000, 417'000, "LAME3.99r") +
                     Frames(kJoint128, kJoint128Length, 30);
  // A version near the end that only a scan of the tail would find.
  bytes.replace(bytes.size() - 100, 8, "LAME3.98");
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, bytes));
  EXPECT_TRUE(mpeg.Valid());
  EXPECT_TRUE(mpeg.VBR().Found);
  EXPECT_EQ(mpeg.VBR().Frames, 1000);
  EXPECT_EQ(mpeg.VBR().Bytes, 417'000);
  EXPECT_EQ(mpeg.VBR().Scale, 57);
  EXPECT_EQ(mpeg.VBR().VendorID, QByteArray("LAME3.99"));
  EXPECT_EQ(mpeg.BitRate(), 128);
  EXPECT_DOUBLE_EQ(mpeg.Duration(), 1000.0 * 1152 / 44100);
  EXPECT_EQ(mpeg.EncoderID(), 3);
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.99");  // the tail was not read
}

TEST(MPEGaudio, InfoHeaderCountsAsNone) {
  QByteArray bytes = HeaderFrame(kJoint128, kJoint128Length, 36, "Info", 1000, 417'000, "LAME3.99r") +
                     Frames(kJoint128, kJoint128Length, 30);
  bytes.replace(bytes.size() - 100, 8, "LAME3.98");
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, bytes));
  EXPECT_FALSE(mpeg.VBR().Found);
  EXPECT_EQ(mpeg.BitRate(), 128);
  EXPECT_DOUBLE_EQ(mpeg.Duration(), double(bytes.size()) / 128 / 1000 * 8);
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.98");
}

TEST(MPEGaudio, VBRHeaderKinds) {
  struct Case {
    const char* Name;
    THeader Header;
    int Length;
    qsizetype Offset;
    const char* Id;
    QByteArray Vendor;
    int EncoderID;
    const char* Encoder;
  };
  const Case cases[] = {
      {"LAME 3.100 keeps 8 bytes", kJoint128, kJoint128Length, 36, "Xing", "LAME3.100", 3, "LAME 3.10"},
      {"LAME without version", kJoint128, kJoint128Length, 36, "Xing", "LAMEX.YZ", 3, "LAME"},
      {"GoGo", kJoint128, kJoint128Length, 36, "Xing", "GOGO1.0", 5, "GoGo"},
      {"MPGE is GoGo", kJoint128, kJoint128Length, 36, "Xing", "MPGE", 5, "GoGo"},
      {"other vendor is Xing", kJoint128, kJoint128Length, 36, "Xing", "Lavc60.3", 1, "Xing"},
      {"VBRI at the Xing place", kJoint128, kJoint128Length, 36, "VBRI", {}, 2, "FhG"},
      {"MPEG 1 mono", kMono64, kMono64Length, 21, "Xing", "LAME3.99", 3, "LAME 3.99"},
      // MPEG 2 Layer III, 64 kbit/s, 22050 Hz: 72 * 64000 / 22050 = 208 bytes.
      {"MPEG 2 stereo", {0xFF, 0xF3, 0x80, 0x44}, 208, 21, "Xing", "LAME3.99", 3, "LAME 3.99"},
      {"MPEG 2 mono", {0xFF, 0xF3, 0x80, 0xC4}, 208, 13, "VBRI", {}, 2, "FhG"},
      // Where the Fraunhofer encoder writes it in every mode, not the Xing place of a mono frame.
      {"MPEG 1 mono, VBRI where its encoder puts it", kMono64, kMono64Length, 36, "VBRI", {}, 2, "FhG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const quint32 frames = 500;
    const QByteArray bytes = HeaderFrame(c.Header, c.Length, c.Offset, c.Id, frames, frames * c.Length, c.Vendor) +
                             Frames(c.Header, c.Length, 20);
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, bytes));
    EXPECT_TRUE(mpeg.Valid());
    ASSERT_TRUE(mpeg.VBR().Found);
    EXPECT_EQ(QByteArray(mpeg.VBR().ID.data(), 4), QByteArray(c.Id));
    EXPECT_EQ(mpeg.VBR().Frames, 500);
    EXPECT_EQ(mpeg.VBR().Bytes, qint32(frames * c.Length));
    EXPECT_EQ(mpeg.EncoderID(), c.EncoderID);
    EXPECT_EQ(mpeg.Encoder(), c.Encoder);
  }
}

// An encoder may write only some of the Xing fields; those it writes follow one another.
TEST(MPEGaudio, XingHeaderWithOnlyAFrameCount) {
  QByteArray header = HeaderBytes(kJoint128) + QByteArray(kJoint128Length - 4, '\0');
  header.replace(36, 4, "Xing");
  PutBE32(header, 40, 0x01);  // frames only
  PutBE32(header, 44, 300);
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, header + Frames(kJoint128, kJoint128Length, 300)));
  EXPECT_TRUE(mpeg.Valid());
  EXPECT_TRUE(mpeg.VBR().Found);
  EXPECT_EQ(mpeg.VBR().Frames, 300);
  EXPECT_EQ(mpeg.BitRate(), 128);  // averaged over the audio's own bytes
  EXPECT_NEAR(mpeg.Duration(), 300 * 1152 / 44100.0, 1e-9);
}

TEST(MPEGaudio, AbsurdVBRHeaderValuesMakeTheStreamInvalid) {
  struct Case {
    const char* Name;
    quint32 Frames, Bytes;
    bool Valid;
  };
  const Case cases[] = {
      // 214413 bytes a frame averages 65664 kbit/s, which a 16-bit value would wrap to 128.
      {"average beyond 16 bits", 10, 2'144'131, false},
      {"negative byte count", 100, 0x80000000u, false},
      {"negative frame count", 0xFFFFFFF0u, 417'000, true},  // falls back to the frame header
      {"one frame", 1, 417, false},                           // 0.026 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray bytes = HeaderFrame(kJoint128, kJoint128Length, 36, "Xing", c.Frames, c.Bytes, "LAME3.99") +
                             Frames(kJoint128, kJoint128Length, 30);
    TMPEGaudio mpeg;
    EXPECT_TRUE(Read(mpeg, bytes));
    EXPECT_EQ(mpeg.Valid(), c.Valid);
  }
}

TEST(MPEGaudio, EncoderGuessedFromFrameHeaderAndTail) {
  struct Case {
    const char* Name;
    THeader Header;
    char Fill;
    QByteArray Tail;
    int EncoderID;
    const char* Encoder;
  };
  const Case cases[] = {
      {"plain joint stereo", {0xFF, 0xFB, 0x90, 0x40}, 'U', {}, 2, "FhG"},
      {"original with CRC", {0xFF, 0xFA, 0x90, 0x44}, 'U', {}, 3, "LAME"},
      {"stereo up to 160 kbit/s", {0xFF, 0xFB, 0x90, 0x00}, 'U', {}, 4, "Blade"},
      {"stereo above 160 kbit/s", {0xFF, 0xFB, 0xB0, 0x00}, 'U', {}, 2, "FhG"},
      {"copyright and original", {0xFF, 0xFB, 0x90, 0x4C}, 'U', {}, 1, "Xing"},
      {"zeros after the header, original", {0xFF, 0xFB, 0x90, 0x44}, '\0', {}, 1, "Xing"},
      {"Layer II at 128 kbit/s", {0xFF, 0xFD, 0x80, 0x44}, 'U', {}, 7, "QDesign"},
      {"dual channel with CRC", {0xFF, 0xFA, 0x90, 0x80}, 'U', {}, 6, "Shine"},
      {"LAME text at the end", {0xFF, 0xFB, 0x90, 0x40}, 'U', "LAME3.98", 3, "LAME 3.98"},
      {"GOGO text at the end", {0xFF, 0xFB, 0x90, 0x40}, 'U', "GOGO", 5, "GoGo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // All these headers give frames of 417 bytes except the 192 kbit/s one (626).
    const int length = c.Header[2] == 0xB0 ? 626 : kJoint128Length;
    QByteArray bytes = Frames(c.Header, length, 30, c.Fill);
    if (!c.Tail.isEmpty()) bytes.replace(bytes.size() - 3 * length + 10, c.Tail.size(), c.Tail);
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, bytes + ID3v1Tag()));
    ASSERT_TRUE(mpeg.Valid());
    EXPECT_EQ(mpeg.EncoderID(), c.EncoderID);
    EXPECT_EQ(mpeg.Encoder(), c.Encoder);
  }
}

TEST(MPEGaudio, TailScanReachesFiveFramesBack) {
  const THeader plain{0xFF, 0xFB, 0x90, 0x40};
  for (int back : {5 * kJoint128Length - 8, 5 * kJoint128Length + 20}) {
    SCOPED_TRACE(back);
    QByteArray bytes = Frames(plain, kJoint128Length, 30);
    bytes.replace(bytes.size() - back, 8, "LAME3.98");
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, bytes));
    EXPECT_EQ(mpeg.Encoder(), back < 5 * kJoint128Length ? "LAME 3.98" : "FhG");
  }
}

// Taggers put APEv2 and Lyrics3 v2 tags between the audio and the ID3v1 tag: the encoder's text
// is looked for at the end of the audio all the same. Bytes that are no tag count as audio.
TEST(MPEGaudio, TailScanEndsWhereTheAudioDoes) {
  const THeader plain{0xFF, 0xFB, 0x90, 0x40};  // FhG by its header alone
  QByteArray audio = Frames(plain, kJoint128Length, 30);
  audio.replace(audio.size() - 3 * kJoint128Length, 8, "LAME3.98");
  QByteArray apeTooLong = ApeTag(4096);
  apeTooLong[apeTooLong.size() - 32 + 12 + 3] = 0x7F;  // the footer states 2 GiB
  QByteArray lyricsMisstated = Lyrics3Tag(4096);
  lyricsMisstated.replace(lyricsMisstated.size() - 15, 6, "004000");
  const struct {
    const char* Name;
    QByteArray After;
    const char* Encoder;
  } cases[] = {
      {"ID3v1", ID3v1Tag(), "LAME 3.98"},
      {"APEv2 and ID3v1", ApeTag(4096) + ID3v1Tag(), "LAME 3.98"},
      {"APEv2 without header and ID3v1", ApeTag(4096, false) + ID3v1Tag(), "LAME 3.98"},
      {"APEv2 alone", ApeTag(4096), "LAME 3.98"},
      {"Lyrics3 v2 and ID3v1", Lyrics3Tag(4096) + ID3v1Tag(), "LAME 3.98"},
      {"Lyrics3 v2, APEv2 and ID3v1", Lyrics3Tag(4096) + ApeTag(4096) + ID3v1Tag(), "LAME 3.98"},
      {"APEv2, Lyrics3 v2 and ID3v1", ApeTag(4096) + Lyrics3Tag(4096) + ID3v1Tag(), "LAME 3.98"},
      {"ID3v2 with footer and ID3v1", ID3v2Tag(4096, 0x10) + ID3v1Tag(), "LAME 3.98"},
      {"ID3v2 with footer, APEv2 and ID3v1", ID3v2Tag(4096, 0x10) + ApeTag(4096) + ID3v1Tag(), "LAME 3.98"},
      {"junk and ID3v1", QByteArray(4096, 'x') + ID3v1Tag(), "FhG"},
      {"APEv2 stating more than the file holds", apeTooLong + ID3v1Tag(), "FhG"},
      {"Lyrics3 v2 stating a wrong size", lyricsMisstated + ID3v1Tag(), "FhG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, audio + c.After));
    EXPECT_EQ(mpeg.Encoder(), c.Encoder);
  }
}

// `lame -b 128` output, which states its version only in its last frames, under tags a tagger
// added: without the version the file would count as made by another encoder and be re-encoded.
TEST(MPEGaudio, LameFileUnderTrailingTagsIsLame) {
  const QByteArray lame = ReadFile(FixturePath(QStringLiteral("streaminfo/cbr128-info.mp3")));
  ASSERT_FALSE(lame.isEmpty());
  for (const QByteArray& tags : {ID3v1Tag(), Lyrics3Tag(4096) + ID3v1Tag(), ApeTag(4096) + ID3v1Tag(), ApeTag(2500)}) {
    SCOPED_TRACE(tags.left(11).constData());
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, lame + tags));
    EXPECT_FALSE(mpeg.VBR().Found);
    EXPECT_TRUE(mpeg.Encoder().startsWith("LAME 3.")) << mpeg.Encoder().toStdString();
  }
}

// Layer I frames are whole four-byte slots long; at 44.1 and 22.05 kHz that is up to three bytes
// less than the byte count rounded down, and only the right length finds the next header.
TEST(MPEGaudio, LayerIFramesAreWholeSlots) {
  const struct {
    const char* Name;
    THeader Header;
    int Length, SampleRate, BitRate;
    const char* Version;
  } cases[] = {
      {"MPEG 1, 128 kbit/s, 44100 Hz", {0xFF, 0xFF, 0x40, 0xC0}, 136, 44100, 128, "MPEG 1"},
      {"MPEG 1, 128 kbit/s, 44100 Hz, padded", {0xFF, 0xFF, 0x42, 0xC0}, 140, 44100, 128, "MPEG 1"},
      {"MPEG 1, 128 kbit/s, 48000 Hz", {0xFF, 0xFF, 0x44, 0xC0}, 128, 48000, 128, "MPEG 1"},
      {"MPEG 2, 64 kbit/s, 22050 Hz", {0xFF, 0xF7, 0x40, 0xC0}, 136, 22050, 64, "MPEG 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMPEGaudio mpeg;
    ASSERT_TRUE(Read(mpeg, Frames(c.Header, c.Length, 200)));
    EXPECT_TRUE(mpeg.Valid());
    EXPECT_EQ(mpeg.Version(), c.Version);
    EXPECT_EQ(mpeg.Layer(), "Layer I");
    EXPECT_EQ(mpeg.SampleRate(), c.SampleRate);
    EXPECT_EQ(mpeg.Frame().Size, c.Length);
    EXPECT_EQ(mpeg.BitRate(), c.BitRate);
  }
}

TEST(MPEGaudio, OneObjectAnalysesFilesInTurn) {
  TMPEGaudio mpeg;
  ASSERT_TRUE(Read(mpeg, HeaderFrame(kJoint128, kJoint128Length, 36, "Xing", 1000, 417'000, "LAME3.99") +
                             Frames(kJoint128, kJoint128Length, 30)));
  ASSERT_TRUE(mpeg.VBR().Found);
  ASSERT_TRUE(Read(mpeg, QByteArray(4000, 'U')));
  ExpectResetState(mpeg);
  EXPECT_FALSE(mpeg.VBR().Found);
  EXPECT_TRUE(mpeg.VBR().VendorID.isEmpty());
}

// The fixtures made by lame, checked against what ffprobe finds in them.
struct FixtureCase {
  const char* Name;
  bool VBR;
  const char* Mode;
  bool CRC;
};

void PrintTo(const FixtureCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MPEGaudioFixture : public ::testing::TestWithParam<FixtureCase> {};

QString ExpectedVersion(int SampleRate) {
  if (SampleRate >= 32000) return QStringLiteral("MPEG 1");
  if (SampleRate >= 16000) return QStringLiteral("MPEG 2");
  return QStringLiteral("MPEG 2.5");
}

QString ExpectedLayer(const QString& CodecName) {
  if (CodecName == "mp3") return QStringLiteral("Layer III");
  if (CodecName == "mp2") return QStringLiteral("Layer II");
  if (CodecName == "mp1") return QStringLiteral("Layer I");
  return {};
}

TEST_P(MPEGaudioFixture, AgreesWithFFprobe) {
  const FixtureCase c = GetParam();
  const QString path = FixturePath(QStringLiteral("streaminfo/") + c.Name);
  const QJsonObject probe =
      QJsonDocument::fromJson(RunTool("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams",
                                                  "-show_format", path}))
          .object();
  const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
  ASSERT_FALSE(stream.isEmpty()) << "ffprobe found no stream in " << c.Name;
  const int sampleRate = stream["sample_rate"].toString().toInt();
  const int channels = stream["channels"].toInt();

  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.ReadFromFile(path));
  ASSERT_TRUE(mpeg.Valid());
  EXPECT_EQ(mpeg.SampleRate(), sampleRate);
  EXPECT_EQ(mpeg.ChannelMode() == "Mono" ? 1 : 2, channels);
  EXPECT_EQ(mpeg.ChannelMode(), c.Mode);
  EXPECT_EQ(mpeg.Version(), ExpectedVersion(sampleRate));
  EXPECT_EQ(mpeg.Layer(), ExpectedLayer(stream["codec_name"].toString()));
  EXPECT_EQ(mpeg.VBR().Found, c.VBR);
  EXPECT_EQ(mpeg.Frame().ProtectionBit, c.CRC);
  if (c.VBR) {
    const double duration = probe["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(mpeg.Duration(), duration, duration * 0.01);
  }
  // Made by lame: its version is in the Xing header, or in the last frames without one.
  if (ExpectedLayer(stream["codec_name"].toString()) == "Layer III") {
    EXPECT_TRUE(mpeg.Encoder().startsWith("LAME"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lame, MPEGaudioFixture,
    ::testing::Values(FixtureCase{"cbr128-info.mp3", false, "Joint Stereo", false},
                      FixtureCase{"cbr128-noheader.mp3", false, "Joint Stereo", false},
                      FixtureCase{"cbr128-stereo.mp3", false, "Stereo", false},
                      FixtureCase{"cbr128-dual.mp3", false, "Dual Channel", false},
                      FixtureCase{"cbr128-crc.mp3", false, "Joint Stereo", true},
                      FixtureCase{"cbr128-crc-noheader.mp3", false, "Joint Stereo", true},
                      FixtureCase{"cbr64-mono.mp3", false, "Mono", false},
                      FixtureCase{"cbr32-22.05.mp3", false, "Joint Stereo", false},
                      FixtureCase{"vbr-xing.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-mono.mp3", true, "Mono", false},
                      FixtureCase{"vbr-xing-22.05.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-24.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-16.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-11.025.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-12.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-8.mp3", true, "Joint Stereo", false},
                      FixtureCase{"vbr-xing-mono-8.mp3", true, "Mono", false},
                      FixtureCase{"layer2-192.mp2", false, "Stereo", false},
                      FixtureCase{"mp3-in-riff.wav", false, "Joint Stereo", false}),
    [](const ::testing::TestParamInfo<FixtureCase>& Info) {
      std::string name = Info.param.Name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace tagwright
