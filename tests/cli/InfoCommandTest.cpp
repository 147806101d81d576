#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include "cli/InfoCommand.h"
#include "common/TestSupport.h"

namespace tagwright {
namespace {

using testing::FixturePath;

struct TRun {
  int Status;
  QByteArray Out;
};

// Runs the command in this process with its standard output sent to a file.
TRun RunInfo(const QStringList& Arguments) {
  QTemporaryFile capture;
  EXPECT_TRUE(capture.open());
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(capture.handle(), STDOUT_FILENO);
  const int status = RunInfoCommand(Arguments);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  capture.seek(0);
  return {status, capture.readAll()};
}

QString Fixture(const char* Name) { return FixturePath(QStringLiteral("streaminfo/") + Name); }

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
  EXPECT_EQ(run.Status, 1);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 3);

  EXPECT_EQ(lines[0]["file"].toString(), Fixture("vbr-xing.mp3"));
  const QJsonObject mp3 = lines[0]["info"].toObject();
  EXPECT_TRUE(mp3["loaded"].toBool());
  EXPECT_EQ(mp3["type"].toString(), "mp3");
  EXPECT_EQ(mp3["size"].toInt(), QFileInfo(Fixture("vbr-xing.mp3")).size());
  EXPECT_NEAR(mp3["duration"].toDouble(), 12.04, 0.01);
  EXPECT_EQ(mp3["bitrate"].toInt(), 102);
  EXPECT_EQ(mp3["samplerate"].toInt(), 44100);
  EXPECT_EQ(mp3["channels"].toString(), "Joint Stereo");
  EXPECT_EQ(mp3["mp3"].toObject(), (QJsonObject{{"version", "MPEG 1"},
                                                {"layer", "Layer III"},
                                                {"vbr", true},
                                                {"encoder", "LAME 3.10"}}));
  EXPECT_TRUE(mp3["ogg"].isNull());

  const QJsonObject wav = lines[1]["info"].toObject();
  EXPECT_EQ(wav["type"].toString(), "wav");
  EXPECT_EQ(wav["channels"].toString(), "Mono");
  EXPECT_EQ(wav["bitrate"].toInt(), 64);
  EXPECT_TRUE(wav["mp3"].isNull());

  EXPECT_EQ(lines[2]["file"].toString(), missing);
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
  const TRun run = RunInfo({Fixture("cbr64-mono.mp3"), "--json", Fixture("mp3-in-riff.wav")});
  EXPECT_EQ(run.Status, 0);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1]["info"].toObject()["type"].toString(), "mp3");
}

TEST(InfoCommand, HintTextsAndVerdictsSeparatedByAnEmptyLine) {
  const TRun run = RunInfo({"--no-device-check", Fixture("cbr128-noheader.mp3"), Fixture("pcm16-stereo-44100.wav")});
  EXPECT_EQ(run.Status, 0);
  const QStringList blocks = QString::fromUtf8(run.Out).split("\n\n");
  ASSERT_EQ(blocks.size(), 2) << run.Out.toStdString();
  const QStringList mp3 = blocks[0].split('\n'), wav = blocks[1].split('\n');
  EXPECT_EQ(mp3.mid(0, 3), QStringList({Fixture("cbr128-noheader.mp3"), "44100 Hz, Joint Stereo, CBR 128 Kbit/s",
                                        "MPEG 1 Layer III (LAME 3.10)"}));
  EXPECT_EQ(mp3.value(3), "Tags: none");
  // An MP3 file's frames are all walked; this one has no header that states their number.
  EXPECT_EQ(mp3.value(4), "Frames: 461, no fault found");
  EXPECT_TRUE(mp3.value(5).startsWith("Plays: ") && mp3.value(5).endsWith(" s (mpg123)")) << mp3.value(5).toStdString();
  EXPECT_EQ(wav.mid(0, 2), QStringList({Fixture("pcm16-stereo-44100.wav"), "44100 Hz, Stereo, 1411 Kbit/s"}));
  EXPECT_TRUE(wav.value(2).startsWith("Plays: ")) << wav.value(2).toStdString();
}

TEST(InfoCommand, TagsObjectHoldsTheCleanedTextsOfEachTag) {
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
  EXPECT_NEAR(good["duration"].toDouble(), lines[0]["info"].toObject()["duration"].toDouble(), 0.1);
  EXPECT_EQ(good["error"].toString(), "");
  EXPECT_FALSE(gone["playable"].toBool());
  EXPECT_EQ(gone["reason"].toString(), "not-found");
  EXPECT_EQ(gone["error"].toString(), "The file is not there");
  EXPECT_EQ(gone["duration"].toDouble(), 0.0);

  const QList<QJsonObject> unprobed = JsonLines(RunInfo({"--json", "--no-probe", Fixture("vbr-xing.mp3")}).Out);
  ASSERT_EQ(unprobed.size(), 1);
  EXPECT_TRUE(unprobed[0]["probe"].isNull());
  EXPECT_EQ(unprobed[0]["info"].toObject(), lines[0]["info"].toObject());
}

TEST(InfoCommand, BadUsage) {
  for (const QStringList& arguments : {QStringList{}, QStringList{"--json"}, QStringList{"--xml", Fixture("vbr-xing.mp3")}}) {
    const TRun run = RunInfo(arguments);
    EXPECT_EQ(run.Status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
  }
}

TEST(InfoCommand, DoubleDashEndsTheOptions) {
  QTemporaryDir dir;
  testing::WriteFile(dir.path(), "--json.mp3", testing::ReadFile(Fixture("cbr64-mono.mp3")));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const TRun run = RunInfo({"--json", "--", "--json.mp3"});
  QDir::setCurrent(previous);
  EXPECT_EQ(run.Status, 0);
  const QList<QJsonObject> lines = JsonLines(run.Out);
  ASSERT_EQ(lines.size(), 1);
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

  const QStringList text = QString::fromUtf8(RunInfo({"--no-probe", ogg, wma}).Out).split('\n');
  EXPECT_TRUE(text.contains("44100 Hz, Stereo, 112 Kbit/s")) << text.join('\n').toStdString();
  EXPECT_TRUE(text.contains("Tags: Vorbis comment: ?????? ???? - Café del Mar")) << text.join('\n').toStdString();
  EXPECT_TRUE(text.contains("Tags: WMA: ?????? ???? - Café del Mar")) << text.join('\n').toStdString();
}

TEST(InfoCommand, OggObjectWhenTheRecordHoldsOggData) {
  TInfoData info;
  info.OGG = {true, "Xiph.Org libVorbis I 20200704"};
  EXPECT_EQ(InfoToJson(info)["ogg"].toObject(), (QJsonObject{{"vendor", "Xiph.Org libVorbis I 20200704"}}));
}

}  // namespace
}  // namespace tagwright
