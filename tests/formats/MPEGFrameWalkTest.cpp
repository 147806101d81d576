/*
 * Tests the MPEG frame walker on byte streams built from frames of a known length and from tags.
 * Each stream is wrapped in a QBuffer, and the test checks the walker's counts of frames, junk,
 * skipped, trailing and missing bytes against values worked out from how the stream was built. The
 * encoded suite runs sox and lame once to make real files in a shared temporary folder. It then
 * spoils copies of those files and requires the walker to flag the same files that mp3val and
 * mpg123 warn about.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <functional>

#include "common/TestSupport.h"
#include "TagBytes.h"
#include "formats/MPEGFrameWalk.h"

namespace tagwright {
namespace {

using testing::ApeTag;
using testing::ID3v1Tag;
using testing::ID3v2Tag;
using testing::Lyrics3Tag;
using testing::ReadFile;
using testing::RunTool;
using testing::WriteFile;
using THeader = std::array<quint8, 4>;

// MPEG 1 Layer III, 44100 Hz, 128 kbit/s, joint stereo: 417 bytes a frame.
constexpr THeader kJoint128{0xFF, 0xFB, 0x90, 0x44};
// 144 * 128000 / 44100 is 417.96, which truncates to 417; byte 0x90 has the padding bit clear, so
// no byte is added.
constexpr int kJoint128Length = 417;
// The same at 48000 Hz (384 bytes): a frame of another stream.
constexpr THeader k48k{0xFF, 0xFB, 0x94, 0x44};

// Copies the four header bytes into a QByteArray, so headers can be joined with the + operator.
QByteArray Header(const THeader& H) { return QByteArray(reinterpret_cast<const char*>(H.data()), 4); }

// Count frames whose bodies hold 'U', which never looks like a frame header.
QByteArray Frames(int Count, const THeader& H = kJoint128, int Length = kJoint128Length) {
  // The body is Length - 4 bytes, so each frame including its header is exactly Length bytes, and
  // Count frames are exactly Count * Length bytes.
  return (Header(H) + QByteArray(Length - 4, 'U')).repeated(Count);
}

// A first frame with an Info header (as LAME writes) stating Count audio frames.
QByteArray InfoFrame(quint32 Count) {
  // In an MPEG 1 stereo frame the Info tag follows the 4-byte header and 32 bytes of side
  // information, at offset 36. The zero body never resembles a header.
  QByteArray frame = Header(kJoint128) + QByteArray(kJoint128Length - 4, '\0');
  frame.replace(36, 4, "Info");
  frame[36 + 7] = 0x01;  // flags: frame count present
  // Writes the count big-endian after the 4-byte flags; a Count of 20 gives the bytes 00 00 00 14.
  for (int i = 0; i < 4; ++i) frame[36 + 8 + i] = char(Count >> (24 - 8 * i));
  return frame;
}

// Takes the bytes by value because QBuffer needs a non-const QByteArray. A failed read is
// reported, but the walk is still returned, so the following checks still run.
TMPEGFrameWalk Walk(QByteArray Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  TMPEGFrameWalk walk;
  EXPECT_TRUE(walk.ReadFromDevice(buffer));
  return walk;
}

TEST(MPEGFrameWalk, FindsWhatIsWrongWithTheStream) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    qint64 Frames, Junk, SyncLosses, Skipped, Trailing, Missing;
    bool Truncated;
    int Percent;
  };
  // 20 * 417 - 100 = 8240 bytes: 19 whole frames, then a frame with only 317 of its 417 bytes, so
  // 100 bytes are missing.
  const QByteArray cut = Frames(20).left(20 * kJoint128Length - 100);
  // The Info frame itself is not counted among the frames. The percentage is found frames over
  // stated frames, truncated: 20 of 21 gives 95, and 17 of 20 gives 85. Junk counts only before
  // the first frame; later gaps count as skipped bytes plus one sync loss. Cutting inside the last
  // header leaves 417 - 2 = 415 bytes missing.
  const Case cases[] = {
      {"clean", Frames(20), 20, 0, 0, 0, 0, 0, false, 100},
      {"clean between tags", ID3v2Tag(1000) + Frames(20) + ApeTag(50) + ID3v1Tag(), 20, 0, 0, 0, 0, 0, false, 100},
      {"stacked ID3v2 tags", ID3v2Tag(1000) + ID3v2Tag(300) + Frames(20), 20, 0, 0, 0, 0, 0, false, 100},
      {"Lyrics3 tag before ID3v1", Frames(20) + "LYRICSBEGINabc" + "000014LYRICS200" + ID3v1Tag(), 20, 0, 0, 0, 0, 0, false, 100},
      {"Info header states all frames", InfoFrame(20) + Frames(20), 20, 0, 0, 0, 0, 0, false, 100},
      {"one frame fewer than stated is allowed", InfoFrame(21) + Frames(20), 20, 0, 0, 0, 0, 0, false, 95},
      {"junk after the ID3v2 tag", ID3v2Tag(100) + QByteArray(3000, 'j') + Frames(20), 20, 3000, 0, 0, 0, 0, false, 100},
      {"a header-like pattern in the junk", QByteArray("\xFF\xFB\x90\x44", 4) + QByteArray(96, 'j') + Frames(20), 20, 100, 0, 0, 0, 0, false, 100},
      {"sync lost in the middle", Frames(10) + QByteArray(1500, 'x') + Frames(10), 20, 0, 1, 1500, 0, 0, false, 100},
      {"a frame of another stream in the middle", Frames(10) + Frames(1, k48k, 384) + Frames(10), 20, 0, 1, 384, 0, 0, false, 100},
      {"junk after the last frame", Frames(20) + QByteArray(700, 'x') + ID3v1Tag(), 20, 0, 0, 0, 700, 0, false, 100},
      {"last frame cut short", cut, 19, 0, 0, 0, 0, 100, true, 100},
      {"cut inside a header", Frames(20) + Header(kJoint128).left(2), 20, 0, 0, 0, 0, kJoint128Length - 2, true, 100},
      {"a tenth of the stated frames", InfoFrame(100) + Frames(10), 10, 0, 0, 0, 0, 0, true, 10},
      {"cut short and fewer than stated", InfoFrame(100) + cut, 19, 0, 0, 0, 0, 100, true, 19},
      {"zeros where the rest should be (a download cut off)", InfoFrame(20) + Frames(10) + QByteArray(10 * kJoint128Length, '\0'),
       10, 0, 0, 0, 10 * kJoint128Length, 0, true, 50},
      // The frames missing from the count lie in the hole; the end of the audio is all there.
      {"frames overwritten in the middle", InfoFrame(20) + Frames(8) + QByteArray(3 * kJoint128Length, 'x') + Frames(9),
       17, 0, 1, 3 * kJoint128Length, 0, 0, false, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMPEGFrameWalk walk = Walk(c.Bytes);
    EXPECT_TRUE(walk.FoundAudio());
    EXPECT_EQ(walk.Frames(), c.Frames);
    EXPECT_EQ(walk.JunkBytes(), c.Junk);
    EXPECT_EQ(walk.SyncLosses(), c.SyncLosses);
    EXPECT_EQ(walk.SkippedBytes(), c.Skipped);
    EXPECT_EQ(walk.TrailingBytes(), c.Trailing);
    EXPECT_EQ(walk.MissingBytes(), c.Missing);
    EXPECT_EQ(walk.Truncated(), c.Truncated);
    EXPECT_EQ(walk.StatedPercent(), c.Percent);
    // Skipped and missing bytes are not listed separately, because in every case skipped bytes
    // come with a sync loss and missing bytes come with truncation.
    EXPECT_EQ(walk.HasProblems(), c.Junk + c.SyncLosses + c.Trailing > 0 || c.Truncated);
  }
}

// After the last frame, tags of every kind are passed over by the size they state, wherever they
// stand; bytes that are neither a frame nor a tag are counted from the first of them on.
TEST(MPEGFrameWalk, BytesAfterTheAudio) {
  const QByteArray zeros(500, '\0');
  // A block of 4 + 223 = 227 bytes that begins with TAG+.
  const QByteArray enhanced = "TAG+" + QByteArray(223, ' ');
  QByteArray id3v2TooLong = ID3v2Tag(300);
  // Byte 6 is the highest of the four 7-bit size bytes; setting it to 1 adds 1 << 21 bytes to the
  // stated size.
  id3v2TooLong[6] = 0x01;  // states 2 MiB more
  QByteArray apeTooLong = ApeTag(300);
  // Byte 15 is the top byte of the little-endian size field at offset 12 of the APEv2 block at the
  // start of the tag; 0x7F there states about 2 GiB.
  apeTooLong[12 + 3] = 0x7F;  // the header states 2 GiB
  QByteArray lyricsMisstated = Lyrics3Tag(300);
  // A Lyrics3 v2 tag ends with six size digits followed by the nine characters LYRICS200, so the
  // size field starts 15 bytes from the end; 000100 no longer matches the tag.
  lyricsMisstated.replace(lyricsMisstated.size() - 15, 6, "000100");
  const struct {
    const char* Name;
    QByteArray After;
    qint64 Trailing;
  } cases[] = {
      {"nothing", {}, 0},
      {"ID3v1", ID3v1Tag(), 0},
      {"APEv2 and ID3v1", ApeTag(300) + ID3v1Tag(), 0},
      {"APEv2 without header and ID3v1", ApeTag(300, false) + ID3v1Tag(), 0},
      {"APEv2 alone", ApeTag(300), 0},
      {"Lyrics3 v2 and ID3v1", Lyrics3Tag(4096) + ID3v1Tag(), 0},
      {"Lyrics3 v2, APEv2 and ID3v1", Lyrics3Tag(4096) + ApeTag(300) + ID3v1Tag(), 0},
      {"APEv2, Lyrics3 v2 and ID3v1", ApeTag(300) + Lyrics3Tag(4096) + ID3v1Tag(), 0},
      {"ID3v2 appended", ID3v2Tag(2000), 0},
      {"ID3v2 with footer appended, then ID3v1", ID3v2Tag(2000, 0x10) + ID3v1Tag(), 0},
      {"ID3v1 twice", ID3v1Tag() + ID3v1Tag(), 0},
      {"enhanced TAG+ block and ID3v1", enhanced + ID3v1Tag(), 0},
      // No size to pass it over by: what follows may be the tag's.
      {"Lyrics3 v1", "LYRICSBEGINsome words LYRICSEND" + ID3v1Tag(), 0},
      {"Lyrics3 v2 stating a wrong size", lyricsMisstated + zeros, 0},

      {"zeros", QByteArray(100, '\0'), 100},
      {"ID3v1, then zeros", ID3v1Tag() + zeros, 500},
      {"ID3v1, then 0x55 bytes", ID3v1Tag() + QByteArray(500, 0x55), 500},
      {"APEv2 and ID3v1, then zeros", ApeTag(300) + ID3v1Tag() + zeros, 500},
      {"Lyrics3 v2 and ID3v1, then zeros", Lyrics3Tag(4096) + ID3v1Tag() + zeros, 500},
      {"ID3v2 appended, then zeros", ID3v2Tag(2000) + zeros, 500},
      {"ID3v1 twice, then zeros", ID3v1Tag() + ID3v1Tag() + zeros, 500},
      {"junk before APEv2 and ID3v1", QByteArray(700, 'x') + ApeTag(300) + ID3v1Tag(), 700},
      {"junk before a footed ID3v2 and ID3v1", QByteArray(700, 'x') + ID3v2Tag(2000, 0x10) + ID3v1Tag(), 700},
      {"ID3v1 cut short", ID3v1Tag().left(100), 100},
      {"ID3v2 stating more than the file holds", id3v2TooLong, 300},
      {"APEv2 stating more than the file holds", apeTooLong + zeros, apeTooLong.size() + 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Twenty clean frames come first in every case, so whatever the walk counts as trailing can
    // only come from After.
    const TMPEGFrameWalk walk = Walk(Frames(20) + c.After);
    EXPECT_EQ(walk.Frames(), 20);
    EXPECT_EQ(walk.TrailingBytes(), c.Trailing);
    EXPECT_EQ(walk.HasProblems(), c.Trailing > 0);
  }
}

// The stated count may be exceeded by one frame. Joining two files gives 41 frames against 20
// stated, and that counts as a problem without truncation.
TEST(MPEGFrameWalk, MoreFramesThanStated) {
  const struct {
    const char* Name;
    QByteArray Bytes;
    bool More;
  } cases[] = {
      {"two files joined", InfoFrame(20) + Frames(20) + InfoFrame(20) + Frames(20), true},
      {"one frame more is allowed", InfoFrame(20) + Frames(21), false},
      {"no statement", Frames(50), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMPEGFrameWalk walk = Walk(c.Bytes);
    EXPECT_EQ(walk.MoreThanStated(), c.More);
    EXPECT_EQ(walk.HasProblems(), c.More);
    EXPECT_FALSE(walk.Truncated());
  }
}

TEST(MPEGFrameWalk, NoAudioIsNoFinding) {
  // A single header with no second header one frame length later is not taken as audio.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("ID3"), ID3v2Tag(500) + ID3v1Tag(), QByteArray(5000, 'x'),
                                  Header(kJoint128) + QByteArray(1000, 'x')}) {
    const TMPEGFrameWalk walk = Walk(bytes);
    EXPECT_FALSE(walk.FoundAudio());
    EXPECT_FALSE(walk.HasProblems());
  }
}

// 3000 frames of 417 bytes come to about 1.25 MB, so the 5000-byte gap and the frames around it
// are read in more than one block.
TEST(MPEGFrameWalk, StreamsLongerThanOneReadBlock) {
  // A megabyte and more of frames, with the damage across the boundaries of the walk's reads.
  const QByteArray bytes = Frames(1500) + QByteArray(5000, 'x') + Frames(1500);
  const TMPEGFrameWalk walk = Walk(bytes);
  EXPECT_EQ(walk.Frames(), 3000);
  EXPECT_EQ(walk.SkippedBytes(), 5000);
  EXPECT_EQ(walk.SyncLosses(), 1);
}

TEST(MPEGFrameWalk, UnreadableDeviceFails) {
  QByteArray bytes = Frames(5);
  // The buffer is never opened, so the read must fail and leave no audio found.
  QBuffer closed(&bytes);
  TMPEGFrameWalk walk;
  EXPECT_FALSE(walk.ReadFromDevice(closed));
  EXPECT_FALSE(walk.FoundAudio());
}

// Real encoder output, spoiled the ways a library's files are, must be judged as the stream
// checkers of other programs judge it: mp3val warns about each spoiled file (mpg123 about the
// truncated and the damaged one too), and about none of the good ones, and neither does the walk.
class MPEGFrameWalkEncoded : public ::testing::Test {
protected:
  // Runs once for the whole suite. Every test in it shares the files in Dir, which stays alive
  // until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    Dir = new QTemporaryDir;
    const QString d = Dir->path() + '/';
    // Four seconds of a 440 Hz sine: about 4 * 44100 / 1152, or 153, frames, which is why
    // StatedFrames is expected to exceed 100.
    RunTool("sox", {"-n", "-r", "44100", "-c", "2", d + "stereo.wav", "synth", "4", "sine", "440"});
    RunTool("sox", {"-n", "-r", "22050", "-c", "1", d + "mono.wav", "synth", "4", "sine", "300"});
    RunTool("lame", {"--quiet", "-b", "128", d + "stereo.wav", d + "cbr.mp3"});
    RunTool("lame", {"--quiet", "-V", "4", d + "stereo.wav", d + "vbr.mp3"});
    // 22050 Hz is an MPEG 2 sample rate, so this file tests the other version and its frames of
    // 576 samples, about 153 frames again.
    RunTool("lame", {"--quiet", "-b", "64", d + "mono.wav", d + "mpeg2.mp3"});
    RunTool("lame", {"--quiet", "-V", "2", "--add-id3v2", "--tt", "Title", "--ta", "Artist", d + "stereo.wav", d + "tagged.mp3"});
    // Tags after the audio that both checkers know.
    WriteFile(Dir->path(), "id3v1.mp3", ReadFile(d + "cbr.mp3") + ID3v1Tag());
    WriteFile(Dir->path(), "ape.mp3", ReadFile(d + "cbr.mp3") + ApeTag(300) + ID3v1Tag());
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  static QString Path(const QString& Name) { return Dir->path() + '/' + Name; }

  // Keeps only the WARNING lines from mp3val, dropping the one about unsupported tags; an empty
  // result means mp3val found nothing wrong.
  static QString Checkers(const QString& File) {
    const QByteArray mp3val = RunTool("mp3val", {File});
    QStringList warnings;
    for (const QByteArray& line : mp3val.split('\n'))
      if (line.startsWith("WARNING") && !line.contains("No supported tags")) warnings << QString::fromUtf8(line);
    return warnings.join('\n');
  }
  static QByteArray Mpg123(const QString& File) {
    QProcess mpg123;
    // -t makes mpg123 decode without playing; its complaints go to standard error.
    // waitForFinished(-1) waits without a time limit.
    mpg123.start("mpg123", {"-t", File});
    mpg123.waitForFinished(-1);
    return mpg123.readAllStandardError();
  }
  static TMPEGFrameWalk WalkFile(const QString& File) {
    TMPEGFrameWalk walk;
    EXPECT_TRUE(walk.ReadFromFile(File));
    return walk;
  }

  // An inline static member, so the pointer needs no definition outside the class.
  static inline QTemporaryDir* Dir = nullptr;
};

TEST_F(MPEGFrameWalkEncoded, GoodFilesAreNotReported) {
  for (const char* name : {"cbr.mp3", "vbr.mp3", "mpeg2.mp3", "tagged.mp3", "id3v1.mp3", "ape.mp3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Checkers(Path(name)), QString());
    // Matching "arning" catches both Warning and warning.
    EXPECT_FALSE(Mpg123(Path(name)).contains("arning"));
    const TMPEGFrameWalk walk = WalkFile(Path(name));
    EXPECT_TRUE(walk.FoundAudio());
    EXPECT_GT(walk.StatedFrames(), 100);  // LAME states the length in its Info or Xing header
    EXPECT_FALSE(walk.HasProblems()) << walk.Frames() << " of " << walk.StatedFrames();
  }
}

TEST_F(MPEGFrameWalkEncoded, SpoiledFilesAreReportedAsOthersReportThem) {
  // The size of the ID3v2 tag that LAME wrote at the start of tagged.mp3.
  const auto tagSize = [](const QByteArray& B) {
    // Ten header bytes plus the synchsafe size in bytes 6 to 9, seven bits each; for example 00 00
    // 02 01 gives 10 + 2 * 128 + 1 = 267.
    return 10 + (B[6] & 0x7F) * (1 << 21) + (B[7] & 0x7F) * (1 << 14) + (B[8] & 0x7F) * (1 << 7) + (B[9] & 0x7F);
  };
  struct Case {
    const char* Name;
    const char* Source;
    std::function<QByteArray(const QByteArray&)> Spoil;
    const char* Mpg123Says;  // empty where mpg123 passes over it quietly
    std::function<bool(const TMPEGFrameWalk&)> Found;
  };
  // The junk strings are 6 bytes each, so 300 copies make 1800 bytes and 250 copies make 1500.
  // Cutting at byte 20000 lands inside a frame, so the rest of that frame, at most one 418-byte
  // padded frame, is skipped along with the inserted bytes.
  const Case cases[] = {
      {"cut to a tenth", "cbr.mp3", [](const QByteArray& B) { return B.left(B.size() / 10); }, "stream size off",
       [](const TMPEGFrameWalk& W) { return W.Truncated() && W.StatedPercent() >= 9 && W.StatedPercent() <= 10; }},
      {"VBR cut to a half", "vbr.mp3", [](const QByteArray& B) { return B.left(B.size() / 2); }, "stream size off",
       [](const TMPEGFrameWalk& W) { return W.Truncated() && W.StatedPercent() < 60; }},
      {"junk before the audio", "cbr.mp3", [](const QByteArray& B) { return QByteArray("junk! ").repeated(300) + B; }, "",
       [](const TMPEGFrameWalk& W) { return W.JunkBytes() == 1800 && !W.Truncated(); }},
      {"junk after the ID3v2 tag", "tagged.mp3",
       [&](const QByteArray& B) { return B.left(tagSize(B)) + QByteArray(777, '\x01') + B.mid(tagSize(B)); }, "",
       [](const TMPEGFrameWalk& W) { return W.JunkBytes() == 777; }},
      {"junk in the middle", "cbr.mp3",
       [](const QByteArray& B) { return B.left(20000) + QByteArray("damage").repeated(250) + B.mid(20000); },
       "Illegal Audio-MPEG-Header",
       [](const TMPEGFrameWalk& W) { return W.SyncLosses() == 1 && W.SkippedBytes() >= 1500 && W.SkippedBytes() < 1500 + 418; }},
      {"zeros after the ID3v1 tag", "cbr.mp3", [](const QByteArray& B) { return B + ID3v1Tag() + QByteArray(500, '\0'); },
       "Illegal Audio-MPEG-Header", [](const TMPEGFrameWalk& W) { return W.TrailingBytes() == 500 && !W.Truncated(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case overwrites the same spoiled.mp3, so the file always holds only the current case.
    const QString file = WriteFile(Dir->path(), QStringLiteral("spoiled.mp3"), c.Spoil(ReadFile(Path(c.Source))));
    EXPECT_NE(Checkers(file), QString());
    // An empty string starts with '\0', so the mpg123 check is left out where mpg123 stays quiet.
    if (*c.Mpg123Says) {
      // mpg123 runs a second time only to print its output when the check fails.
      EXPECT_TRUE(Mpg123(file).contains(c.Mpg123Says)) << Mpg123(file).constData();
    }
    const TMPEGFrameWalk walk = WalkFile(file);
    EXPECT_TRUE(walk.HasProblems());
    EXPECT_TRUE(c.Found(walk)) << "frames " << walk.Frames() << "/" << walk.StatedFrames() << ", junk "
                               << walk.JunkBytes() << ", skipped " << walk.SkippedBytes() << ", missing "
                               << walk.MissingBytes();
  }
}

}  // namespace
}  // namespace tagwright
