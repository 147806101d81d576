#include "app/PlayerProbe.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"
#include "support/FileName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace tagwright {
namespace {

using testing::FixturePath;
using testing::RunTool;

QString Fixture(const char* Name) { return FixturePath(QStringLiteral("player/") + QString::fromUtf8(Name)); }

class PlayerProbe : public ::testing::Test {
protected:
  void SetUp() override {
    testing::RequireSoundOutput();
    ASSERT_TRUE(FFolder.isValid());
  }

  // Runs the encoder as the run does (source, target, "-b", bit rate) and returns the target.
  QString Encode(const QString& Source, const QString& TargetName) {
    const QString target = FFolder.filePath(TargetName);
    RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), Source, target, QStringLiteral("-b"), QStringLiteral("128")});
    return target;
  }

  QString Copy(const char* FixtureName, const QString& Name) {
    const QString target = FFolder.filePath(Name);
    EXPECT_TRUE(QFile::copy(Fixture(FixtureName), target));
    return target;
  }

  // A copy of File whose bytes from half its size on are replaced: cut off there (Junk false), or
  // overwritten by as many bytes of junk (Junk true). Its headers still state the full length.
  QString Damaged(const QString& File, bool Junk) {
    const QByteArray whole = testing::ReadFile(File);
    const qsizetype half = whole.size() / 2;
    const QByteArray bytes = Junk ? testing::JunkFilled(whole, half) : whole.left(half);
    return testing::WriteFile(FFolder.path(), QFileInfo(File).fileName() + (Junk ? ".junk.tmp" : ".cut.tmp"), bytes);
  }

  QTemporaryDir FFolder;
  TPlayerProbe FProbe;
};

struct TProbeCase {
  const char* File;
  bool Playable;
  const char* Backend;  // the library that read the file, or tried last
  const char* Error;
  const char* Reason;  // the stable name of LastReason's code
};

constexpr TProbeCase kFiles[] = {
    {"cbr128.mp3", true, "mpg123", "", "plays"},
    {"vbr.mp3", true, "mpg123", "", "plays"},
    {"cbr128-noheader.mp3", true, "mpg123", "", "plays"},
    {"mpeg2-22khz.mp3", true, "mpg123", "", "plays"},
    {"id3v2.mp3", true, "mpg123", "", "plays"},
    {"junk30k.mp3", true, "mpg123", "", "plays"},
    {"junk100k.mp3", false, "FFmpeg", "The file's content is not a known media format.", "no-audio"},
    {"truncated-half.mp3", true, "mpg123", "", "plays"},  // its Info frame states the full length
    {"pcm.wav", true, "sndfile", "", "plays"},
    {"mp3-in-riff.wav", true, "mpg123", "", "plays"},
    {"pad-chunk-zero-data.wav", true, "sndfile", "", "plays"},
    {"flac.flac", true, "sndfile", "", "plays"},
    {"vorbis.ogg", true, "sndfile", "", "plays"},
    {"aiff.aiff", true, "sndfile", "", "plays"},
    {"aac.m4a", true, "FFmpeg", "", "plays"},
    {"adts.aac", true, "FFmpeg", "", "plays"},
    {"ac3.ac3", true, "FFmpeg", "", "plays"},
    {"wma.wma", true, "FFmpeg", "", "plays"},
    {"cbr128.mp3.tmp", true, "FFmpeg", "", "plays"},
    {"zero-length-header.wav", false, "sndfile", "", "no-length"},  // opens, but states no length
    {"empty.mp3", false, "mpg123", "The file is empty (0 bytes)", "empty-file"},
    {"100-bytes.mp3", false, "FFmpeg", "The file's content is not a known media format.", "no-audio"},
    {"text.mp3", false, "FFmpeg", "The file's content is not a known media format.", "no-audio"},
    {"missing.mp3", false, "mpg123", "The file was not found", "not-found"},
};

TEST_F(PlayerProbe, WhichFilesPlay) {
  for (const TProbeCase& c : kFiles) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(FProbe.IsPlayable(Fixture(c.File)), c.Playable);
    EXPECT_EQ(FProbe.LastBackend(), QString::fromUtf8(c.Backend));
    EXPECT_EQ(FProbe.LastError(), QString::fromUtf8(c.Error));
    EXPECT_EQ(ReasonName(FProbe.LastReason().Code), QString::fromUtf8(c.Reason));
    if (c.Playable)
      EXPECT_GT(FProbe.LastDurationSec(), 9.9);
    else
      EXPECT_EQ(FProbe.LastDurationSec(), 0);
    EXPECT_FALSE(FProbe.Player().IsLoaded()) << "the probe always closes the player";
  }
}

TEST_F(PlayerProbe, AFolderNamedLikeASongIsNoFile) {
  ASSERT_TRUE(QDir(FFolder.path()).mkdir(QStringLiteral("album.mp3")));
  EXPECT_FALSE(FProbe.IsPlayable(FFolder.filePath(QStringLiteral("album.mp3"))));
  EXPECT_EQ(FProbe.LastReason().Code, TReasonCode::NotAFile);
}

// The decoders take a file they may not read for one without audio; the system knows better.
TEST_F(PlayerProbe, AFileThatMayNotBeReadIsUnreadableWithTheSystemsReason) {
  const QString song = Copy("cbr128.mp3", QStringLiteral("locked.mp3"));
  ASSERT_TRUE(QFile::setPermissions(song, QFileDevice::WriteOwner));
  const testing::ScopedNoFileOverride asUser;
  EXPECT_FALSE(FProbe.IsPlayable(song));
  const TReason reason = FProbe.LastReason();
  EXPECT_EQ(reason.Code, TReasonCode::Unreadable);
  EXPECT_EQ(reason.Errno, EACCES);
  EXPECT_EQ(CauseName(reason.Errno), QStringLiteral("permission-denied"));
  EXPECT_EQ(ReasonSentence(reason, TLangText(false)), "The file could not be read: " + SystemReason(EACCES));
  EXPECT_EQ(ReasonName(reason.Code), QStringLiteral("unreadable"));
  EXPECT_EQ(ReasonCodeOf(QStringLiteral("unreadable")), TReasonCode::Unreadable);
}

TEST_F(PlayerProbe, ARelativeNameIsAFileWhateverItBeginsWith) {
  const QString old = QDir::currentPath();
  Copy("cbr128.mp3", QStringLiteral("http-live.mp3"));
  QDir::setCurrent(FFolder.path());
  const bool playable = FProbe.IsPlayable(QStringLiteral("http-live.mp3"));
  QDir::setCurrent(old);
  EXPECT_TRUE(playable) << FProbe.LastError().toStdString();
  EXPECT_EQ(FProbe.LastBackend(), QStringLiteral("mpg123"));
}

TEST_F(PlayerProbe, WithoutASoundDeviceNothingPlaysUnlessTheCheckIsOff) {
  const testing::ScopedDeviceLists noSound(testing::NoSoundDevices());
  TPlayerProbe probe;
  EXPECT_FALSE(probe.IsPlayable(Fixture("cbr128.mp3")));
  EXPECT_EQ(probe.LastError(), QStringLiteral("There is no sound output device"));
  EXPECT_EQ(probe.LastReason().Code, TReasonCode::NoSoundOutput);

  const testing::ScopedValue<bool> noCheck(SoundDeviceRequired, SetSoundDeviceRequired, false);
  EXPECT_TRUE(probe.IsPlayable(Fixture("cbr128.mp3")));
  EXPECT_TRUE(probe.IsPlayable(Fixture("cbr128.mp3.tmp")));
  EXPECT_EQ(probe.LastError(), QString());
}

TEST_F(PlayerProbe, LengthsAgreeOnlyForAFullReencode) {
  const QString wav = Fixture("pcm.wav");
  const QString mp3 = Copy("cbr128.mp3", QStringLiteral("song.mp3"));
  const QString junk = Copy("junk100k.mp3", QStringLiteral("junk.mp3"));
  const QString aac = Copy("aac.m4a", QStringLiteral("aac.m4a"));
  const QString reencoded = Encode(mp3, QStringLiteral("song.mp3.tmp"));
  const QByteArray song = testing::ReadFile(mp3);
  const QString joined = testing::WriteFile(FFolder.path(), QStringLiteral("joined.mp3"), song + song);
  const struct {
    const char* What;
    QString Source;
    QString Encoded;
    bool Agree;
  } cases[] = {
      {"WAV re-encoded", wav, Encode(wav, QStringLiteral("pcm.wav.tmp")), true},
      {"MP3 re-encoded", mp3, reencoded, true},
      {"MP3 files joined, re-encoded", joined, Encode(joined, QStringLiteral("joined.mp3.tmp")), true},
      // lame stops after a fraction of a second of the junk it cannot get past; the result plays.
      {"cut off by the encoder", junk, Encode(junk, QStringLiteral("junk.mp3.tmp")), false},
      // lame takes data it cannot read for raw samples and encodes noise.
      {"noise from the encoder", aac, Encode(aac, QStringLiteral("aac.m4a.tmp")), false},
      {"cut off afterwards", wav, Fixture("truncated-half.mp3"), false},
      // The encoder's Info header still states the full length: only the frames tell.
      {"encoded file cut short", mp3, Damaged(reencoded, false), false},
      {"encoded file half junk", mp3, Damaged(reencoded, true), false},
      {"source half junk", Damaged(mp3, true), reencoded, false},
      {"encoded file undecodable", wav, Fixture("text.mp3"), false},
      {"source undecodable", Fixture("text.mp3"), Fixture("text.mp3"), false},
      {"source missing", FFolder.filePath("missing.wav"), wav, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(FProbe.LengthsAgree(c.Source, c.Encoded), c.Agree);
  }
  // What makes the noise dangerous: the probe alone lets it through.
  EXPECT_TRUE(FProbe.IsPlayable(cases[4].Encoded));
}

TEST_F(PlayerProbe, LengthsMayDifferByAQuarterSecondOrTwoPercentOfTheSource) {
  const QString shortSource = FFolder.filePath("short.wav");
  const QString longSource = FFolder.filePath("long.wav");
  RunTool("sox", {"-q", "-n", "-r", "8000", "-c", "1", "-b", "16", shortSource, "synth", "10", "sine", "440"});
  RunTool("sox", {"-q", "-n", "-r", "8000", "-c", "1", "-b", "16", longSource, "synth", "100", "sine", "440"});
  const auto trimmed = [&](const QString& Source, const char* Seconds) {
    const QString target = FFolder.filePath(QStringLiteral("trimmed-%1.wav").arg(Seconds));
    RunTool("sox", {Source, target, "trim", "0", Seconds});
    return target;
  };
  const struct {
    const QString& Source;
    const char* EncodedSeconds;
    bool Agree;
  } cases[] = {
      {shortSource, "9.8", true},    // 0.2 s short: the encoder's delay and padding are less
      {shortSource, "9.6", false},   // 0.4 s short
      {longSource, "98.5", true},    // 1.5 s short, within 2 s (2% of 100 s)
      {longSource, "97.5", false},   // 2.5 s short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.EncodedSeconds);
    EXPECT_EQ(FProbe.LengthsAgree(c.Source, trimmed(c.Source, c.EncodedSeconds)), c.Agree);
  }
  // Longer counts as much as shorter.
  EXPECT_FALSE(FProbe.LengthsAgree(trimmed(shortSource, "9.6"), shortSource));
}

}  // namespace
}  // namespace tagwright
