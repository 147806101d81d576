/*
 * Feeds WAV headers built in memory, and a few fixture files, to TWAVFile and checks what it
 * reports. MakeWav turns a TWavLayout into bytes. The layout's defaults give a canonical 44-byte
 * PCM header over one second of 16-bit stereo. Read hands the bytes to ReadFromDevice through a
 * read-only QBuffer. The tests change one layout field at a time to show which headers the reader
 * accepts, which it reads but marks invalid with every property zeroed, and which it does not read
 * at all.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include "common/TestSupport.h"
#include "formats/WAVFile.h"

namespace tagwright {
namespace {

using testing::FixturePath;

// The defaults add up to 4+4+4+4+4+16+4+4 = 44 header bytes before the samples: RIFF id and size,
// WAVE, format id and size, 16 format bytes, data id and size.
struct TWavLayout {
  QByteArray RiffId = "RIFF";
  QByteArray FormatId = "fmt ";
  int FormatSize = 16;
  quint16 FormatCode = 1;
  quint16 Channels = 2;
  quint32 SampleRate = 44100;
  quint16 Bits = 16;
  QByteArray ChunkBeforeData;  // a whole chunk between the format and the data chunk
  QByteArray DataId = "data";
  int DataBytes = 44100 * 4;  // one second of 16-bit stereo
};

template <typename T>
QByteArray LE(T Value) {
  QByteArray bytes(sizeof(T), '\0');
  qToLittleEndian(Value, bytes.data());
  return bytes;
}

QByteArray MakeWav(const TWavLayout& L) {
  // Bytes per sample frame: 2 channels × 16 bits / 8 = 4 for the defaults, which makes the byte
  // rate 44100 × 4 = 176400. With Bits = 0 both are zero.
  const quint16 blockAlign = quint16(L.Channels * L.Bits / 8);
  QByteArray format = LE(L.FormatCode) + LE(L.Channels) + LE(L.SampleRate) + LE(quint32(L.SampleRate * blockAlign)) +
                      LE(blockAlign) + LE(L.Bits);
  // A FormatSize above 16 is filled with zero bytes, so 18 adds two and 40 adds 24, moving the
  // data chunk id later in the file.
  format += QByteArray(L.FormatSize - 16, '\0');
  QByteArray body = "WAVE" + L.FormatId + LE(qint32(L.FormatSize)) + format + L.ChunkBeforeData + L.DataId +
                    LE(qint32(L.DataBytes)) + QByteArray(L.DataBytes, '\0');
  // The RIFF size field is the file length minus its own 8-byte preamble.
  return L.RiffId + LE(qint32(body.size())) + body;
}

// Bytes is taken by value because QBuffer needs a non-const array to point at, one that lives
// through the read.
bool Read(TWAVFile& Wav, QByteArray Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  return Wav.ReadFromDevice(buffer);
}

TEST(WAVFile, CanonicalHeader) {
  TWAVFile wav;
  ASSERT_TRUE(Read(wav, MakeWav({})));
  EXPECT_TRUE(wav.Valid());
  EXPECT_EQ(wav.ChannelMode(), "Stereo");
  EXPECT_EQ(wav.SampleRate(), 44100u);
  EXPECT_EQ(wav.BitsPerSample(), 16);
  // 44100 Hz × 16 bits × 2 channels = 1411200 bit/s.
  EXPECT_EQ(wav.GetBitRate(), 44100 * 16 * 2);
  EXPECT_EQ(wav.DataSize(), 44100 * 4);
  EXPECT_EQ(wav.FileSize(), 44 + 44100 * 4);
  // The header's 44 bytes are counted off the data chunk's own size.
  EXPECT_DOUBLE_EQ(wav.Duration(), (44100.0 * 4 - 44) / (44100 * 4));
}

TEST(WAVFile, AcceptedLayouts) {
  struct Case {
    const char* Name;
    TWavLayout Layout;
    const char* Mode;
    qint64 DataSize;  // as the reader takes it
  };
  TWavLayout extended;  // 18-byte format chunk: its data id lands at offset 38
  extended.FormatSize = 18;
  TWavLayout padded;
  padded.DataId = "PAD ";
  TWavLayout mono8;
  mono8.Channels = 1;
  mono8.Bits = 8;
  mono8.SampleRate = 8000;
  mono8.DataBytes = 16000;
  TWavLayout hiRes;
  hiRes.SampleRate = 96000;
  hiRes.DataBytes = 96000 * 4;
  // For the first two layouts the expected data size equals the whole file length, the RIFF field
  // plus 8. For the 18-byte chunk that is 8+4+8+18+8+176400 = 176446 = 46 + 44100 × 4.
  const Case cases[] = {
      {"18-byte format chunk takes the RIFF size", extended, "Stereo", 46 + 44100 * 4},
      {"PAD chunk takes the RIFF size", padded, "Stereo", 44 + 44100 * 4},
      {"8-bit mono", mono8, "Mono", 16000},
      {"96000 Hz", hiRes, "Stereo", 96000 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWAVFile wav;
    ASSERT_TRUE(Read(wav, MakeWav(c.Layout)));
    EXPECT_TRUE(wav.Valid());
    EXPECT_EQ(wav.ChannelMode(), c.Mode);
    EXPECT_EQ(wav.SampleRate(), c.Layout.SampleRate);
    EXPECT_EQ(wav.DataSize(), c.DataSize);
    // Data size minus 44, in bits, over bits per second. For example, 8-bit mono at 8000 Hz gives
    // (16000 − 44) × 8 / 64000 ≈ 1.994 s.
    EXPECT_DOUBLE_EQ(wav.Duration(), double(c.DataSize - 44) * 8 / (c.Layout.SampleRate * c.Layout.Bits * c.Layout.Channels));
  }
}

TEST(WAVFile, RefusedHeadersAreReadButNotValid) {
  struct Case {
    const char* Name;
    TWavLayout Layout;
  };
  // Not const, because each layout is changed below after the array is built; index i must stay
  // matched to the name at position i.
  Case cases[] = {
      {"LIST chunk before the data", {}},
      {"lower-case riff", {}},
      {"Data with a capital", {}},
      {"float samples", {}},
      {"MP3 data (format 0x55)", {}},
      {"three channels", {}},
      {"extensible format chunk", {}},
      {"format chunk not first", {}},
  };
  cases[0].Layout.ChunkBeforeData = "LIST" + LE(qint32(4)) + "INFO";
  cases[1].Layout.RiffId = "riff";
  cases[2].Layout.DataId = "Data";
  cases[3].Layout.FormatCode = 3;
  cases[4].Layout.FormatCode = 0x55;
  cases[5].Layout.Channels = 3;
  cases[6].Layout.FormatSize = 40;
  cases[7].Layout.FormatId = "fact";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWAVFile wav;
    // A refused header still counts as read; only validity and the stream properties drop to zero
    // or Unknown.
    EXPECT_TRUE(Read(wav, MakeWav(c.Layout)));
    EXPECT_FALSE(wav.Valid());
    EXPECT_EQ(wav.Duration(), 0);
    EXPECT_EQ(wav.ChannelMode(), "Unknown");
    EXPECT_EQ(wav.SampleRate(), 0u);
    EXPECT_EQ(wav.GetBitRate(), 0);
  }
}

TEST(WAVFile, ShortOrMissingFilesAreNotRead) {
  TWAVFile wav;
  ASSERT_TRUE(Read(wav, MakeWav({})));
  // 40 bytes stop right after the data chunk id, before its size field, so this read fails and
  // clears what the previous file had set.
  EXPECT_FALSE(Read(wav, MakeWav({}).left(40)));
  EXPECT_FALSE(wav.Valid());  // the earlier file's values are gone
  EXPECT_EQ(wav.SampleRate(), 0u);
  EXPECT_FALSE(Read(wav, {}));
  EXPECT_FALSE(wav.ReadFromFile(QStringLiteral("/nonexistent/file.wav")));
}

TEST(WAVFile, HeaderStatingNoSampleSizeHasNoDuration) {
  TWavLayout layout;
  // Zero bits gives a block align and byte rate of zero. The header stays valid, but no duration
  // or bit rate comes from it.
  layout.Bits = 0;
  TWAVFile wav;
  ASSERT_TRUE(Read(wav, MakeWav(layout)));
  EXPECT_TRUE(wav.Valid());
  EXPECT_EQ(wav.Duration(), 0);
  EXPECT_EQ(wav.GetBitRate(), 0);
}

TEST(WAVFile, DataSmallerThanTheHeaderLastsNoTime) {
  TWavLayout tiny;  // fewer data bytes than the header that is counted off
  tiny.DataBytes = 10;
  TWAVFile wav;
  ASSERT_TRUE(Read(wav, MakeWav(tiny)));
  EXPECT_TRUE(wav.Valid());
  // 10 − 44 would be negative, and the reader reports 0 instead.
  EXPECT_EQ(wav.Duration(), 0);
}

TEST(WAVFile, FilesMadeBySox) {
  struct Case {
    const char* Name;
    bool Valid;
    const char* Mode;
    quint32 SampleRate;
    double Duration;
  };
  const Case cases[] = {
      {"pcm16-stereo-44100.wav", true, "Stereo", 44100, 1.0},
      {"pcm8-mono-8000.wav", true, "Mono", 8000, 2.0},
      {"pcm16-stereo-96000.wav", true, "Stereo", 96000, 0.5},
      {"pcm24-extensible.wav", false, "Unknown", 0, 0},
      {"mp3-in-riff.wav", false, "Unknown", 0, 0},
  };
  // The 0.01 s tolerance covers the 44 bytes counted off. For 8-bit mono at 8000 Hz, the largest
  // loss here, they take 44 / 8000 = 0.0055 s.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWAVFile wav;
    ASSERT_TRUE(wav.ReadFromFile(FixturePath(QStringLiteral("streaminfo/") + c.Name)));
    EXPECT_EQ(wav.Valid(), c.Valid);
    EXPECT_EQ(wav.ChannelMode(), c.Mode);
    EXPECT_EQ(wav.SampleRate(), c.SampleRate);
    EXPECT_NEAR(wav.Duration(), c.Duration, 0.01);  // 44 bytes short
  }
}

}  // namespace
}  // namespace tagwright
