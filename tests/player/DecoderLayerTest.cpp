#include "player/AudioDecoder.h"
#include "player/BassLibrary.h"
#include "player/MediaDuration.h"
#include "player/UniPlayer.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <exception>
#include <string>

namespace tagwright {
namespace {

using testing::FixturePath;

TEST(DecoderLayer, TellsMpegContentFromOtherDataThatHasASyncWord) {
  QTemporaryDir folder;
  const struct {
    const char* What;
    QByteArray Head;
    bool Mpeg;
  } cases[] = {
      {"ID3v2 tag", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10), true},
      {"MPEG 1 Layer III frame", QByteArray("\xFF\xFB\x90\x64", 4), true},
      {"MPEG 2.5 Layer III frame", QByteArray("\xFF\xE3\x18\xC4", 4), true},
      {"MP3 in a WAV", QByteArray("RIFF\0\0\0\0WAVEfmt \x1E\0\0\0\x55\0", 22), true},
      {"ADTS (AAC): layer 00", QByteArray("\xFF\xF1\x50\x80", 4), false},
      {"reserved version 01", QByteArray("\xFF\xEB\x90\x64", 4), false},
      {"PCM WAV", QByteArray("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), false},
      {"FLAC", QByteArray("fLaC\0\0\0\x22", 8), false},
      {"empty", QByteArray(), false},
  };
  for (const auto& c : cases) {
    const QString path = testing::WriteFile(folder.path(), QStringLiteral("head"), c.Head + QByteArray(64, '\0'));
    EXPECT_EQ(StartsLikeMpegAudio(path), c.Mpeg) << c.What;
  }
}

TEST(DecoderLayer, DamagedMpegDataUnderAnotherNameLeavesStderrAlone) {
  testing::RequireSoundOutput();
  // MP3 frames with every 251st byte set to 0xFF, named ".wav".
  QByteArray bytes = testing::ReadFile(FixturePath(QStringLiteral("player/cbr128-noheader.mp3"))).left(20000);
  for (qsizetype i = 600; i < bytes.size(); i += 251) bytes[i] = char(0xFF);
  QTemporaryDir folder;
  const QString path = testing::WriteFile(folder.path(), QStringLiteral("damaged.wav"), bytes);

  ::testing::internal::CaptureStderr();
  if (const auto direct = OpenSoundFile(path)) direct->DecodeToEnd();
  const std::string libsndfileNotes = ::testing::internal::GetCapturedStderr();

  ::testing::internal::CaptureStderr();
  TUniPlayer player;
  try {
    player.LoadMedia(path);
  } catch (const std::exception&) {
  }
  player.CloseMedia();
  GetMediaDuration(path);
  const std::optional<double> decoded = DecodedDurationSec(path);
  const std::string notes = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(notes, "");
  EXPECT_NEAR(decoded.value_or(0), 1.23, 0.05);
  if (libsndfileNotes.empty()) GTEST_SKIP() << "this libsndfile keeps quiet about damaged MPEG frames itself";
}

}  // namespace
}  // namespace tagwright
