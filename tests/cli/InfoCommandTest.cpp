/*
 * Tests of the info command, mostly run inside this process: RunInfo points the process's standard
 * output and error descriptors at temporary files through two TCapture objects, calls
 * RunInfoCommand, and hands back the exit status with both captured streams. Each test then reads
 * the output either as one JSON object per line through JsonLines, or as plain text split into
 * blocks and lines. Stream fixtures are found through Fixture, under "streaminfo/". Together the
 * tests pin down the exit statuses (0 when every file was read, 1 when one was not, 2 for bad
 * usage), the shape of the info, tags and probe objects, the text layout and how options are
 * parsed. The FIFO test alone starts the built program as its own process, so that a hang can be
 * timed out and killed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/InfoCommand.h"
#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"
#include "support/FileName.h"

namespace tagwright {
namespace {

using testing::FixturePath;

// The outcome of one run: the exit status and the raw bytes written to standard output and
// standard error.
struct TRun {
  int Status;
  QByteArray Out;
  QByteArray Err;
};

// Sends a standard stream to a file for the object's life.
class TCapture {
public:
  // The stream is flushed before dup2 so that text already buffered for the old target is not
  // written into the capture file. dup keeps a copy of the original target so that Take can put it
  // back.
  TCapture(std::FILE* Stream, int Fd) : FStream(Stream), FFd(Fd) {
    EXPECT_TRUE(FFile.open());
    std::fflush(FStream);
    FSaved = dup(FFd);
    dup2(FFile.handle(), FFd);
  }
  // Flushes first, so that output the stream still buffers reaches the capture file before the
  // descriptor is restored. It then restores and closes the saved descriptor and reads the file
  // from its start. The saved copy is closed here, so Take is meant to be called once per object.
  QByteArray Take() {
    std::fflush(FStream);
    dup2(FSaved, FFd);
    close(FSaved);
    FFile.seek(0);
    return FFile.readAll();
  }

private:
  std::FILE* FStream;
  // The descriptor number behind FStream, such as STDOUT_FILENO for stdout; this is what dup2
  // redirects.
  int FFd;
  // The duplicate of the descriptor's original target; it stays -1 until the constructor sets it.
  int FSaved = -1;
  // The file that receives the output; QTemporaryFile removes it when the object is destroyed.
  QTemporaryFile FFile;
};

// Runs the command in this process with its standard output and error sent to files.
TRun RunInfo(const QStringList& Arguments) {
  // Both captures exist before the command starts, so every byte it writes to either stream is
  // caught.
  TCapture out(stdout, STDOUT_FILENO), err(stderr, STDERR_FILENO);
  const int status = RunInfoCommand(Arguments);
  // A braced list is evaluated left to right, so standard output is taken and restored before
  // standard error.
  return {status, out.Take(), err.Take()};
}

// For example, Fixture("vbr-xing.mp3") gives FixturePath("streaminfo/vbr-xing.mp3").
QString Fixture(const char* Name) { return FixturePath(QStringLiteral("streaminfo/") + Name); }

// Empty pieces are skipped, including the one after the final newline. A line that fails to parse
// is reported, and its empty object is still appended, so the line count stays the same.
QList<QJsonObject> JsonLines(const QByteArray& Out) {
  QList<QJsonObject> lines;
  for (const QByteArray& line : Out.split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    lines << document.object();
  }
  return lines;
}

TEST(InfoCommand, JsonLinePerFileAlsoForUnreadableOnes) {
  const QString missing = QStringLiteral("/nonexistent/gone.mp3");
  const TRun run = RunInfo({"--json", Fixture("vbr-xing.mp3"), Fixture("pcm8-mono-8000.wav"), missing});
  // Two files are read and one is missing, so the status is 1, yet each of the three files still
  // gets its own line.
  EXPECT_EQ(run.Status, 1);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 3);

  EXPECT_EQ(lines[0]["file"].toString(), Fixture("vbr-xing.mp3"));
  const QJsonObject mp3 = lines[0]["info"].toObject();
  EXPECT_TRUE(mp3["loaded"].toBool());
  EXPECT_EQ(mp3["type"].toString(), "mp3");
  // The reported size is compared with the file's size on disk.
  EXPECT_EQ(mp3["size"].toInt(), QFileInfo(Fixture("vbr-xing.mp3")).size());
  EXPECT_NEAR(mp3["duration"].toDouble(), 12.04, 0.01);
  EXPECT_EQ(mp3["bitrate"].toInt(), 102);
  EXPECT_EQ(mp3["samplerate"].toInt(), 44100);
  EXPECT_EQ(mp3["channels"].toString(), "Joint Stereo");
  EXPECT_EQ(mp3["mp3"].toObject(), (QJsonObject{{"version", "MPEG 1"},
                                                {"layer", "Layer III"},
                                                {"vbr", true},
                                                {"encoder", "LAME 3.10"}}));
  // An object for another stream type is null rather than absent.
  EXPECT_TRUE(mp3["ogg"].isNull());

  const QJsonObject wav = lines[1]["info"].toObject();
  EXPECT_EQ(wav["type"].toString(), "wav");
  EXPECT_EQ(wav["channels"].toString(), "Mono");
  EXPECT_EQ(wav["bitrate"].toInt(), 64);
  EXPECT_TRUE(wav["mp3"].isNull());

  EXPECT_EQ(lines[2]["file"].toString(), missing);
  // This is the full record expected for a file that is not there: zero or empty fields and null
  // type objects.
  EXPECT_EQ(lines[2]["info"].toObject(), (QJsonObject{{"loaded", true},
                                                      {"type", "unknown"},
                                                      {"size", 0},
                                                      {"duration", 0},
                                                      {"bitrate", 0},
                                                      {"samplerate", 0},
                                                      {"channels", ""},
                                                      {"mp3", QJsonValue::Null},
                                                      {"ogg", QJsonValue::Null}}));
}

TEST(InfoCommand, ExitsZeroWhenEveryFileWasRead) {
  // "--json" after a file name still applies to every file. The MP3 inside the RIFF container is
  // reported as type "mp3".
  const TRun run = RunInfo({Fixture("cbr64-mono.mp3"), "--json", Fixture("mp3-in-riff.wav")});
  EXPECT_EQ(run.Status, 0);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1]["info"].toObject()["type"].toString(), "mp3");
}

TEST(InfoCommand, HintTextsAndVerdictsSeparatedByAnEmptyLine) {
  const TRun run = RunInfo({"--no-device-check", Fixture("cbr128-noheader.mp3"), Fixture("pcm16-stereo-44100.wav")});
  EXPECT_EQ(run.Status, 0);
  // Exactly two blocks means the blank line only separates files and does not follow the last one.
  const QStringList blocks = QString::fromUtf8(run.Out).split("\n\n");
  ASSERT_EQ(blocks.size(), 2) << run.Out.toStdString();
  const QStringList mp3 = blocks[0].split('\n'), wav = blocks[1].split('\n');
  EXPECT_EQ(mp3.mid(0, 3), QStringList({Fixture("cbr128-noheader.mp3"), "44100 Hz, Joint Stereo, CBR 128 Kbit/s",
                                        "MPEG 1 Layer III (LAME 3.10)"}));
  EXPECT_EQ(mp3.value(3), "Tags: none");
  // An MP3 file's frames are all walked; this one has no header that states their number.
  EXPECT_EQ(mp3.value(4), "Frames: 461, no fault found");
  // The playing time can vary from run to run, so only the start and the backend suffix are
  // checked.
  EXPECT_TRUE(mp3.value(5).startsWith("Plays: ") && mp3.value(5).endsWith(" s (mpg123)")) << mp3.value(5).toStdString();
  // A WAV block has no MPEG or frame lines. 44100 Hz × 16 bits × 2 channels = 1411200 bit/s, shown
  // as 1411 Kbit/s.
  EXPECT_EQ(wav.mid(0, 2), QStringList({Fixture("pcm16-stereo-44100.wav"), "44100 Hz, Stereo, 1411 Kbit/s"}));
  EXPECT_TRUE(wav.value(2).startsWith("Plays: ")) << wav.value(2).toStdString();
}

TEST(InfoCommand, TagsObjectHoldsTheCleanedTextsOfEachTag) {
  // Sets the code page for the rest of the test, so that the 8-bit tag texts are read in code page
  // 1252.
  testing::ScopedEnv westernCodePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  const QString tagged = testing::FixturePath("tags/mutagen-v2.3-enc0.mp3");
  const QString v1only = testing::FixturePath("tags/eyed3-v1.1.mp3");
  const QList<QJsonObject> lines =
      JsonLines(RunInfo({"--json", "--no-probe", tagged, v1only, Fixture("pcm16-stereo-44100.wav")}).Out);
  ASSERT_EQ(lines.size(), 3);
  const QJsonObject both = lines[0]["tags"].toObject(), v1 = lines[1]["tags"].toObject(), wav = lines[2]["tags"].toObject();
  EXPECT_TRUE(both["loaded"].toBool());
  EXPECT_EQ(both["type"].toString(), "id3");
  EXPECT_TRUE(both["id3v1"].isNull());
  const QJsonObject v2 = both["id3v2"].toObject();
  // QJsonObject::keys returns its keys in sorted order, so this list is alphabetical and does not
  // follow the output order.
  EXPECT_EQ(v2.keys(), QStringList({"album", "artist", "comment", "composer", "copyright", "encoder", "genre",
                                    "language", "link", "title", "track", "year"}));
  EXPECT_EQ(v2["title"].toString(), "Café del Mar");
  EXPECT_EQ(v2["genre"].toString(), "Rock");
  EXPECT_EQ(v2["link"].toString(), "http://example.org/cafe");
  EXPECT_TRUE(both["ogg"].isNull());
  EXPECT_TRUE(both["wma"].isNull());

  EXPECT_TRUE(v1["id3v2"].isNull());
  EXPECT_EQ(v1["id3v1"].toObject().keys(),
            QStringList({"album", "artist", "comment", "genre", "title", "track", "year"}));
  EXPECT_EQ(v1["id3v1"].toObject()["track"].toString(), "3");

  // A plain WAV file has no tags that are read, so loaded is false and both ID3 objects are null.
  EXPECT_FALSE(wav["loaded"].toBool());
  EXPECT_EQ(wav["type"].toString(), "unknown");
  EXPECT_TRUE(wav["id3v1"].isNull() && wav["id3v2"].isNull());
}

TEST(InfoCommand, ProbeObjectSaysWhetherAndHowTheFilePlays) {
  const TRun run = RunInfo({"--json", "--no-device-check", Fixture("vbr-xing.mp3"), "/nonexistent/gone.mp3"});
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 2);
  const QJsonObject good = lines[0]["probe"].toObject(), gone = lines[1]["probe"].toObject();
  EXPECT_TRUE(good["playable"].toBool());
  EXPECT_EQ(good["backend"].toString(), "mpg123");
  EXPECT_EQ(good["reason"].toString(), "plays");
  // The player's duration has to agree with the stream reader's to within 0.1 s.
  EXPECT_NEAR(good["duration"].toDouble(), lines[0]["info"].toObject()["duration"].toDouble(), 0.1);
  EXPECT_EQ(good["error"].toString(), "");
  EXPECT_FALSE(gone["playable"].toBool());
  EXPECT_EQ(gone["reason"].toString(), "not-found");
  EXPECT_EQ(gone["error"].toString(), "The file is not there");
  EXPECT_EQ(gone["duration"].toDouble(), 0.0);

  // With --no-probe the probe is null, and the info object has to be identical to the one from the
  // probed run.
  const QList<QJsonObject> unprobed = JsonLines(RunInfo({"--json", "--no-probe", Fixture("vbr-xing.mp3")}).Out);
  ASSERT_EQ(unprobed.size(), 1);
  EXPECT_TRUE(unprobed[0]["probe"].isNull());
  EXPECT_EQ(unprobed[0]["info"].toObject(), lines[0]["info"].toObject());
}

TEST(InfoCommand, BadUsage) {
  // The cases are no arguments, an option with no file, and an unknown option. Each one gives
  // status 2 and nothing on standard output.
  for (const QStringList& arguments : {QStringList{}, QStringList{"--json"}, QStringList{"--xml", Fixture("vbr-xing.mp3")}}) {
    const TRun run = RunInfo(arguments);
    EXPECT_EQ(run.Status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
  }
}

// As every command of the program: the help on standard output, and a clean exit.
TEST(InfoCommand, HelpIsPrintedAndIsNoBadUsage) {
  for (const char* option : {"--help", "-h"}) {
    // Help wins even with other options and a missing file. Status 0 shows that the missing file
    // was never processed.
    const TRun run = RunInfo({"--json", option, "/nonexistent/gone.mp3"});
    EXPECT_EQ(run.Status, 0) << option;
    EXPECT_TRUE(run.Out.startsWith("usage: tagwright-cli info ")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("-h, --help")) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  }
  // A file of that name is still a file after "--".
  const TRun file = RunInfo({"--no-probe", "--", "--help"});
  // After "--" the name "--help" is an ordinary missing file, so the status is 1 and the output
  // names it.
  EXPECT_EQ(file.Status, 1);
  EXPECT_TRUE(file.Out.contains("--help")) << file.Out.toStdString();
}

TEST(InfoCommand, DoubleDashEndsTheOptions) {
  QTemporaryDir dir;
  testing::WriteFile(dir.path(), "--json.mp3", testing::ReadFile(Fixture("cbr64-mono.mp3")));
  const QString previous = QDir::currentPath();
  // The file name is relative, so the working directory is switched to the folder holding it. It
  // is restored before any expectation is checked.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const TRun run = RunInfo({"--json", "--", "--json.mp3"});
  QDir::setCurrent(previous);
  EXPECT_EQ(run.Status, 0);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 1);
  // The file field repeats the argument exactly as it was given.
  EXPECT_EQ(lines[0]["file"].toString(), "--json.mp3");
}

TEST(InfoCommand, OggAndWmaFilesShowTheirStreamAndTags) {
  testing::ScopedEnv westernCodePage("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
  const QString ogg = FixturePath("ogg/tagged.ogg"), wma = FixturePath("wma/tagged.wma");
  const TRun run = RunInfo({"--json", "--no-probe", ogg, wma});
  EXPECT_EQ(run.Status, 0);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 2);

  const QJsonObject oggInfo = lines[0]["info"].toObject(), oggTags = lines[0]["tags"].toObject();
  EXPECT_EQ(oggInfo["type"].toString(), "ogg");
  EXPECT_EQ(oggInfo["duration"].toDouble(), 4.0);
  EXPECT_EQ(oggInfo["bitrate"].toInt(), 112);
  EXPECT_EQ(oggInfo["samplerate"].toInt(), 44100);
  EXPECT_EQ(oggInfo["channels"].toString(), "Stereo");
  EXPECT_TRUE(oggInfo["mp3"].isNull());
  EXPECT_EQ(oggInfo["ogg"].toObject(), (QJsonObject{{"vendor", "Xiph.Org libVorbis I 20200704 (Reducing Environment)"}}));
  EXPECT_EQ(oggTags["type"].toString(), "ogg");
  EXPECT_TRUE(oggTags["id3v1"].isNull() && oggTags["id3v2"].isNull() && oggTags["wma"].isNull());
  EXPECT_EQ(oggTags["ogg"].toObject(), (QJsonObject{{"title", "Café del Mar"},
                                                    {"artist", "?????? ????"},
                                                    {"album", "Ibíza Vol. 1"},
                                                    {"year", "1999"},
                                                    {"track", "3"},
                                                    {"genre", "Rock"},
                                                    {"performer", "José Padilla"},
                                                    {"description", "Chill"},
                                                    {"comment", "Good one"},
                                                    {"fade", "2.5"},
                                                    {"intro", ""}}));

  const QJsonObject wmaInfo = lines[1]["info"].toObject(), wmaTags = lines[1]["tags"].toObject();
  EXPECT_EQ(wmaInfo["type"].toString(), "wma");
  // Tolerance of half a millisecond around 3.018 s.
  EXPECT_NEAR(wmaInfo["duration"].toDouble(), 3.018, 0.0005);
  EXPECT_EQ(wmaInfo["bitrate"].toInt(), 128);
  EXPECT_EQ(wmaInfo["channels"].toString(), "Stereo");
  EXPECT_TRUE(wmaInfo["ogg"].isNull());
  EXPECT_EQ(wmaTags["type"].toString(), "wma");
  EXPECT_TRUE(wmaTags["ogg"].isNull());
  EXPECT_EQ(wmaTags["wma"].toObject(), (QJsonObject{{"title", "Café del Mar"},
                                                    {"artist", "?????? ????"},
                                                    {"album", "Ibíza Vol. 1"},
                                                    {"year", "1999"},
                                                    {"track", "3"},
                                                    {"genre", "Rock"},
                                                    {"comment", "Good one"}}));

  // In text mode only the presence of each line is checked, not its position.
  const QStringList text = QString::fromUtf8(RunInfo({"--no-probe", ogg, wma}).Out).split('\n');
  EXPECT_TRUE(text.contains("44100 Hz, Stereo, 112 Kbit/s")) << text.join('\n').toStdString();
  EXPECT_TRUE(text.contains("Tags: Vorbis comment: ?????? ???? - Café del Mar")) << text.join('\n').toStdString();
  EXPECT_TRUE(text.contains("Tags: WMA: ?????? ???? - Café del Mar")) << text.join('\n').toStdString();
}

// 8 kHz mono 16-bit PCM lasting one second, with a LIST chunk between the format and the data as
// ffmpeg writes it by default: a valid WAV file that the narrow stream reader does not take.
QByteArray WavWithListChunk() {
  // Little-endian bytes, for example 16 becomes 10 00 00 00.
  const auto le32 = [](quint32 Value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(Value >> (8 * i));
    return bytes;
  };
  // The size field counts only the body and excludes the 8-byte id and size header.
  const auto chunk = [&](const char* Id, const QByteArray& Body) { return QByteArray(Id) + le32(quint32(Body.size())) + Body; };
  //          format PCM, 1 channel, 8000 Hz, 16000 bytes/s, block align 2, 16 bits
  const QByteArray format = QByteArray::fromHex("0100" "0100" "401f0000" "803e0000" "0200" "1000");
  QByteArray samples;
  // 8000 two-byte samples make 16000 bytes, which is one second at 16000 bytes/s. The value flips
  // every 8 samples, giving a 16-sample period, which is 500 cycles.
  for (int i = 0; i < 8000; ++i) samples += (i / 8) % 2 ? QByteArray::fromHex("0040") : QByteArray::fromHex("00c0");
  // The explicit length of 14 takes the 13 characters plus the terminating null, so the body
  // length is even. The LIST chunk sits between "fmt " and "data".
  const QByteArray body = "WAVE" + chunk("fmt ", format) + chunk("LIST", "INFO" + chunk("ISFT", QByteArray("Lavf59.27.100", 14))) +
                          chunk("data", samples);
  // The RIFF size counts everything from "WAVE" on.
  return "RIFF" + le32(quint32(body.size())) + body;
}

// Exit status 1 means a file could not be read at all: not by the stream reader, and not by the
// player when it was asked. Each such file is named on standard error with why; a file only the
// player reads is noted there, and counts as read.
TEST(InfoCommand, ExitsOneOnlyForAFileNothingCouldRead) {
  QTemporaryDir dir;
  const QString wav = testing::WriteFile(dir.path(), "ffmpeg.wav", WavWithListChunk());
  const QString text = testing::WriteFile(dir.path(), "text.mp3", "This is a letter, not a song.\n");
  const QString locked = testing::WriteFile(dir.path(), "locked.mp3", testing::ReadFile(Fixture("cbr64-mono.mp3")));
  // Only the owner's write permission is left, so the file exists but cannot be read.
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  const QString unknownToReader = "stream details unknown: this reader knows MP3, Ogg Vorbis, WMA and plain WAV";
  struct Case {
    const char* What;
    QStringList Arguments;
    int Status;
    QString Err;     // what standard error says of the file
    QString Reason;  // the probe's; empty without one
  } cases[] = {
      {"valid WAV only the player reads", {"--no-device-check", wav}, 0, unknownToReader, "plays"},
      {"the same without the player", {"--no-probe", wav}, 1, unknownToReader, ""},
      {"text", {"--no-device-check", text}, 1, unknownToReader, "no-audio"},
      {"no permission", {"--no-device-check", locked}, 1, "cannot be read: " + SystemReason(EACCES), "unreadable"},
      {"folder", {"--no-device-check", dir.path()}, 1, "not a regular file", "not-a-file"},
      {"missing", {"--no-device-check", dir.filePath("gone.mp3")}, 1, "no such file", "not-found"},
      {"readable", {"--no-device-check", Fixture("cbr64-mono.mp3")}, 0, "", "plays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const QString file = c.Arguments.last();
    const testing::ScopedNoFileOverride asUser;
    const TRun run = RunInfo(QStringList{"--json"} + c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    const QString said = c.Err.isEmpty() ? QString() : "tagwright-cli info: " + file + ": " + c.Err;
    EXPECT_EQ(run.Err.isEmpty(), said.isEmpty()) << run.Err.toStdString();
    // startsWith leaves room for text that follows the reason.
    EXPECT_TRUE(QString::fromUtf8(run.Err).startsWith(said)) << run.Err.toStdString();
    const QList<QJsonObject> lines = JsonLines(run.Out);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]["file"].toString(), file);
    // Without a probe the probe value is null, toObject gives an empty object, and the reason
    // reads as empty, which matches the cases that give none.
    EXPECT_EQ(lines[0]["probe"].toObject()["reason"].toString(), c.Reason);
  }
}

// A FIFO with no writer would hold an open for reading for ever: it is refused unopened, and the
// next file is read.
TEST(InfoCommand, AFifoIsRefusedWithoutWaitingForAWriter) {
  // A separate process is used because an open that blocks on the FIFO would hang the test itself.
  // After 30 s it is killed and the test fails.
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.mp3");
  // The FIFO is created with no writer, so an open for reading would block.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QProcess info;
  info.start(QStringLiteral(TAGWRIGHT_CLI), {"info", "--json", "--no-device-check", fifo, Fixture("cbr64-mono.mp3")});
  const bool finished = info.waitForFinished(30000);
  if (!finished) info.kill();
  ASSERT_TRUE(finished) << "info waits for the FIFO's writer";
  EXPECT_EQ(info.exitCode(), 1);
  // Standard error holds exactly one line, so the readable second file adds nothing to it.
  EXPECT_EQ(info.readAllStandardError(), "tagwright-cli info: " + fifo.toUtf8() + ": not a regular file\n");
  const QList<QJsonObject> lines = JsonLines(info.readAllStandardOutput());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]["probe"].toObject()["reason"].toString(), "not-a-file");
  EXPECT_FALSE(lines[0]["info"].toObject()["loaded"].toBool());
  EXPECT_TRUE(lines[1]["probe"].toObject()["playable"].toBool());
}

// Without a sound output the player never tried the file, which says nothing about the file.
TEST(InfoCommand, WithoutASoundOutputTheFileIsNotTried) {
  // The player library is set up before its device lists are replaced for this scope.
  InitPlayerLibrary();
  const testing::ScopedDeviceLists noSound(testing::NoSoundDevices());
  const TRun text = RunInfo({Fixture("cbr64-mono.mp3")});
  // Status 0, because the stream reader read the file and a file that is not tried does not count
  // as unread.
  EXPECT_EQ(text.Status, 0);
  EXPECT_TRUE(text.Out.contains("\nNot tried: There is no sound output device, so the file could not be tried\n"))
      << text.Out.toStdString();
  EXPECT_FALSE(text.Out.contains("Does not play")) << text.Out.toStdString();
  const QList<QJsonObject> lines = JsonLines(RunInfo({"--json", Fixture("cbr64-mono.mp3")}).Out);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(lines[0]["probe"].toObject()["playable"].toBool());
  EXPECT_EQ(lines[0]["probe"].toObject()["reason"].toString(), "no-sound-output");
}

// InfoToJson is called directly on a record without any file: the ogg object carries the vendor
// string unchanged.
TEST(InfoCommand, OggObjectWhenTheRecordHoldsOggData) {
  TInfoData info;
  info.OGG = {true, "Xiph.Org libVorbis I 20200704"};
  EXPECT_EQ(InfoToJson(info)["ogg"].toObject(), (QJsonObject{{"vendor", "Xiph.Org libVorbis I 20200704"}}));
}

}  // namespace
}  // namespace tagwright
