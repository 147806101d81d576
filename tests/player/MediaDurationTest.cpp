#include "player/MediaDuration.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"
#include "formats/MPEGaudio.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tagwright {
namespace {

using testing::FixturePath;

QString Fixture(const char* Name) { return FixturePath(QStringLiteral("player/") + QString::fromUtf8(Name)); }

TEST(GetMediaDuration, TakesTheFirstSourceThatStatesALength) {
  QTemporaryDir folder;
  // A LIST chunk between the format and the data: the WAV header reader wants them adjacent,
  // libsndfile walks the chunks.
  const QByteArray pcm = testing::ReadFile(Fixture("pcm.wav"));
  ASSERT_EQ(pcm.mid(36, 4), QByteArray("data"));
  QByteArray listChunk("LIST\x04\x00\x00\x00INFO", 12);
  QByteArray withList = pcm.left(36) + listChunk + pcm.mid(36);
  const quint32 riffSize = quint32(withList.size() - 8);
  for (int i = 0; i < 4; ++i) withList[4 + i] = char((riffSize >> (8 * i)) & 0xFF);
  const QString listWav = testing::WriteFile(folder.path(), QStringLiteral("list-chunk.wav"), withList);
  const QString textOgg = testing::WriteFile(folder.path(), QStringLiteral("text.ogg"), QByteArray(4000, 'x'));

  const struct {
    QString File;
    double Seconds;
  } cases[] = {
      {Fixture("pcm.wav"), 10.0},                  // the WAV header
      {listWav, 10.0},                             // the decoder layer
      {Fixture("pad-chunk-zero-data.wav"), 10.0},  // the header's RIFF size; the layer finds 0
      {Fixture("mp3-in-riff.wav"), 10.06},         // MPEG data in a WAV: the decoder layer
      {Fixture("vbr.mp3"), 10.0},
      {Fixture("zero-length-header.wav"), 0},      // nothing states a length
      {Fixture("empty.mp3"), 0},
      {Fixture("aac.m4a"), 0},                     // no source here reads MP4
      {textOgg, 0},
      {folder.filePath("missing.mp3"), 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(GetMediaDuration(c.File), c.Seconds, 0.01) << c.File.toStdString();
}

TEST(GetMediaDuration, WithoutTheDecoderLayerMP3FramesTell) {
  const testing::ScopedValue<bool> noDecoderLayer(BassLoaded, SetBassLoaded, false);
  for (const char* file : {"cbr128-noheader.mp3", "vbr.mp3", "mp3-in-riff.wav"}) {
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Fixture(file)) && mpeg.Valid()) << file;
    EXPECT_DOUBLE_EQ(GetMediaDuration(Fixture(file)), mpeg.Duration()) << file;
    EXPECT_NEAR(GetMediaDuration(Fixture(file)), 10.0, 0.1) << file;
  }
  EXPECT_EQ(GetMediaDuration(Fixture("flac.flac")), 0);
}

TEST(MeasuredDurationSec, DecodesWithTheDecoderTheContentCallsFor) {
  const struct {
    const char* File;
    double Seconds;  // < 0: nothing decodes
  } cases[] = {
      {"pcm.wav", 10.0},
      {"flac.flac", 10.0},
      {"vorbis.ogg", 10.0},
      {"cbr128.mp3", 10.0},
      {"cbr128.mp3.tmp", 10.0},  // MPEG data under another name
      {"id3v2.mp3", 10.0},
      {"mpeg2-22khz.mp3", 10.0},
      {"mp3-in-riff.wav", 10.03},
      {"aac.m4a", 10.0},         // FFmpeg
      {"junk100k.mp3", 10.03},   // FFmpeg, searching past junk libmpg123 gives up on
      {"zero-length-header.wav", 10.0},  // the samples are there whatever the header says
      {"truncated-half.mp3", 4.91},  // its Info frame still states 10 s
      {"text.mp3", -1},
      {"100-bytes.mp3", -1},
      {"empty.mp3", -1},
  };
  for (const auto& c : cases) {
    const std::optional<double> seconds = MeasuredDurationSec(Fixture(c.File));
    if (c.Seconds < 0) {
      EXPECT_FALSE(seconds.has_value()) << c.File;
    } else {
      ASSERT_TRUE(seconds.has_value()) << c.File;
      EXPECT_NEAR(*seconds, c.Seconds, 0.05) << c.File;
    }
  }
}

// What the headers of MPEG audio state does not count: the frames that are really there do.
TEST(MeasuredDurationSec, CountsTheMPEGFramesThatAreThere) {
  QTemporaryDir folder;
  const QByteArray whole = testing::ReadFile(Fixture("cbr128.mp3"));  // its Info header states 10 s
  const QByteArray half = whole.left(whole.size() / 2);
  const auto measure = [&](const char* Name, const QByteArray& Bytes) {
    return MeasuredDurationSec(testing::WriteFile(folder.path(), QString::fromUtf8(Name), Bytes)).value_or(-1);
  };
  EXPECT_NEAR(measure("cut.mp3", half), 5.0, 0.1);
  EXPECT_NEAR(measure("zeros.mp3", half + QByteArray(whole.size() - half.size(), '\0')), 5.0, 0.1);
  EXPECT_NEAR(measure("joined.mp3", whole + whole), 20.0, 0.1);  // the second Info header does not end it
  // Damage in the middle, longer than the decoder's own resync reach: the audio behind it counts.
  const qsizetype middle = whole.size() / 2;
  EXPECT_NEAR(measure("hole.mp3", whole.left(middle) + QByteArray(5000, '\0') + whole.mid(middle)), 10.0, 0.2);
  EXPECT_NEAR(measure("scrawl.mp3", whole.left(middle) + QByteArray(1500, 'U') + whole.mid(middle)), 10.0, 0.2);
  // Junk full of what looks like frame headers: a few chance frames count, as a decoder would
  // play them, but nothing near the half that is gone.
  for (const char* name : {"junk.mp3", "junk.mp3.tmp"}) {
    const double seconds = measure(name, testing::JunkFilled(whole, whole.size() / 2));
    EXPECT_GT(seconds, 4.9) << name;
    EXPECT_LT(seconds, 8.0) << name;
  }
}

}  // namespace
}  // namespace tagwright
