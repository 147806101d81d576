/*
 * Tests how TInfoData reads stream details from MP3, WAV, Ogg Vorbis and WMA files and turns them
 * into display texts. Each file fixture is copied into a fresh temporary folder under a chosen
 * name, because the reader picks its parser from the name's extension rather than from the bytes.
 * The tests check the loaded fields, what resetting leaves behind, and that a file name is read
 * only once unless a reload is forced. The display-text tests set the fields directly, without
 * loading anything.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "records/InfoData.h"

namespace tagwright {
namespace {

using testing::FixturePath;
using testing::ReadFile;
using testing::WriteFile;

// Reads a fixture from the streaminfo folder. Put then stores those bytes under whatever name the
// test needs.
QByteArray Fixture(const char* Name) { return ReadFile(FixturePath(QStringLiteral("streaminfo/") + Name)); }

// Each test gets its own temporary folder, which is deleted with the fixture. Files from one test
// never reach another.
class InfoDataTest : public ::testing::Test {
protected:
  QString Put(const QString& Name, const QByteArray& Bytes) { return WriteFile(FDir.path(), Name, Bytes); }
  QTemporaryDir FDir;
};

TEST_F(InfoDataTest, Mp3WithoutVBRHeader) {
  const QString path = Put("song.mp3", Fixture("cbr128-noheader.mp3"));
  TInfoData info;
  info.LoadFromFile(path, false);
  EXPECT_TRUE(info.isLoaded);
  EXPECT_EQ(info.InfoType, infoMP3);
  EXPECT_EQ(info.FileSize, QFile(path).size());
  EXPECT_EQ(info.Common.BitRate, 128);
  EXPECT_EQ(info.Common.SampleRate, 44100);
  EXPECT_EQ(info.Common.ChannelType, ctJointStereo);
  // The expected length comes from the fixture. Within a test it only has to match to a hundredth
  // of a second.
  EXPECT_NEAR(info.Common.DurationSec, 12.04, 0.01);
  // GetTime gives the length as a fraction of a day: 12.04 s / 86400 ≈ 0.000139.
  EXPECT_DOUBLE_EQ(info.GetTime(), info.Common.DurationSec / 86400);
  EXPECT_TRUE(info.MP3.Exists);
  EXPECT_FALSE(info.MP3.VBR);
  EXPECT_EQ(info.MP3.Version, "MPEG 1");
  EXPECT_EQ(info.MP3.Layer, "Layer III");
  EXPECT_EQ(info.MP3.Encoder, "LAME 3.10");
  EXPECT_FALSE(info.OGG.Exists);

  EXPECT_EQ(info.GetSampleRate(), "44100 Hz");
  EXPECT_EQ(info.GetBitRate(), "CBR 128 Kbit/s");
  EXPECT_EQ(info.GetChannelsString(), "Joint Stereo");
  EXPECT_EQ(info.GetChannelsCaption(), "Channel_JointStereo");  // no translation table is loaded
  // The hint has three lines: the path; the sample rate, channel caption and bit rate; and, for
  // MPEG, the version, layer and encoder.
  EXPECT_EQ(info.GetHint(), path + "\n44100 Hz, Channel_JointStereo, CBR 128 Kbit/s\nMPEG 1 Layer III (LAME 3.10)");
}

TEST_F(InfoDataTest, KindsOfFiles) {
  struct Case {
    const char* Fixture;
    const char* Name;
    TInfoType Type;
    TChannelType Channels;
    int BitRate;
    bool VBR;
  };
  // An MP3 stream inside a RIFF file named .wav is reported as MP3. The extensible 24-bit WAV
  // stays unknown, yet it still counts as loaded.
  const Case cases[] = {
      {"vbr-xing.mp3", "a.mp3", infoMP3, ctJointStereo, 102, true},
      {"cbr128-info.mp3", "info header.mp3", infoMP3, ctJointStereo, 128, false},
      {"cbr64-mono.mp3", "UPPER.MP3", infoMP3, ctMono, 64, false},
      {"cbr128-dual.mp3", "mixed.Mp3", infoMP3, ctDualChannel, 128, false},
      {"pcm16-stereo-44100.wav", "b.wav", infoWav, ctStereo, 1411, false},
      {"pcm8-mono-8000.wav", "c.WAV", infoWav, ctMono, 64, false},
      {"mp3-in-riff.wav", "mp3 inside.wav", infoMP3, ctJointStereo, 128, false},
      {"pcm24-extensible.wav", "d.wav", infoUnknown, ctUnknown, 0, false},
      // Only .wav names get the WAV reader and only .mp3 and .wav names the MPEG analysis.
      {"pcm16-stereo-44100.wav", "pcm.mp3", infoUnknown, ctUnknown, 0, false},
      {"pcm16-stereo-44100.wav", "pcm.ogg", infoUnknown, ctUnknown, 0, false},
      {"cbr128-info.mp3", "e.flac", infoUnknown, ctUnknown, 0, false},
      {"cbr128-info.mp3", "no extension", infoUnknown, ctUnknown, 0, false},
      {"cbr128-info.mp3", "dotted.mp3.folder/f", infoUnknown, ctUnknown, 0, false},
  };
  // Every case uses a distinct name, so no case overwrites the file of another in the shared
  // folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray bytes = Fixture(c.Fixture);
    const QString path = Put(c.Name, bytes);
    // A new record for each case keeps the read-once-per-name rule from carrying results over
    // between cases.
    TInfoData info;
    info.LoadFromFile(path, false);
    EXPECT_TRUE(info.isLoaded);
    EXPECT_EQ(info.FFileName, path);
    // The file size is set even when the kind stays unknown.
    EXPECT_EQ(info.FileSize, bytes.size());
    EXPECT_EQ(info.InfoType, c.Type);
    EXPECT_EQ(info.Common.ChannelType, c.Channels);
    EXPECT_EQ(info.Common.BitRate, c.BitRate);
    EXPECT_EQ(info.MP3.Exists, c.Type == infoMP3);
    EXPECT_EQ(info.MP3.VBR, c.VBR);
    // An unrecognised file leaves rate and duration at zero, and its hint is the bare path.
    if (c.Type == infoUnknown) {
      EXPECT_EQ(info.Common.SampleRate, 0);
      EXPECT_EQ(info.Common.DurationSec, 0);
      EXPECT_EQ(info.GetHint(), path);
    }
  }
}

// Ogg Vorbis and WMA files made by oggenc and ffmpeg; the figures are those ogginfo and ffprobe
// give. A file of either kind under the other's extension is read by neither.
TEST_F(InfoDataTest, OggAndWmaFiles) {
  struct Case {
    const char* Fixture;
    const char* Name;
    TInfoType Type;
    TChannelType Channels;
    int SampleRate;
    int BitRate;
    double Duration;
  };
  const Case cases[] = {
      {"ogg/tagged.ogg", "a.ogg", infoOGG, ctStereo, 44100, 112, 4.0},
      {"ogg/mono-22050.ogg", "B.OGG", infoOGG, ctMono, 22050, 24, 3.0},
      {"ogg/id3-before.ogg", "id3.ogg", infoOGG, ctStereo, 44100, 112, 4.0},
      {"wma/tagged.wma", "c.wma", infoWMA, ctStereo, 44100, 128, 3.018},
      {"wma/mono-long-title.wma", "D.Wma", infoWMA, ctMono, 22050, 32, 2.042},
      {"wma/stereo-320k.wma", "fast.wma", infoUnknown, ctUnknown, 0, 0, 0},
      {"ogg/tagged.ogg", "ogg.wma", infoUnknown, ctUnknown, 0, 0, 0},
      {"wma/tagged.wma", "wma.ogg", infoUnknown, ctUnknown, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = Put(c.Name, ReadFile(FixturePath(QString::fromLatin1(c.Fixture))));
    TInfoData info;
    info.LoadFromFile(path, false);
    EXPECT_TRUE(info.isLoaded);
    EXPECT_EQ(info.FileSize, QFile(path).size());
    EXPECT_EQ(info.InfoType, c.Type);
    EXPECT_EQ(info.Common.ChannelType, c.Channels);
    EXPECT_EQ(info.Common.SampleRate, c.SampleRate);
    EXPECT_EQ(info.Common.BitRate, c.BitRate);
    // The tolerance is half a millisecond, tighter than the MP3 check.
    EXPECT_NEAR(info.Common.DurationSec, c.Duration, 0.0005);
    EXPECT_FALSE(info.MP3.Exists);
    EXPECT_EQ(info.OGG.Exists, c.Type == infoOGG);
    // Only Ogg files fill the vendor string. Every other kind leaves it empty.
    EXPECT_EQ(info.OGG.Vendor, c.Type == infoOGG ? QStringLiteral("Xiph.Org libVorbis I 20200704 (Reducing Environment)") : QString());
  }
}

TEST_F(InfoDataTest, MissingFileLeavesTheResetStateLoaded) {
  TInfoData info;
  info.LoadFromFile(Put("x.mp3", Fixture("cbr128-info.mp3")), false);
  // This check proves the first load worked, so the cleared fields below come from the failed load
  // and not from a record that was never filled.
  ASSERT_EQ(info.InfoType, infoMP3);
  const QString missing = FDir.filePath("missing.mp3");
  info.LoadFromFile(missing, false);
  EXPECT_TRUE(info.isLoaded);
  EXPECT_EQ(info.FFileName, missing);
  // A missing file still counts as loaded and takes the new name, but with size 0 and the reset
  // kind.
  EXPECT_EQ(info.FileSize, 0);
  EXPECT_EQ(info.InfoType, infoUnknown);
  EXPECT_FALSE(info.MP3.Exists);
  EXPECT_TRUE(info.MP3.Version.isEmpty());
  EXPECT_EQ(info.Common.ChannelType, ctUnknown);
}

TEST_F(InfoDataTest, SameNameIsReadOnceUnlessForced) {
  const QString path = Put("song.mp3", Fixture("cbr128-info.mp3"));
  const QString otherCase = Put("Song.mp3", Fixture("cbr64-mono.mp3"));
  TInfoData info;
  info.LoadFromFile(path, false);
  ASSERT_EQ(info.Common.BitRate, 128);

  // Same name, new contents. Without force the stored 128 remains.
  Put("song.mp3", Fixture("cbr64-mono.mp3"));
  info.LoadFromFile(path, false);
  EXPECT_EQ(info.Common.BitRate, 128);  // not read again
  info.LoadFromFile(path, true);
  EXPECT_EQ(info.Common.BitRate, 64);

  Put("song.mp3", Fixture("cbr128-info.mp3"));
  info.LoadFromFile(path, true);
  // After the forced reload holds 128 again, loading "Song.mp3" without force gives 64. The name
  // differs only in case, so it is treated as a new file and read.
  info.LoadFromFile(otherCase, false);  // a name differing in letter case is another file
  EXPECT_EQ(info.Common.BitRate, 64);
}

TEST(InfoData, SetFileNameTakesTheKindFromTheExtension) {
  struct Case {
    const char* Name;
    TInfoType Type;
  };
  const Case cases[] = {
      {"/m/a.mp3", infoMP3}, {"/m/a.OGG", infoOGG}, {"/m/a.Wma", infoWMA},
      {"/m/a.wav", infoWav}, {"/m/a.flac", infoWav},  // unknown extensions keep the kind
      {"/m.mp3/a", infoWav},
  };
  // One record is reused across cases, so an unrecognised extension keeps the kind from the case
  // before it. "/m/a.flac" stays infoWav after "/m/a.wav". "/m.mp3/a" shows that a dot in a folder
  // name does not count as an extension.
  TInfoData info;
  for (const Case& c : cases) {
    info.SetFileName(c.Name);
    EXPECT_EQ(info.FFileName, c.Name);
    EXPECT_EQ(info.InfoType, c.Type) << c.Name;
  }
  // Setting the name alone never marks the record as loaded.
  EXPECT_FALSE(info.isLoaded);
}

TEST(InfoData, DisplayTexts) {
  struct Case {
    TInfoType Type;
    bool VBR;
    int BitRate;
    int SampleRate;
    TChannelType Channels;
    const char* BitRateText;
    const char* SampleRateText;
    const char* Caption;
    const char* Name;
  };
  // Only MP3 puts CBR or VBR before the bit rate. An unknown kind blanks every text, even with a
  // bit rate of 64. A zero sample rate and ctUnknown give empty rate and channel texts.
  const Case cases[] = {
      {infoMP3, false, 128, 44100, ctJointStereo, "CBR 128 Kbit/s", "44100 Hz", "Channel_JointStereo", "Joint Stereo"},
      {infoMP3, true, 190, 48000, ctStereo, "VBR 190 Kbit/s", "48000 Hz", "Channel_Stereo", "Stereo"},
      {infoWav, false, 1411, 44100, ctDualChannel, "1411 Kbit/s", "44100 Hz", "Channel_DualChannel", "Dual Channel"},
      {infoOGG, false, 112, 32000, ctMono, "112 Kbit/s", "32000 Hz", "Channel_Mono", "Mono"},
      {infoWMA, false, 64, 22050, ctMono, "64 Kbit/s", "22050 Hz", "Channel_Mono", "Mono"},
      {infoUnknown, false, 64, 0, ctUnknown, "", "", "", ""},
      {infoMP3, true, 0, 0, ctUnknown, " Kbit/s", "", "", ""},
  };
  for (const Case& c : cases) {
    TInfoData info;
    info.InfoType = c.Type;
    info.MP3.VBR = c.VBR;
    info.Common.BitRate = c.BitRate;
    info.Common.SampleRate = c.SampleRate;
    info.Common.ChannelType = c.Channels;
    SCOPED_TRACE(c.BitRateText);
    EXPECT_EQ(info.GetBitRate(), c.BitRateText);
    EXPECT_EQ(info.GetSampleRate(), c.SampleRateText);
    EXPECT_EQ(info.GetChannelsCaption(), c.Caption);
    EXPECT_EQ(info.GetChannelsString(), c.Name);
  }
}

TEST(InfoData, HintOfOtherKindsHasNoMPEGLine) {
  TInfoData info;
  info.FFileName = "/m/a.wav";
  info.InfoType = infoWav;
  // The values are set in the order bit rate, duration, channel type, sample rate, as the expected
  // hint confirms.
  info.Common = {1411, 1.0, ctStereo, 44100};
  // A WAV hint stops after the second line because there is no MPEG line.
  EXPECT_EQ(info.GetHint(), "/m/a.wav\n44100 Hz, Channel_Stereo, 1411 Kbit/s");
}

TEST(InfoData, ClearKeepsTheNameAndTheOggVendor) {
  TInfoData info;
  info.FFileName = "/m/a.ogg";
  info.isLoaded = true;
  info.InfoType = infoOGG;
  info.FileSize = 10;
  info.Common = {112, 3.0, ctStereo, 44100};
  info.MP3 = {true, "MPEG 1", "Layer III", true, "LAME"};
  info.OGG = {true, "Xiph.Org libVorbis"};
  // Clear keeps the file name and the Ogg vendor but resets the loaded flag, kind, size, figures
  // and MP3 details.
  info.Clear();
  EXPECT_EQ(info.FFileName, "/m/a.ogg");
  EXPECT_FALSE(info.isLoaded);
  EXPECT_EQ(info.InfoType, infoUnknown);
  EXPECT_EQ(info.FileSize, 0);
  EXPECT_EQ(info.Common.ChannelType, ctUnknown);
  EXPECT_EQ(info.Common.BitRate, 0);
  EXPECT_FALSE(info.MP3.Exists);
  EXPECT_TRUE(info.MP3.Encoder.isEmpty());
  EXPECT_FALSE(info.OGG.Exists);
  EXPECT_EQ(info.OGG.Vendor, "Xiph.Org libVorbis");
}

}  // namespace
}  // namespace tagwright
