#include "player/AudioDecoder.h"
#include "player/BassLibrary.h"
#include "player/MediaDuration.h"
#include "player/UniPlayer.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tagwright {
namespace {

using testing::FixturePath;

TEST(DecoderLayer, TellsContentByItsFirstBytes) {
  using enum TAudioContent;
  QTemporaryDir folder;
  const struct {
    const char* What;
    QByteArray Head;
    TAudioContent Content;
  } cases[] = {
      {"ID3v2 tag", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10), Mpeg},
      {"MPEG 1 Layer III frame", QByteArray("\xFF\xFB\x90\x64", 4), Mpeg},
      {"MPEG 2.5 Layer III frame", QByteArray("\xFF\xE3\x18\xC4", 4), Mpeg},
      {"MP3 in a WAV", QByteArray("RIFF\0\0\0\0WAVEfmt \x1E\0\0\0\x55\0", 22), Mpeg},
      {"MP3 in a WAV, a chunk first", QByteArray("RIFF\0\0\0\0WAVEJUNK\x03\0\0\0abc\0fmt \x1E\0\0\0\x55\0", 34), Mpeg},
      {"ADTS (AAC): layer 00", QByteArray("\xFF\xF1\x50\x80", 4), Unknown},
      {"reserved version 01", QByteArray("\xFF\xEB\x90\x64", 4), Unknown},
      {"PCM WAV", QByteArray("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), SoundFile},
      {"WAV whose chunks run off the end", QByteArray("RIFF\0\0\0\0WAVEJUNK\xFF\xFF\xFF\xFF", 20), SoundFile},
      {"RIFF that is no WAV", QByteArray("RIFF\0\0\0\0AVI LIST", 16), Unknown},
      {"AIFF", QByteArray("FORM\0\0\0\0AIFFCOMM", 16), SoundFile},
      {"FLAC", QByteArray("fLaC\0\0\0\x22", 8), SoundFile},
      {"Ogg", QByteArray("OggS\0\x02", 6), SoundFile},
      {"MP4", QByteArray("\0\0\0\x20" "ftypM4A ", 12), Unknown},
      {"empty", QByteArray(), Unknown},
  };
  for (const auto& c : cases) {
    const QString path = testing::WriteFile(folder.path(), QStringLiteral("head"), c.Head + QByteArray(64, '\0'));
    EXPECT_EQ(SniffAudioContent(path), c.Content) << c.What;
  }
}

// libmpg123 reads the file through a buffer of ours: a tag it seeks past, whether the seek lands
// inside the buffer or far beyond it, and junk it walks a byte at a time must leave it where the
// file's bytes are.
TEST(DecoderLayer, MPEGAudioIsFoundBehindTagsAndJunkOfAnySize) {
  const QByteArray audio = testing::ReadFile(FixturePath(QStringLiteral("player/cbr128-noheader.mp3")));
  const auto id3v2 = [](int BodySize) {
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (const int shift : {21, 14, 7, 0}) tag.append(char((BodySize >> shift) & 0x7F));
    return tag + QByteArray("TIT2\x00\x00\x00\x06\x00\x00\x00Title", 16) + QByteArray(BodySize - 16, '\0');
  };
  QByteArray junk(30000, '\0');
  for (qsizetype i = 0; i < junk.size(); ++i) junk[i] = char((i * 151 + 7) & 0x7F);  // no 0xFF: no false frame
  const struct {
    const char* What;
    QByteArray Head;
  } cases[] = {
      {"a small tag", id3v2(1000)},
      {"a tag of 1.5 MB", id3v2(1536 * 1024)},
      {"a tag just over the first read", id3v2(4 * 1024 + 3)},
      {"a tag just over the buffer", id3v2(64 * 1024 + 3)},
      {"junk", junk},
      {"a small tag, then junk", id3v2(1000) + junk},
  };
  QTemporaryDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const QString path = testing::WriteFile(folder.path(), QStringLiteral("song.mp3"), c.Head + audio);
    const std::unique_ptr<TAudioDecoder> decoder = OpenMpegAudio(path);
    ASSERT_NE(decoder, nullptr);
    // Without a Xing header the library guesses the length from the file's size, tag and all.
    EXPECT_GT(decoder->LengthSec(), 10.0);
    EXPECT_NEAR(decoder->MeasureToEnd(), 10.03, 0.05);
  }
}

// A thread opens file after file with one library handle. Whatever the files before left
// behind (a Xing header, a file refused for junk, a frame scan to the end, another sample rate),
// each file must read as it does when it is the first one opened.
TEST(DecoderLayer, AFileReadsTheSameAfterOthers) {
  struct TReading {
    bool Opened = false;
    double Stated = 0;
    double Measured = 0;
  };
  const auto read = [](const QString& Name, bool Measure) {
    TReading reading;
    if (const std::unique_ptr<TAudioDecoder> decoder = OpenMpegAudio(FixturePath(QStringLiteral("player/") + Name))) {
      reading = {true, decoder->LengthSec(), Measure ? decoder->MeasureToEnd() : 0.0};
    }
    return reading;
  };
  const struct {
    const char* Name;
    bool Measure;
  } sequence[] = {
      {"vbr.mp3", true},          {"junk100k.mp3", false},         {"cbr128-noheader.mp3", false},
      {"mpeg2-22khz.mp3", true},  {"truncated-half.mp3", true},    {"text.mp3", false},
      {"cbr128-noheader.mp3", true}, {"id3v2.mp3", false},         {"vbr.mp3", false},
  };
  std::vector<TReading> alone;
  for (const auto& file : sequence) {
    // A new thread starts without a handle of its own.
    std::thread([&] { alone.push_back(read(QString::fromLatin1(file.Name), file.Measure)); }).join();
  }
  std::thread([&] {
    for (size_t i = 0; i < std::size(sequence); ++i) {
      SCOPED_TRACE(sequence[i].Name);
      const TReading after = read(QString::fromLatin1(sequence[i].Name), sequence[i].Measure);
      EXPECT_EQ(after.Opened, alone[i].Opened);
      EXPECT_DOUBLE_EQ(after.Stated, alone[i].Stated);
      EXPECT_DOUBLE_EQ(after.Measured, alone[i].Measured);
    }
  }).join();
  EXPECT_TRUE(alone.front().Opened);
  EXPECT_FALSE(alone[5].Opened) << "a text file is no MPEG audio";
}

// libsndfile's own libmpg123 writes notes on stderr for damaged MPEG data, both what it is
// given and what it guesses at in a container it cannot parse; none of them may come through.
TEST(DecoderLayer, DamagedFilesLeaveStderrAlone) {
  testing::RequireSoundOutput();
  QByteArray damagedMp3 = testing::ReadFile(FixturePath(QStringLiteral("player/cbr128-noheader.mp3"))).left(20000);
  for (qsizetype i = 600; i < damagedMp3.size(); i += 251) damagedMp3[i] = char(0xFF);
  const QByteArray brokenFlac("fLaC\0", 5);
  QTemporaryDir folder;
  const QString files[] = {
      testing::WriteFile(folder.path(), QStringLiteral("damaged-mp3.wav"), damagedMp3),
      testing::WriteFile(folder.path(), QStringLiteral("broken.flac"), brokenFlac),
      testing::WriteFile(folder.path(), QStringLiteral("broken-flac.mp3"), brokenFlac),
  };
  TUniPlayer player;
  for (const QString& path : files) {
    ::testing::internal::CaptureStderr();
    try {
      player.LoadMedia(path);
    } catch (const std::exception&) {
    }
    player.CloseMedia();
    GetMediaDuration(path);
    const std::optional<double> decoded = MeasuredDurationSec(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path.toStdString();
    if (path == files[0]) {
      EXPECT_NEAR(decoded.value_or(0), 1.23, 0.05);
    }
  }
}

}  // namespace
}  // namespace tagwright
