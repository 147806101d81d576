#include "player/UniPlayer.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"
#include "player/AudioFileProp.h"
#include "player/MediaDuration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <exception>

namespace tagwright {
namespace {

using testing::FixturePath;
using enum TUniMixerVersion;

QString Fixture(const char* Name) { return FixturePath(QStringLiteral("player/") + QString::fromUtf8(Name)); }

// The message of the error LoadMedia raises, empty when it raises none.
QString LoadError(TUniPlayer& Player, const QString& Name) {
  try {
    Player.LoadMedia(Name);
  } catch (const std::exception& E) {
    return QString::fromUtf8(E.what());
  }
  return {};
}

class UniPlayer : public ::testing::Test {
protected:
  void SetUp() override { testing::RequireSoundOutput(); }
  TUniPlayer FPlayer;
};

struct TBackendCase {
  const char* File;
  TUniMixerVersion Backend;
  bool Retried;  // the decoder layer refused the file first
  double Seconds = 10.0;
};

// Which backend ends up with each kind of file, with the decoder layer switched on.
constexpr TBackendCase kBackends[] = {
    {"cbr128.mp3", uniBass, false},
    {"pcm.wav", uniBass, false},
    {"flac.flac", uniBass, false},
    {"vorbis.ogg", uniBass, false},
    {"aiff.aiff", uniBass, false},
    {"mp3-in-riff.wav", uniBass, false},
    {"aac.m4a", uniDirectShow, false},         // an extension the decoder layer is not meant for
    {"cbr128.mp3.tmp", uniDirectShow, false},  // the encoder's output
    {"adts.aac", uniDirectShow, true},         // meant for it, but it cannot read them
    {"ac3.ac3", uniDirectShow, true},
    {"wma.wma", uniDirectShow, true},
};

TEST_F(UniPlayer, ChoosesTheBackendByExtensionAndRetriesThroughFFmpeg) {
  for (const TBackendCase& c : kBackends) {
    SCOPED_TRACE(c.File);
    const QString path = Fixture(c.File);
    EXPECT_EQ(LoadError(FPlayer, path), QString());
    EXPECT_EQ(FPlayer.MixerVersion(), c.Backend);
    EXPECT_TRUE(FPlayer.IsLoaded());
    // Raw AAC and AC-3 state no length; FFmpeg reckons it from the first packets' bit rate.
    EXPECT_NEAR(FPlayer.DurationSec(), c.Seconds, 0.5);
    // The decoder layer keeps the name of a file it refused until its next close.
    if (c.Backend == uniDirectShow) {
      EXPECT_EQ(FPlayer.CreateMixerBass()->GetMediaName() == path, c.Retried);
    }
    FPlayer.CloseMedia();
    EXPECT_FALSE(FPlayer.IsLoaded());
  }
}

TEST_F(UniPlayer, AFileBothLayersRefuseFailsWithTheFFmpegLayersError) {
  // libmpg123 gives up on junk longer than 64 KiB before the first frame, and the FFmpeg layer
  // looks no further than that either, as a player's splitter would not.
  for (const char* file : {"text.mp3", "junk100k.mp3"}) {
    SCOPED_TRACE(file);
    const QString path = Fixture(file);
    EXPECT_EQ(LoadError(FPlayer, path), QStringLiteral("The file's content is not a known media format."));
    EXPECT_EQ(FPlayer.MixerVersion(), uniDirectShow);
    EXPECT_EQ(FPlayer.DurationMs(), 0);
    // The FFmpeg layer kept nothing, so there is nothing to close; the name shows what failed.
    EXPECT_FALSE(FPlayer.IsLoaded());
    EXPECT_EQ(FPlayer.MediaName(), path);
  }
}

TEST_F(UniPlayer, TheFFmpegLayerLooksBehindAnID3v2TagLongerThanItsProbe) {
  // The encoder's output after the tag rewrite, with 1.5 MB of cover art: FFmpeg alone would
  // see only the tag and refuse the file.
  constexpr int kTagBody = 1536 * 1024;
  QByteArray tag("ID3\x03\x00\x00", 6);
  for (const int shift : {21, 14, 7, 0}) tag.append(char((kTagBody >> shift) & 0x7F));
  tag += QByteArray("TIT2\x00\x00\x00\x06\x00\x00\x00Title", 16);
  tag += QByteArray(kTagBody - 16, '\0');
  QTemporaryDir folder;
  const QString path = testing::WriteFile(folder.path(), QStringLiteral("song.mp3.tmp"),
                                          tag + testing::ReadFile(Fixture("cbr128.mp3")));
  EXPECT_EQ(LoadError(FPlayer, path), QString());
  EXPECT_EQ(FPlayer.MixerVersion(), uniDirectShow);
  EXPECT_NEAR(FPlayer.DurationSec(), 10.0, 0.1);
  EXPECT_NEAR(MeasuredDurationSec(path).value_or(0), 10.0, 0.1);
}

TEST_F(UniPlayer, ExtensionMasksAndTheMissingDecoderLayerSendFilesToFFmpeg) {
  FPlayer.SetDirectShowTypes(QStringLiteral("*.ogg;*.FLAC"));
  for (const char* file : {"vorbis.ogg", "flac.flac"}) {
    EXPECT_EQ(LoadError(FPlayer, Fixture(file)), QString()) << file;
    EXPECT_EQ(FPlayer.MixerVersion(), uniDirectShow) << file;
  }
  EXPECT_EQ(LoadError(FPlayer, Fixture("pcm.wav")), QString());
  EXPECT_EQ(FPlayer.MixerVersion(), uniBass);

  FPlayer.SetDirectShowTypes(QString());
  const testing::ScopedValue<bool> noDecoderLayer(BassLoaded, SetBassLoaded, false);
  EXPECT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3")), QString());
  EXPECT_EQ(FPlayer.MixerVersion(), uniDirectShow);
  EXPECT_EQ(FPlayer.CreateMixerBass(), nullptr);
}

TEST_F(UniPlayer, BackendsAreMadeOnceAndTheDeviceListFollowsTheBackend) {
  EXPECT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3")), QString());
  IMixerInterface* const bass = FPlayer.Mixer();
  ASSERT_NE(bass, nullptr);
  ASSERT_GT(FPlayer.Devices().Count(), 1);
  EXPECT_EQ(FPlayer.Devices()[1].Tag, BassPlayDevices()[1].Tag);

  EXPECT_EQ(LoadError(FPlayer, Fixture("aac.m4a")), QString());
  IMixerInterface* const ffmpeg = FPlayer.Mixer();
  EXPECT_NE(ffmpeg, bass);
  EXPECT_EQ(FPlayer.Devices()[1].Tag, 0) << "the FFmpeg layer's devices carry no numbers";

  EXPECT_EQ(LoadError(FPlayer, Fixture("vbr.mp3")), QString());
  EXPECT_EQ(FPlayer.Mixer(), bass);
  EXPECT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3.tmp")), QString());
  EXPECT_EQ(FPlayer.Mixer(), ffmpeg);
  EXPECT_GT(FPlayer.DurationSec(), 9.9);
}

TEST_F(UniPlayer, MissingAndEmptyFilesFailBeforeAnyBackendOpensThem) {
  QTemporaryDir folder;
  const QString empty = testing::WriteFile(folder.path(), QStringLiteral("empty.m4a"), {});
  const struct {
    QString Name;
    const char* Error;
  } cases[] = {
      {folder.filePath("missing.mp3"), "The file was not found"},
      {folder.filePath("missing.m4a"), "The file was not found"},
      {folder.path(), "The file was not found"},  // a folder is no file
      {Fixture("empty.mp3"), "The file is empty (0 bytes)"},
      {empty, "The file is empty (0 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadError(FPlayer, c.Name), QString::fromUtf8(c.Error)) << c.Name.toStdString();
    EXPECT_FALSE(FPlayer.IsLoaded());
  }
}

TEST_F(UniPlayer, WithoutARealOutputDeviceEveryLoadFails) {
  const testing::ScopedDeviceLists noSound(testing::NoSoundDevices());
  TUniPlayer player;  // takes the device list of each backend when it first selects it
  for (const char* file : {"cbr128.mp3", "aac.m4a", "missing.mp3"})
    EXPECT_EQ(LoadError(player, Fixture(file)), QStringLiteral("There is no sound output device")) << file;

  // Told to skip the check, the probe runs on both layers.
  const testing::ScopedValue<bool> noCheck(SoundDeviceRequired, SetSoundDeviceRequired, false);
  for (const char* file : {"cbr128.mp3", "aac.m4a"}) {
    EXPECT_EQ(LoadError(player, Fixture(file)), QString()) << file;
    EXPECT_GT(player.DurationSec(), 9.9) << file;
  }
}

TEST_F(UniPlayer, TheFFmpegLayerNeedsARealDefaultDeviceWhenNoneIsChosen) {
  TMixerDevices devices;
  devices.AddDefault();
  devices.Add({.ID = "hw:0", .Name = "Speakers", .Tag = 1, .SystemDefault = false});
  const testing::ScopedDeviceLists noRealDefault(devices);
  TUniPlayer player;
  EXPECT_EQ(LoadError(player, Fixture("cbr128.mp3")), QString());
  EXPECT_EQ(LoadError(player, Fixture("aac.m4a")),
            QStringLiteral("Audio_DirectShowMixer. Output device is not selected"));
  // Asked for by name, the real device serves.
  player.SetDevice({.ID = {}, .Name = "speakers", .Tag = 0, .SystemDefault = false});
  EXPECT_EQ(LoadError(player, Fixture("aac.m4a")), QString());
}

TEST_F(UniPlayer, AZeroLengthFromTheBackendIsLookedUpInTheFilesHeaders) {
  // libsndfile opens it but finds a data chunk of 0 bytes; the WAV header's RIFF size tells.
  EXPECT_EQ(LoadError(FPlayer, Fixture("pad-chunk-zero-data.wav")), QString());
  EXPECT_EQ(FPlayer.MixerVersion(), uniBass);
  EXPECT_EQ(FPlayer.Mixer()->GetDurationMs(), 0);
  EXPECT_EQ(FPlayer.FileDurationMs(), 10000);
  EXPECT_EQ(FPlayer.DurationMs(), 10000);

  // Here no header tells either: loaded without an error, but with no length.
  EXPECT_EQ(LoadError(FPlayer, Fixture("zero-length-header.wav")), QString());
  EXPECT_EQ(FPlayer.DurationMs(), 0);
}

TEST_F(UniPlayer, ALoadThatFailsOrLoadsNothingShowsNoOldLength) {
  FPlayer.SetFixedDurationMs(1234);
  EXPECT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3")), QString());
  EXPECT_EQ(FPlayer.DurationMs(), 1234);
  EXPECT_EQ(FPlayer.FileDurationMs(), 10000);
  FPlayer.SetFixedDurationMs(0);

  const char* nothingToLoad[] = {"", "http://example.org/stream.mp3", "relay://0", "MIXER://1"};
  for (const char* name : nothingToLoad) {
    ASSERT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3")), QString());
    ASSERT_EQ(FPlayer.DurationMs(), 10000);
    EXPECT_EQ(LoadError(FPlayer, QString::fromUtf8(name)), QString()) << name;
    EXPECT_EQ(FPlayer.MixerVersion(), uniNone) << name;
    EXPECT_FALSE(FPlayer.IsValidMixer()) << name;
    EXPECT_FALSE(FPlayer.IsLoaded()) << name;
    EXPECT_EQ(FPlayer.DurationMs(), 0) << name;
    FPlayer.CloseMedia();  // closing a closed player does nothing
  }

  ASSERT_EQ(LoadError(FPlayer, Fixture("cbr128.mp3")), QString());
  EXPECT_NE(LoadError(FPlayer, Fixture("text.mp3")), QString());
  EXPECT_EQ(FPlayer.DurationMs(), 0);
  EXPECT_EQ(FPlayer.FileDurationMs(), 0);
}

TEST(PlayerBackends, BufferLengthsAreKeptWithinTheirRanges) {
  TBassMixer bass;
  TDirectShowMixer ffmpeg;
  const struct {
    IMixerInterface& Mixer;
    int Asked;
    int Kept;
  } cases[] = {
      {bass, 50, 100}, {bass, 2500, 2500}, {bass, 20000, 10000},
      {ffmpeg, 50, 100}, {ffmpeg, 20000, 20000}, {ffmpeg, 200000, 100000},
  };
  for (const auto& c : cases) {
    c.Mixer.SetBufferMs(c.Asked);
    EXPECT_EQ(c.Mixer.GetBufferMs(), c.Kept) << c.Asked;
  }
}

TEST(PlayerTypes, LengthsFromHeadersStayWithinTheType) {
  EXPECT_EQ(ToDurationMs(1234.0), 1234);
  EXPECT_EQ(ToDurationMs(-1.0), -1);
  EXPECT_EQ(ToDurationMs(std::nan("")), 0);
  EXPECT_EQ(ToDurationMs(1e300), kUnboundedDurationMs);  // e.g. 2^62 frames at 1 Hz
  EXPECT_EQ(ToDurationMs(-1e300), -kUnboundedDurationMs);
}

TEST(AudioFileProp, TheLengthOfAMediaAndItsFades) {
  TAudioFileProp file;
  const struct {
    TDurationMs Given;
    TDurationMs Kept;
  } cases[] = {{1234, 1234}, {0, 0}, {-5, 0}, {-1, kUnboundedDurationMs}, {kUnboundedDurationMs, kUnboundedDurationMs}};
  for (const auto& c : cases) {
    file.CreatePlayMarks(c.Given);
    EXPECT_EQ(file.DurationMs, c.Kept) << c.Given;
    EXPECT_EQ(file.MixDurationMs, c.Kept) << c.Given;
  }
  file.CreatePlayMarks(60000);
  EXPECT_EQ(file.MixFade.Value(wmOutStart), 60000);
  EXPECT_EQ(file.MixFade.Value(wmAutoLength), 50000);  // 10 s before the end
  EXPECT_EQ(file.SimpleFade.Value(wmAutoLength), 10000);
  file.Clear();
  EXPECT_EQ(file.DurationMs, 0);
}

}  // namespace
}  // namespace tagwright
