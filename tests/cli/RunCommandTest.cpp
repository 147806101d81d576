// tagwright-cli check and convert, run as a user runs them: the real program, the real encoder,
// the real decoders, real files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <utility>

#include "common/TestSupport.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {
namespace {

using testing::AudioBytes;
using testing::ReadFile;
using testing::RunTool;
using testing::WriteFile;

struct CliResult {
  int exitCode = -1;
  QString out;
  QString err;
  QStringList Lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

class CliRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    music = dir.filePath("music");
    QDir().mkpath(music);
    // The program reads its language and its 8-bit code page from the environment: the caller's
    // own settings must not reach it. LC_ALL outranks every other locale variable.
    env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("TAGWRIGHT_CODEPAGE");
    env.insert("XDG_DATA_HOME", dir.filePath("xdg-data"));
    env.insert("XDG_STATE_HOME", dir.filePath("xdg-state"));
  }

  void StartCli(QProcess& Process, const QStringList& Arguments) {
    Process.setProcessEnvironment(env);
    Process.start(QStringLiteral(TAGWRIGHT_CLI), Arguments);
    ASSERT_TRUE(Process.waitForStarted());
  }

  CliResult Cli(const QStringList& Arguments) {
    QProcess process;
    StartCli(process, Arguments);
    EXPECT_TRUE(process.waitForFinished(240000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // The program run without root's power over file permissions, as a user runs it.
  CliResult CliAsUser(const QStringList& Arguments) {
    if (::geteuid() != 0) return Cli(Arguments);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start("setpriv", QStringList{"--inh-caps=-all", "--bounding-set=-all", "--", TAGWRIGHT_CLI} + Arguments);
    EXPECT_TRUE(process.waitForFinished(240000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // A tone of Seconds seconds as WAV, and as MP3 when Lame arguments are given.
  QString Tone(const QString& Name, double Seconds, const QStringList& LameArgs = {}, int Rate = 44100) {
    const QString wav = dir.filePath("tone-" + QString::number(Rate) + "-" + QString::number(Seconds) + ".wav");
    if (!QFile::exists(wav))
      RunTool("sox", {"-R", "-q", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", wav, "synth",
                      QString::number(Seconds), "sine", "440"});
    const QString target = QDir(music).filePath(Name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (Name.endsWith(".wav"))
      QFile::copy(wav, target);
    else
      RunTool("lame", QStringList{"--quiet"} + LameArgs + QStringList{wav, target});
    return target;
  }

  // An executable script in the test's folder.
  QString Script(const QString& Name, const QByteArray& Body) {
    const QString path = WriteFile(dir.path(), Name, "#!/bin/sh\n" + Body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  // Reads the program's standard output until it holds Text.
  static void ReadUntil(QProcess& Process, QByteArray& Out, const char* Text) {
    while (!Out.contains(Text) && Process.waitForReadyRead(30000)) Out += Process.readAllStandardOutput();
    ASSERT_TRUE(Out.contains(Text)) << Out.toStdString();
  }

  QStringList Journals() const { return QDir(dir.filePath("xdg-state/tagwright")).entryList({"*.journal"}, QDir::Files); }

  QTemporaryDir dir;
  QString music;
  QProcessEnvironment env;
};

// The process ids a script wrote into a file, one a line, once it has written Count of them.
QList<qint64> WaitForPids(const QString& File, int Count) {
  QList<qint64> pids;
  for (int tries = 0; tries < 3000 && pids.size() < Count; ++tries) {
    QThread::msleep(10);
    pids.clear();
    for (const QByteArray& line : ReadFile(File).split('\n'))
      if (!line.isEmpty()) pids << line.toLongLong();
  }
  EXPECT_EQ(pids.size(), Count);
  return pids;
}

// Whether a process still runs (an unreaped zombie does not); waits a while for it to go.
bool StillRuns(qint64 Pid) {
  for (int tries = 0; tries < 500; ++tries) {
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (stat.isEmpty() || stat.contains(") Z ")) return false;
    QThread::msleep(10);
  }
  return true;
}

TEST_F(CliRunTest, EmptyFolderHasNoIncompatibleFiles) {
  const CliResult r = Cli({"check", music});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "Total FoundFiles in folder: 0\n\nFound no incompatible files!\n");
}

TEST_F(CliRunTest, RunsThatCannotStartExitWithTwo) {
  QDir().mkpath(dir.filePath("empty-bin"));
  struct Case {
    QStringList args;
    QString path;  // PATH for the run; empty keeps it
    QString message;
  } cases[] = {
      {{"check", dir.filePath("no-such-folder")}, {}, "File folder doesn't exist!"},
      {{"check", dir.filePath("no-such-folder")}, {}, "tagwright-cli: there is no folder " + dir.filePath("no-such-folder")},
      {{"convert", "--mode", "5", music}, dir.filePath("empty-bin"), "Lame.exe not found! Looked for: \"lame\" beside this program and on PATH"},
      {{"convert", "--mode=2", "--lame", dir.filePath("no-lame"), music}, {}, "Lame.exe not found! Looked for: \"" + dir.filePath("no-lame") + "\""},
      {{"convert", "--mode=2", "--lame", dir.filePath("no-lame"), music}, {}, "give the LAME encoder's path with --lame PATH"},
      {{"check"}, {}, "name the music folder"},
      {{"check", "--mode", "6", music}, {}, "--mode takes a number from 0 to 5"},
      {{"convert", "--bitrate", "100", music}, {}, "--bitrate takes one of"},
      {{"check", "--frobnicate", music}, {}, "unknown option --frobnicate"},
      {{"check", "--frobnicate=3", music}, {}, "unknown option --frobnicate (see"},
      {{"check", "--json=yes", music}, {}, "--json takes no value"},
      {{"check", "--mode"}, {}, "--mode needs a value"},
      {{"check", "--dry-run", music}, {}, "--dry-run is an option of convert, not of check"},
      {{"check", music, music}, {}, "name one music folder, not 2"},
      {{"frobnicate"}, {}, "unknown command \"frobnicate\"; the commands are check, convert, info and undo"},
      {{}, {}, "name a command: check, convert, info or undo"},
  };
  for (const Case& c : cases) {
    const QProcessEnvironment saved = env;
    if (!c.path.isEmpty()) env.insert("PATH", c.path);
    const CliResult r = Cli(c.args);
    env = saved;
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
}

TEST_F(CliRunTest, WithoutASoundOutputOnlyARunThatCouldStartIsRefused) {
  env.insert("ALSA_CONFIG_PATH", "/dev/null");  // ALSA then knows no device at all
  const CliResult refused = Cli({"check", music});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.err.contains("no sound output device")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("--no-device-check"));
  EXPECT_TRUE(refused.out.isEmpty());

  const CliResult missing = Cli({"check", dir.filePath("nowhere")});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "File folder doesn't exist!\ntagwright-cli: there is no folder " + dir.filePath("nowhere") + "\n");

  const CliResult allowed = Cli({"check", "--no-device-check", music});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
  EXPECT_TRUE(allowed.out.endsWith("Found no incompatible files!\n"));
}

TEST_F(CliRunTest, OnlyARunThatChecksForASoundOutputTriesTheSoundDevices) {
  // Trying a device can hang for good: a JACK client killed while it held the lock of JACK's
  // database leaves every later one waiting. ALSA reads its configuration before it lists any.
  const QString config = WriteFile(dir.path(), "alsa.conf", "pcm.null { type null }\n");
  env.insert("ALSA_CONFIG_PATH", config);
  const QString song = Tone("song.mp3", 1, {"-b", "96"});
  const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(config).constData(), IN_OPEN), 0);
  const auto configRead = [events] {
    char buffer[4096];
    bool read = false;
    while (::read(events, buffer, sizeof buffer) > 0) read = true;
    return read;
  };

  for (const QStringList& args : {QStringList{"check", "--no-device-check", music},
                                  QStringList{"convert", "--mode", "5", "--no-device-check", music},
                                  QStringList{"info", "--no-device-check", song}}) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(configRead()) << args.join(' ').toStdString();
  }
  EXPECT_EQ(Cli({"check", music}).exitCode, 2) << "this configuration knows no device";
  EXPECT_TRUE(configRead());
  ::close(events);
}

// FFmpeg's libraries are loaded only when a file reaches the FFmpeg layer: runs over MP3s that
// libmpg123 reads never map them. The dynamic loader itself lists what it loads (LD_DEBUG), in
// the run's own process, whatever else runs beside it.
TEST_F(CliRunTest, FFmpegIsLoadedOnlyForAFileThatNeedsIt) {
  const QString song = Tone("song.mp3", 1, {"-b", "128"});
  Tone("Sub/vbr.mp3", 1, {"-V", "4"});
  env.insert("LD_DEBUG", "files");
  for (const QStringList& args : {QStringList{"check", "--no-device-check", music},
                                  QStringList{"info", "--no-device-check", song}}) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("file=libmpg123.so")) << "the loader's list is there";
    EXPECT_FALSE(r.err.contains("libavformat")) << args.join(' ').toStdString();
  }

  const CliResult aac = Cli({"info", "--json", "--no-device-check", testing::FixturePath("player/aac.m4a")});
  EXPECT_TRUE(aac.err.contains("file=libavformat.so")) << aac.err.toStdString();
  const QJsonObject probe = QJsonDocument::fromJson(aac.out.toUtf8()).object()["probe"].toObject();
  EXPECT_EQ(probe["backend"].toString(), "FFmpeg");
  EXPECT_TRUE(probe["playable"].toBool()) << aac.out.toStdString();
  EXPECT_NEAR(probe["duration"].toDouble(), 10.0, 0.1);
}

TEST_F(CliRunTest, HelpListsTheSixWorkModes) {
  const CliResult r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* caption : {"0  Rewrite MP3 tags for incompatible files", "1  Rewrite MP3 tags for ALL files",
                              "2  Rewrite MP3 tags and re-encode incompatible files",
                              "3  Re-encode ONLY non-Lame files", "4  Re-encode ONLY VBR files",
                              "5  Re-encode ALL (*.mp3, *.wav)"})
    EXPECT_TRUE(r.out.contains(caption)) << caption;
}

TEST_F(CliRunTest, CheckListsExactlyTheUnplayableFiles) {
  Tone("good cbr.mp3", 2, {"-b", "128"});
  Tone("Sub/good vbr.mp3", 2, {"-V", "4"});
  Tone("good mpeg2.mp3", 2, {"-b", "64"}, 22050);
  Tone("tagged.mp3", 2, {"-b", "128", "--tt", "Title", "--ta", "Artist", "--add-id3v2"});
  Tone("original.wav", 2);
  WriteFile(music, "empty.mp3", {});
  WriteFile(music, "hundred bytes.mp3", QByteArray(100, '\x5a'));
  WriteFile(music, "text.mp3", "This is a letter, not a song.\n");
  const QByteArray song = ReadFile(QDir(music).filePath("good cbr.mp3"));
  QByteArray junk(100 * 1024, '\0');
  QRandomGenerator random(42);
  for (char& byte : junk) byte = char(random.bounded(256));
  WriteFile(music, "junk first.mp3", junk + song);

  const CliResult r = Cli({"check", "--mode", "5", music});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  const QStringList lines = r.Lines();
  ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
  EXPECT_EQ(lines[0], "Total FoundFiles in folder: 9");
  const QStringList expected = {"empty.mp3", "hundred bytes.mp3", "junk first.mp3", "text.mp3"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(lines[1 + 2 * i], QString("%1: \"%2 \" [Can't fix!]").arg(i + 1).arg(QDir(music).filePath(expected[i])));
  EXPECT_EQ(lines[9], "Found incompatible files: 4");
}

// The JSON Lines of a run's report: one object per file, then the summary.
QList<QJsonObject> JsonLines(const QString& Out) {
  QList<QJsonObject> objects;
  for (const QString& line : Out.split('\n', Qt::SkipEmptyParts)) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    objects << document.object();
  }
  return objects;
}

// Each kind of trouble gets its reason, the same in the text log (indented under the report line)
// and in the JSON report.
TEST_F(CliRunTest, EveryKindOfTroubleGetsItsReasonInTextAndJson) {
  const QByteArray song = ReadFile(Tone("source.mp3", 2, {"-b", "128"}));
  const QByteArray tagged = ReadFile(Tone("tagged.mp3", 2, {"-b", "128", "--tt", "Title"}));
  QFile::remove(QDir(music).filePath("source.mp3"));
  QFile::remove(QDir(music).filePath("tagged.mp3"));
  QByteArray junk(100 * 1024, '\0');
  QRandomGenerator random(3);
  for (char& byte : junk) byte = char(random.bounded(256));
  const QString failing = Script("failing-lame", "echo 'Error writing mp3 output' >&2\nexit 3");
  testing::ScopedSmallDisk disk(1024);
  // Root may write into any folder; the run is started without that power to see a refusal.
  const QStringList asUser = ::geteuid() == 0
                                 ? QStringList{"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"}
                                 : QStringList{};
  struct Case {
    const char* What;
    QByteArray Bytes;  // of song.mp3
    QStringList Options;
    const char* Reason;
    const char* Cause;  // in JSON only
    const char* Detail;
    bool ReadOnlyFolder = false;
    bool FullDisk = false;
    bool UnreadableFile = false;
    bool ReadOnlyFile = false;
  } cases[] = {
      {"empty", {}, {"check"}, "empty-file", "", "The file is empty"},
      {"text", "This is a letter, not a song.\n", {"check"}, "no-audio", "", "No audio a player knows"},
      {"junk before the audio", junk + song, {"check"}, "no-audio", "", "at the start of the file"},
      // A player opens it and believes its header; only a walk over its frames finds the loss.
      {"truncated", song.left(song.size() / 10), {"check"}, "plays", "", ""},
      {"encoder fails", song, {"convert", "--mode=5", "--lame", failing}, "encoder-failed", "",
       "exited with code 3: Error writing mp3 output"},
      {"unwritable folder", song, {"convert", "--mode=5"}, "temp-file-failed", "permission-denied", "Permission denied",
       true},
      {"full disk", song, {"convert", "--mode=5"}, "encoder-failed", "", "Error writing mp3 output", false, true},
      // The decoders would take it for a file without audio.
      {"no permission to read", song, {"check"}, "unreadable", "permission-denied",
       "The file could not be read: Permission denied", false, false, true},
      {"read-only file", tagged, {"convert", "--mode=1"}, "tag-write-failed", "permission-denied",
       "Cannot write to \"%1\". Permission denied", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.FullDisk && !disk.Available()) continue;
    const QString folder = c.FullDisk ? disk.Path() : dir.filePath(QString("case %1").arg(&c - cases));
    QDir().mkpath(folder);
    const QString file = WriteFile(folder, "song.mp3", c.Bytes);
    if (c.FullDisk) disk.Fill();
    if (c.ReadOnlyFolder) QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (c.UnreadableFile) QFile::setPermissions(file, QFile::WriteOwner);
    if (c.ReadOnlyFile) QFile::setPermissions(file, QFile::ReadOwner);
    const QStringList run = (c.ReadOnlyFolder || c.UnreadableFile || c.ReadOnlyFile ? asUser : QStringList{}) +
                            QStringList{TAGWRIGHT_CLI} + c.Options;
    const QString detail = QString(c.Detail).replace("%1", file);

    QProcess text, json;
    for (auto [process, extra] : {std::pair{&text, QStringList{}}, std::pair{&json, QStringList{"--json"}}}) {
      process->setProcessEnvironment(env);
      process->start(run.first(), run.mid(1) + extra + QStringList{folder});
      ASSERT_TRUE(process->waitForFinished(120000));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    const QStringList lines = out.split('\n');
    const QList<QJsonObject> report = JsonLines(QString::fromUtf8(json.readAllStandardOutput()));
    const bool plays = QLatin1String(c.Reason) == QLatin1String("plays");
    // Said once: an error the run shows is not shown again beside the reason that holds it.
    if (!plays) {
      EXPECT_EQ((out + QString::fromUtf8(text.readAllStandardError())).count(detail), 1) << out.toStdString();
    }
    EXPECT_EQ(text.exitCode(), plays ? 0 : 1);
    EXPECT_EQ(json.exitCode(), text.exitCode());

    const qsizetype line = lines.indexOf("1: \"" + file + " \" [Can't fix!]");
    EXPECT_EQ(line < 0, plays) << lines.join('\n').toStdString();
    if (line >= 0) {
      const QString why = lines.value(line + 1);
      EXPECT_TRUE(why.startsWith("    " + QString(c.Reason) + ": ")) << why.toStdString();
      EXPECT_TRUE(why.contains(detail)) << why.toStdString();
    }
    ASSERT_EQ(report.size(), 2) << json.readAllStandardError().toStdString();
    EXPECT_EQ(report[0]["file"].toString(), file);
    EXPECT_EQ(report[0]["reason"].toString(), c.Reason);
    EXPECT_EQ(report[0]["cause"].toString(), c.Cause);
    EXPECT_EQ(report[0]["error"].isNull(), plays);
    EXPECT_TRUE(report[0]["error"].toString().contains(detail)) << report[0]["error"].toString().toStdString();
    EXPECT_EQ(report[1]["summary"].toObject()["exit_status"].toInt(), json.exitCode());
    EXPECT_EQ(ReadFile(file), c.Bytes) << "a failed repair leaves the file as it was";
  }
}

// The JSON report of a converting run says what really happened to each file: a script can find
// the backups and new files it names, and a name that is not UTF-8 comes back as its bytes.
TEST_F(CliRunTest, TheJsonReportMatchesWhatTheRunDid) {
  const QString latin1 = QDir(music).filePath(DecodeFileName("caf\xE9.mp3"));
  WriteFile(music, QFileInfo(latin1).fileName(), ReadFile(Tone("a.mp3", 2, {"-b", "96"})));
  QFile::remove(QDir(music).filePath("a.mp3"));
  const QString broken = WriteFile(music, DecodeFileName("broken\xFF.mp3"), "not an mp3 at all");
  const QString wav = Tone("tune.wav", 2);
  const QByteArray latin1Before = ReadFile(latin1), wavBefore = ReadFile(wav);

  const CliResult r = Cli({"convert", "--mode", "5", "--json", music});
  EXPECT_EQ(r.exitCode, 1);
  // Standard output holds the report alone; the log went to standard error.
  EXPECT_TRUE(r.out.contains("broken\\udcff.mp3")) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains("Done: " + music + "/caf\\xE9.mp3")) << r.err.toStdString();
  const QList<QJsonObject> report = JsonLines(r.out);
  ASSERT_EQ(report.size(), 4) << r.out.toStdString();
  std::map<QByteArray, QJsonObject> byName;  // by the name's bytes
  for (int i = 0; i < 3; ++i) byName[EncodeFileName(report[i]["file"].toString())] = report[i];

  const QJsonObject cafe = byName[EncodeFileName(latin1)], tune = byName[EncodeFileName(wav)],
                    bad = byName[EncodeFileName(broken)];
  EXPECT_EQ(cafe["action"].toString(), "re-encode");
  EXPECT_EQ(cafe["result"].toString(), "done");
  EXPECT_EQ(EncodeFileName(cafe["backup"].toString()), EncodeFileName(latin1 + ".bak"));
  EXPECT_EQ(ReadFile(DecodeFileName(EncodeFileName(cafe["backup"].toString()))), latin1Before);
  EXPECT_TRUE(cafe["output"].isNull());
  EXPECT_EQ(tune["result"].toString(), "done");
  EXPECT_EQ(ReadFile(tune["backup"].toString()), wavBefore);
  EXPECT_EQ(tune["output"].toString(), QDir(music).filePath("tune.mp3"));
  EXPECT_FALSE(ReadFile(tune["output"].toString()).isEmpty());
  EXPECT_EQ(bad["playable"], QJsonValue(false));
  EXPECT_EQ(bad["result"].toString(), "unplayable");
  EXPECT_EQ(bad["reason"].toString(), "encoder-failed");  // lame refuses what is not audio
  EXPECT_TRUE(bad["backup"].isNull());
  EXPECT_EQ(ReadFile(broken), "not an mp3 at all");

  const QJsonObject summary = report[3]["summary"].toObject();
  EXPECT_EQ(summary["found"].toInt(), 3);
  EXPECT_EQ(summary["processed"].toInt(), 3);
  EXPECT_EQ(summary["results"].toObject(), QJsonObject({{"done", 2}, {"unplayable", 1}}));
  EXPECT_EQ(summary["aborted"], QJsonValue(false));
  EXPECT_EQ(summary["exit_status"].toInt(), r.exitCode);
  testing::RemoveTree(dir.path());
}

// Every file with its name's bytes and content, to see that a run changed nothing.
std::map<QByteArray, QByteArray> Snapshot(const QString& Folder) {
  std::map<QByteArray, QByteArray> files;
  QProcess list;
  list.start("find", {Folder, "-type", "f", "-print0"});
  list.waitForFinished();
  for (const QByteArray& name : list.readAllStandardOutput().split('\0'))
    if (!name.isEmpty()) files[name] = ReadFile(DecodeFileName(name));
  return files;
}

// A dry run tells what the converting run then does, file by file, and changes no byte.
TEST_F(CliRunTest, ADryRunAgreesWithTheRealRunAndChangesNothing) {
  const QString noop = Script("no-encoder", "exit 99");  // a dry run never runs it
  for (const int mode : {0, 2, 5}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    testing::RemoveTree(music);
    Tone("good.mp3", 2, {"-b", "96", "--add-id3v2", "--tt", "Title"});
    Tone("tune.wav", 2);
    // A WAV whose MP3 would take the name of a song that is there already.
    Tone("taken.wav", 2);
    Tone("taken.mp3", 2, {"-b", "64"});
    WriteFile(music, "empty.mp3", {});
    WriteFile(music, DecodeFileName("text\xFF.mp3"), "This is a letter, not a song.\n");
    const std::map<QByteArray, QByteArray> before = Snapshot(music);

    const CliResult dry = Cli({"convert", "--dry-run", "--json", "--mode=" + QString::number(mode), "--lame", noop, music});
    EXPECT_EQ(dry.exitCode, 1) << dry.err.toStdString();
    EXPECT_EQ(Snapshot(music), before);
    // Only the files it shows as not fixed are numbered, one after the other.
    const CliResult dryText = Cli({"convert", "--dry-run", "--mode=" + QString::number(mode), "--lame", noop, music});
    const QRegularExpression numbered("^(\\d+): \"");
    int last = 0;
    for (const QString& line : dryText.out.split('\n')) {
      if (const QRegularExpressionMatch m = numbered.match(line); m.hasMatch()) {
        EXPECT_EQ(m.captured(1).toInt(), ++last) << line.toStdString();
      }
    }
    const CliResult real = Cli({"convert", "--json", "--mode=" + QString::number(mode), music});
    const QList<QJsonObject> planned = JsonLines(dry.out), done = JsonLines(real.out);
    ASSERT_EQ(planned.size(), done.size());
    for (int i = 0; i + 1 < planned.size(); ++i) {
      SCOPED_TRACE(planned[i]["file"].toString().toStdString());
      EXPECT_EQ(planned[i]["file"], done[i]["file"]);
      EXPECT_EQ(planned[i]["playable"], done[i]["playable"]);
      EXPECT_EQ(planned[i]["result"].toString(), "planned");
      EXPECT_EQ(planned[i]["output"], done[i]["output"]);
      // A failure the dry run can see coming is the one the real run meets.
      if (done[i]["reason"] == QJsonValue("name-taken")) {
        EXPECT_EQ(planned[i]["reason"], done[i]["reason"]);
      }
      // Mode 2 re-encodes only what the tag rewrite did not fix, which only the real run learns.
      const bool fixedByRewrite = planned[i]["action"] == QJsonValue("rewrite-tags+re-encode") &&
                                  done[i]["action"] == QJsonValue("rewrite-tags") && done[i]["result"] == QJsonValue("fixed");
      if (!fixedByRewrite) {
        EXPECT_EQ(planned[i]["action"], done[i]["action"]);
      }
    }
  }
  testing::RemoveTree(dir.path());
}

// Names from an old system's code page: each is found, checked, re-encoded and replaced like any
// other, and shown with its odd bytes written out, never skipped or mangled.
TEST_F(CliRunTest, NamesThatAreNotUtf8AreCheckedAndConvertedLikeAnyOther) {
  const QString latin1 = QDir(music).filePath(DecodeFileName("caf\xE9.mp3"));
  const QString cp1251Wav = QDir(music).filePath(DecodeFileName("\xCF\xE5\xF1\xED\xFF.wav"));
  const QString cp1251Mp3 = QDir(music).filePath(DecodeFileName("\xCF\xE5\xF1\xED\xFF.mp3"));
  const QString broken = QDir(music).filePath(DecodeFileName("broken\xFF.mp3"));
  WriteFile(music, QFileInfo(latin1).fileName(), ReadFile(Tone("a.mp3", 2, {"-b", "96"})));
  WriteFile(music, QFileInfo(cp1251Wav).fileName(), ReadFile(Tone("b.wav", 2)));
  QFile::remove(QDir(music).filePath("a.mp3"));
  QFile::remove(QDir(music).filePath("b.wav"));
  WriteFile(music, QFileInfo(broken).fileName(), "not an mp3 at all");
  const QByteArray latin1Before = ReadFile(latin1), wavBefore = ReadFile(cp1251Wav);

  const CliResult check = Cli({"check", "--mode", "5", music});
  EXPECT_EQ(check.exitCode, 1) << check.err.toStdString();
  EXPECT_EQ(check.Lines(), QStringList({"Total FoundFiles in folder: 3",
                                        "1: \"" + music + "/broken\\xFF.mp3 \" [Can't fix!]",
                                        "    no-audio: No audio a player knows was found at the start of the file",
                                        "Found incompatible files: 1"}));

  // The encoder is given the files' own bytes, and the WAV's MP3 gets a name of the same bytes.
  const CliResult convert = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(convert.exitCode, 1) << convert.err.toStdString();
  EXPECT_TRUE(convert.out.contains("Done: " + music + "/caf\\xE9.mp3")) << convert.out.toStdString();
  EXPECT_TRUE(convert.out.contains("Done: " + music + "/\\xCF\\xE5\\xF1\\xED\\xFF.mp3")) << convert.out.toStdString();
  EXPECT_EQ(ReadFile(latin1 + ".bak"), latin1Before);
  EXPECT_EQ(ReadFile(cp1251Wav + ".bak"), wavBefore);
  EXPECT_TRUE(ReadFile(latin1).startsWith("ID3") || ReadFile(latin1).startsWith("\xFF"));
  EXPECT_NE(ReadFile(latin1), latin1Before);
  EXPECT_FALSE(ReadFile(cp1251Mp3).isEmpty());
  EXPECT_EQ(ReadFile(broken), "not an mp3 at all");

  // A name given on the command line reaches the file as the bytes it was given as.
  QProcess info;
  info.setProcessEnvironment(env);
  info.start("sh", {"-c", "exec \"$0\" info --no-probe \"$(printf '%b' \"$1\")\"", QStringLiteral(TAGWRIGHT_CLI),
                    music + "/caf\\0351.mp3"});
  ASSERT_TRUE(info.waitForFinished(60000));
  EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
  EXPECT_TRUE(info.readAllStandardOutput().contains("MPEG")) ;
  testing::RemoveTree(dir.path());
}

// The tags of each file as `tagwright-cli info --json` shows them (which exits 1 for a file
// that holds no audio it knows).
QJsonObject TagsOf(const QString& File) {
  QProcess info;
  info.start(QStringLiteral(TAGWRIGHT_CLI), {"info", "--json", "--no-probe", File});
  EXPECT_TRUE(info.waitForFinished(60000));
  return QJsonDocument::fromJson(info.readAllStandardOutput()).object().value("tags").toObject();
}

TEST_F(CliRunTest, TagModesRewriteTagsButNeverTheAudioOrTheTime) {
  const QStringList tagArgs = {"-b", "128", "--add-id3v2", "--tt", "Title", "--ta", "Artist", "--tl", "Album",
                               "--ty", "2001", "--tn", "4", "--tg", "Rock", "--tc", "Fine"};
  const QString good = Tone("good.mp3", 2, tagArgs);
  // Junk behind the tag makes a file no player opens, and neither does the encoder.
  const QString broken = QDir(music).filePath("broken.mp3");
  {
    const QByteArray song = ReadFile(good);
    const qsizetype tagEnd = song.size() - AudioBytes(song).size() - 128;
    QByteArray junk(100 * 1024, '\0');
    QRandomGenerator random(7);
    for (char& byte : junk) byte = char(random.bounded(256));
    WriteFile(music, "broken.mp3", song.left(tagEnd) + junk + song.mid(tagEnd));
  }
  const TFileTime stamp{1600000000, 123456789};
  for (const QString& f : {good, broken}) TFileUtil::SetFileModifyTime(f, stamp);
  const QByteArray goodBefore = ReadFile(good), brokenBefore = ReadFile(broken);
  const QJsonObject tagsBefore = TagsOf(good);
  ASSERT_FALSE(tagsBefore.value("id3v2").isNull());
  ASSERT_FALSE(tagsBefore.value("id3v1").isNull());

  struct Case {
    int Mode;
    bool GoodRewritten;
  } cases[] = {{0, false}, {2, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    const QByteArray brokenAsItWas = ReadFile(broken);
    const CliResult r = Cli({"convert", "--mode", QString::number(c.Mode), music});
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Still unplayable after the rewrite (and in mode 2 the encoder cannot read it either): the
    // run says so and its exit status follows.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("1: \"" + broken + " \" [Can't fix!]")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("Incompatible files left: 1\n")) << r.out.toStdString();

    const QByteArray brokenAfter = ReadFile(broken);
    EXPECT_NE(brokenAfter, brokenBefore) << "the tags of the broken file were written anew";
    EXPECT_EQ(AudioBytes(brokenAfter), AudioBytes(brokenBefore));
    EXPECT_EQ(TagsOf(broken), tagsBefore);
    EXPECT_EQ(ReadFile(good) != goodBefore, c.GoodRewritten);
    EXPECT_EQ(AudioBytes(ReadFile(good)), AudioBytes(goodBefore));
    EXPECT_EQ(TagsOf(good), tagsBefore);
    for (const QString& f : {good, broken}) EXPECT_EQ(TFileUtil::GetFileCreateTime(f), stamp) << f.toStdString();
    // Mode 2 keeps the file as it was before its tags were rewritten, for the re-encode that was
    // to follow; the re-encode failed, so that copy is all that is left of it.
    if (c.Mode == 2) {
      EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), QStringList({"broken.mp3", "broken.mp3.bak", "good.mp3"}));
      EXPECT_EQ(ReadFile(broken + ".bak"), brokenAsItWas);
      EXPECT_TRUE(r.out.contains("    The file as it was before its tags were rewritten is kept: " + broken + ".bak\n"))
          << r.out.toStdString();
      QFile::remove(broken + ".bak");
    }
    EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), QStringList({"broken.mp3", "good.mp3"}));
  }
}

// A link is checked like the file it points to, but no repair replaces it by a file of its own.
TEST_F(CliRunTest, ARepairLeavesSymbolicLinksAsTheyAre) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray before = ReadFile(song);
  QDir().mkpath(QDir(music).filePath("links"));
  const QString link = QDir(music).filePath("links/link.mp3");
  ASSERT_TRUE(QFile::link("../song.mp3", link));

  const CliResult check = Cli({"check", music});
  EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
  const CliResult run = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QString("\"%1 \" [Can't fix!]\n    symbolic-link: The file is a symbolic link: a repair would "
                                       "put a file in its place; repair the file it points to: it points to ../song.mp3\n")
                                   .arg(link)))
      << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("Done: " + song)) << run.out.toStdString();
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(song).absoluteFilePath());
  EXPECT_EQ(QDir(QDir(music).filePath("links")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"link.mp3"});
  EXPECT_EQ(ReadFile(song + ".bak"), before);
}

// Mode 2 rewrites the tags first (keeping only their texts) and re-encodes when that was not
// enough: what it keeps, and what undo brings back, is the file as it was before either step.
TEST_F(CliRunTest, ModeTwoKeepsEachOriginalAsItWasBeforeItsTagsWereRewritten) {
  const auto id3Frame = [](const char* Id, const QByteArray& Body) {
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = char(Body.size() >> (24 - 8 * i));
    return QByteArray(Id) + size + QByteArray(2, '\0') + Body;
  };
  const QByteArray frames = id3Frame("TIT2", QByteArray("\0Title", 6)) +
                            id3Frame("APIC", QByteArray("\0image/png\0\x03\0\x89PNG", 16) + QByteArray(200, '\0'));
  QByteArray tag("ID3\x03\x00\x00", 6);
  for (int shift : {21, 14, 7, 0}) tag += char((frames.size() >> shift) & 0x7F);
  // More silence before the audio than a player searches through: only the encoder reads it.
  const QByteArray song = ReadFile(Tone("source.mp3", 2, {"-b", "128"}));
  QFile::remove(QDir(music).filePath("source.mp3"));
  const QByteArray original = tag + frames + QByteArray(100'000, '\0') + song;

  for (const bool trash : {false, true}) {
    SCOPED_TRACE(trash ? "trash" : "backup");
    const QString file = WriteFile(music, "pictured.mp3", original);
    const CliResult run = Cli(trash ? QStringList{"convert", "--mode", "2", "--no-backup", music}
                                    : QStringList{"convert", "--mode", "2", music});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Done: " + file)) << run.out.toStdString();
    EXPECT_EQ(ReadFile(trash ? dir.filePath("xdg-data/Trash/files/pictured.mp3") : file + ".bak"), original);

    const CliResult undo = Cli({"undo", music});
    EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
    EXPECT_EQ(ReadFile(file), original);
    testing::RemoveTree(music);
    QDir().mkpath(music);
  }
}

TEST_F(CliRunTest, AReencodedFileKeepsTheTagsOfItsSource) {
  const QString song = Tone("song.mp3", 2, {"-b", "96", "--add-id3v2", "--tt", "Title", "--ta", "Artist",
                                            "--tl", "Album", "--ty", "1999", "--tn", "7", "--tg", "Jazz"});
  const QJsonObject before = TagsOf(song);
  const CliResult r = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_NE(ReadFile(song), ReadFile(song + ".bak"));
  EXPECT_EQ(TagsOf(song), before);
  EXPECT_EQ(TagsOf(song).value("id3v2").toObject().value("title").toString(), "Title");
}

TEST_F(CliRunTest, ConvertReencodesAllFilesAndKeepsBackups) {
  const QString mp3 = Tone("song.mp3", 3, {"-b", "96"});
  const QString wav = Tone("Песня \"live\" it's.wav", 3);
  const QString wavAsMp3 = QDir(music).filePath("Песня \"live\" it's.mp3");
  const QByteArray mp3Before = ReadFile(mp3), wavBefore = ReadFile(wav);
  const QString broken = WriteFile(music, "broken.mp3", "not an mp3 at all");

  const CliResult r = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Done: " + mp3)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("Done: " + wavAsMp3)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("1: \"" + broken + " \" [Can't fix!]")) << r.out.toStdString();
  EXPECT_TRUE(r.out.endsWith("Incompatible files left: 1\n"));

  EXPECT_EQ(ReadFile(mp3 + ".bak"), mp3Before);
  // The WAV's MP3 version stands beside it under an MP3 name; the WAV itself is in the backup.
  EXPECT_EQ(ReadFile(wav + ".bak"), wavBefore);
  EXPECT_FALSE(QFile::exists(wav));
  EXPECT_EQ(ReadFile(broken), "not an mp3 at all");
  EXPECT_FALSE(QFile::exists(broken + ".bak"));
  for (const QString& f : {mp3, wavAsMp3}) {
    const QByteArray probe = RunTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                 "stream=codec_name,bit_rate", "-of", "default=nw=1", f});
    EXPECT_EQ(probe, "codec_name=mp3\nbit_rate=256000\n") << f.toStdString();
  }
  EXPECT_TRUE(QDir(music).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

// A file that another program saves while the encoder reads it (a tag editor, a sync tool) holds
// what the user wants now: the re-encode of what it was does not take its place, whether or not a
// copy of the original would be kept.
TEST_F(CliRunTest, AFileChangedDuringItsReencodeIsLeftAsTheOtherProgramMadeIt) {
  const QString editing = Script("editing-lame", "lame \"$@\" || exit\nprintf 'edited' >> \"$1\"");
  for (const QStringList& keep : {QStringList{}, QStringList{"--no-backup", "--no-trash"}}) {
    SCOPED_TRACE(keep.join(' ').toStdString());
    const QString song = Tone("song.mp3", 2, {"-b", "96"});
    const QByteArray edited = ReadFile(song) + "edited";
    const CliResult r = Cli(QStringList{"convert", "--mode", "5", "--lame", editing} + keep + QStringList{music});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("    source-changed: The source file changed while it was re-encoded"))
        << r.out.toStdString();
    EXPECT_EQ(ReadFile(song), edited);
    EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
    QFile::remove(song);
  }
}

// Two runs that change files never work in one folder at once, nor in a folder and one inside it:
// each would re-encode the other's new files and mix their undo records. A check, a dry run and
// runs on folders apart go on.
TEST_F(CliRunTest, ARunHasItsFolderToItself) {
  const QString started = dir.filePath("encoder-started"), release = dir.filePath("release");
  const QString waiting = Script("waiting-lame", QStringLiteral("touch '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                                                "exec lame \"$@\"")
                                                     .arg(started, release)
                                                     .toUtf8());
  const QString sub = QFileInfo(Tone("sub/b.mp3", 1, {"-b", "96"})).path();
  Tone("a.mp3", 1, {"-b", "96"});
  const QString apart = dir.filePath("apart");
  QDir().mkpath(apart);
  QProcess first;
  StartCli(first, {"convert", "--mode", "5", "--lame", waiting, music});
  for (int tries = 0; tries < 3000 && !QFile::exists(started); ++tries) QThread::msleep(10);
  ASSERT_TRUE(QFile::exists(started));

  const QString busy = "Another run of this program (a conversion or an undo) is working on the folder \"" + music + "\"";
  for (const QStringList& args : {QStringList{"convert", "--mode", "1", music}, QStringList{"convert", "--mode", "5", sub},
                                  QStringList{"undo", music}}) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(busy)) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("--lame")) << r.err.toStdString();
  }
  EXPECT_EQ(Cli({"check", music}).exitCode, 0);
  EXPECT_EQ(Cli({"convert", "--dry-run", "--mode", "5", sub}).exitCode, 0);
  EXPECT_EQ(Cli({"convert", "--mode", "5", apart}).exitCode, 0);

  WriteFile(dir.path(), "release", "");
  ASSERT_TRUE(first.waitForFinished(120000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().toStdString();
  // Once it has ended, the folder is free again.
  const CliResult after = Cli({"convert", "--mode", "1", sub});
  EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
}

TEST_F(CliRunTest, ConvertingTwiceKeepsEveryOriginalAndEveryEarlierResult) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QString tune = Tone("tune.wav", 2);
  const QString other = Tone("other.mp3", 2, {"-b", "96"});
  const QString otherWav = Tone("other.wav", 2);  // its MP3 name is taken
  const QString tuneMp3 = QDir(music).filePath("tune.mp3");
  const QByteArray songOriginal = ReadFile(song), tuneOriginal = ReadFile(tune), otherOriginal = ReadFile(other),
                   otherWavOriginal = ReadFile(otherWav);

  const CliResult first = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
  EXPECT_TRUE(first.out.contains("Done: " + tuneMp3)) << first.out.toStdString();
  EXPECT_TRUE(first.out.contains("1: \"" + otherWav + " \" [Can't fix!]")) << first.out.toStdString();
  const QByteArray songFirst = ReadFile(song), tuneFirst = ReadFile(tuneMp3), otherFirst = ReadFile(other);
  EXPECT_NE(songFirst, songOriginal);
  EXPECT_EQ(ReadFile(tune + ".bak"), tuneOriginal);
  EXPECT_EQ(ReadFile(otherWav), otherWavOriginal);

  // The same command again, as after a run that was cut off and started anew.
  const CliResult second = Cli({"convert", "--mode", "5", music});
  EXPECT_EQ(second.exitCode, 1) << second.out.toStdString() << second.err.toStdString();
  EXPECT_EQ(ReadFile(song + ".bak"), songOriginal);
  EXPECT_EQ(ReadFile(song + ".1.bak"), songFirst);
  EXPECT_EQ(ReadFile(other + ".bak"), otherOriginal);
  EXPECT_EQ(ReadFile(other + ".1.bak"), otherFirst);
  EXPECT_EQ(ReadFile(tune + ".bak"), tuneOriginal);
  EXPECT_EQ(ReadFile(tuneMp3 + ".bak"), tuneFirst);
  EXPECT_EQ(ReadFile(otherWav), otherWavOriginal);
  EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"other.mp3", "other.mp3.1.bak", "other.mp3.bak", "other.wav", "song.mp3", "song.mp3.1.bak",
                         "song.mp3.bak", "tune.mp3", "tune.mp3.bak", "tune.wav.bak"}));
  EXPECT_EQ(RunTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
                                "default=nw=1", tuneMp3}),
            "codec_name=mp3\n");
}

TEST_F(CliRunTest, ConvertWithoutBackupMovesSourcesToTheTrash) {
  const QString mp3 = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray before = ReadFile(mp3);
  const CliResult r = Cli({"convert", "--mode", "5", "--no-backup", "--bitrate", "128", music});
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_EQ(ReadFile(dir.filePath("xdg-data/Trash/files/song.mp3")), before);
  EXPECT_TRUE(QFile::exists(dir.filePath("xdg-data/Trash/info/song.mp3.trashinfo")));
  EXPECT_FALSE(QFile::exists(mp3 + ".bak"));
  EXPECT_NE(ReadFile(mp3), before);
}

// Files the player opens although most of their audio is missing, or junk comes first: only a
// walk over every frame finds them, and a repairing run then treats them as incompatible.
TEST_F(CliRunTest, DeepCheckFindsWhatThePlayerLetsPass) {
  const QString good = Tone("good.mp3", 3, {"-b", "128"});
  Tone("vbr.mp3", 3, {"-V", "4"});
  const QByteArray tagged = ReadFile(Tone("tagged.mp3", 3, {"-b", "96", "--tt", "Title", "--add-id3v2"}));
  const QByteArray song = ReadFile(good);
  const QString cut = WriteFile(music, "cut.mp3", song.left(song.size() / 10));
  const QString junk = WriteFile(music, "junk.mp3", QByteArray("junk! ").repeated(300) + song);
  const QString damaged = WriteFile(music, "damaged.mp3", song.left(20000) + QByteArray(500, 'x') + song.mid(20000));
  const QString joined = WriteFile(music, "joined.mp3", song + song);
  const QString taggedCut = WriteFile(music, "tagged-cut.mp3", tagged.left(tagged.size() / 10));
  // Cut within its first frames: too little for the stream-info reader, the decoder still plays it.
  const QString stub = WriteFile(music, "stub.mp3", song.left(1500));
  ASSERT_EQ(QJsonDocument::fromJson(Cli({"info", "--json", "--no-probe", stub}).out.toUtf8()).object()["info"].toObject()["type"],
            "unknown");

  const CliResult plain = Cli({"check", music});
  EXPECT_EQ(plain.exitCode, 0) << plain.out.toStdString() << plain.err.toStdString();

  const CliResult deep = Cli({"check", "--deep", music});
  EXPECT_EQ(deep.exitCode, 1) << deep.err.toStdString();
  EXPECT_TRUE(deep.out.contains(QString("\"%1 \" [Can't fix!]\n    truncated: The audio is cut short: ").arg(cut))) << deep.out.toStdString();
  EXPECT_TRUE(deep.out.contains("% of the stated length\n"));
  EXPECT_TRUE(deep.out.contains(QString("\"%1 \" [Can't fix!]\n    junk-before-audio: Something that is not audio comes before the audio: 1800 bytes\n").arg(junk)))
      << deep.out.toStdString();
  EXPECT_TRUE(deep.out.contains(QString("\"%1 \" [Can't fix!]\n    damaged: The audio is damaged: frame sync lost once, 500 bytes skipped\n").arg(damaged)))
      << deep.out.toStdString();
  EXPECT_TRUE(deep.out.contains(QString("\"%1 \" [Can't fix!]\n    damaged: The audio is damaged: 2").arg(joined)))
      << deep.out.toStdString();
  EXPECT_TRUE(deep.out.contains(QString("\"%1 \" [Can't fix!]\n    truncated: The audio is cut short: ").arg(stub)))
      << deep.out.toStdString();
  EXPECT_TRUE(deep.out.endsWith("Found incompatible files: 6\n"));
  // The player opened the file with junk in front: the report says so, and why it is incompatible.
  for (const QJsonObject& line : JsonLines(Cli({"check", "--deep", "--json", music}).out)) {
    if (line["file"].toString() != junk) continue;
    EXPECT_TRUE(line["playable"].toBool());
    EXPECT_EQ(line["reason"].toString(), "junk-before-audio");
    EXPECT_EQ(line["result"].toString(), "unplayable");
  }

  // info tells the same, where the stated length alone would promise the whole song.
  const CliResult info = Cli({"info", "--no-probe", cut});
  EXPECT_TRUE(info.out.contains(QRegularExpression("Frames: \\d+ of \\d+ stated\n  The audio is cut short: \\d+% of the stated length\n")))
      << info.out.toStdString();
  const QJsonObject frames =
      QJsonDocument::fromJson(Cli({"info", "--json", "--no-probe", cut}).out.toUtf8()).object()["frames"].toObject();
  EXPECT_GT(frames["stated"].toInt(), 10 * frames["frames"].toInt() - 10);
  EXPECT_EQ(frames["findings"].toArray().at(0).toObject()["code"].toString(), "truncated");

  // Tags rewritten do not mend the audio: the files stay incompatible and keep every audio byte.
  const CliResult mode0 = Cli({"convert", "--mode", "0", "--deep", music});
  EXPECT_EQ(mode0.exitCode, 1) << mode0.err.toStdString();
  EXPECT_TRUE(mode0.out.endsWith("Incompatible files left: 6\n")) << mode0.out.toStdString();
  // The rewrite changed the tags of the one with tags, and the walk still finds what it found.
  EXPECT_TRUE(mode0.out.contains(QString("\"%1 \" [Can't fix!]\n    truncated: ").arg(taggedCut))) << mode0.out.toStdString();
  EXPECT_TRUE(mode0.out.contains(QString("\"%1 \" [Can't fix!]\n    truncated: ").arg(cut))) << mode0.out.toStdString();
  EXPECT_EQ(AudioBytes(ReadFile(cut)), AudioBytes(song.left(song.size() / 10)));

  // A re-encode leaves a clean stream in place of the junk and the damage.
  const CliResult mode2 = Cli({"convert", "--mode", "2", "--deep", music});
  EXPECT_TRUE(mode2.out.contains("Done: " + junk)) << mode2.out.toStdString();
  EXPECT_TRUE(mode2.out.contains("Done: " + damaged)) << mode2.out.toStdString();
  EXPECT_TRUE(mode2.out.contains("Done: " + joined)) << mode2.out.toStdString();
  const CliResult after = Cli({"check", "--deep", music});
  EXPECT_FALSE(after.out.contains(junk) || after.out.contains(damaged) || after.out.contains(joined)) << after.out.toStdString();
}

// The last converting run in a folder taken back: from the backups, from the trash, a WAV whose
// MP3 now stands beside it, a name that is not UTF-8; a file changed since is left as it is.
TEST_F(CliRunTest, UndoPutsBackEveryOriginalOfTheLastRun) {
  for (const bool trash : {false, true}) {
    SCOPED_TRACE(trash ? "trash" : "backup");
    testing::RemoveTree(music);
    QDir().mkpath(music);
    Tone("song.mp3", 2, {"-b", "96"});
    Tone("tune.wav", 2);
    const QByteArray oddBytes = ReadFile(QDir(music).filePath("song.mp3"));
    const QString odd = WriteFile(music, DecodeFileName("odd \xe9t\xe9.mp3"), oddBytes);
    // A name of 254 bytes leaves no room for ".tmp" or ".bak": the program's own files beside it
    // get shortened names, cut inside a two-byte letter.
    const QString longName = WriteFile(music, "ab" + QString(124, u'ж') + ".mp3", oddBytes);
    const QStringList listing = QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QByteArray song = ReadFile(QDir(music).filePath("song.mp3")), tune = ReadFile(QDir(music).filePath("tune.wav"));

    QStringList convert{"convert", "--mode", "5", music};
    if (trash) convert.insert(1, "--no-backup");
    const CliResult run = Cli(convert);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList converted = QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QByteArray convertedSong = ReadFile(QDir(music).filePath("song.mp3"));

    const CliResult dry = Cli({"undo", "--dry-run", music});
    EXPECT_EQ(dry.exitCode, 0) << dry.out.toStdString() << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("Would restore: " + QDir(music).filePath("tune.wav"))) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.endsWith("Files that would be restored: 4 of 4\n")) << dry.out.toStdString();
    EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name), converted);
    EXPECT_EQ(ReadFile(QDir(music).filePath("song.mp3")), convertedSong);

    const CliResult undo = Cli({"undo", music});
    EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
    EXPECT_TRUE(undo.out.endsWith("Files restored: 4 of 4\n")) << undo.out.toStdString();
    EXPECT_TRUE(undo.out.contains("Restored: " + DisplayFileName(odd))) << undo.out.toStdString();
    EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name), listing);
    EXPECT_EQ(ReadFile(QDir(music).filePath("song.mp3")), song);
    EXPECT_EQ(ReadFile(QDir(music).filePath("tune.wav")), tune);
    EXPECT_EQ(ReadFile(odd), oddBytes);
    EXPECT_EQ(ReadFile(longName), oddBytes);

    // Nothing is left to undo.
    const CliResult again = Cli({"undo", music});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains("No converting run")) << again.err.toStdString();
  }
}

// undo takes the folder by any name that reaches it, as the run does; a name that is no folder
// is said to be one, with nothing on record blamed.
TEST_F(CliRunTest, UndoFindsTheRunByAnyNameOfItsFolder) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray original = ReadFile(song);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  const QString link = dir.filePath("link");
  ASSERT_TRUE(QFile::link(music, link));

  for (const QString& name : {link, link + "/", dir.filePath("link/../music/")}) {
    const CliResult dry = Cli({"undo", "--dry-run", name});
    EXPECT_EQ(dry.exitCode, 0) << name.toStdString() << dry.out.toStdString() << dry.err.toStdString();
    EXPECT_TRUE(dry.out.endsWith("Files that would be restored: 1 of 1\n")) << dry.out.toStdString();
  }
  const CliResult undo = Cli({"undo", link + "/"});
  EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
  EXPECT_EQ(ReadFile(song), original);

  const struct {
    QString Name;
    const char* Says;
  } notFolders[] = {{dir.filePath("no such folder"), "there is no folder "}, {song, "is not a folder"}};
  for (const auto& [name, says] : notFolders) {
    for (const QStringList& args : {QStringList{"undo", name}, QStringList{"undo", "--dry-run", name}}) {
      const CliResult result = Cli(args);
      EXPECT_EQ(result.exitCode, 2) << args.join(' ').toStdString();
      EXPECT_TRUE(result.err.contains(says) && result.err.contains(name)) << result.err.toStdString();
      EXPECT_FALSE(result.err.contains("No converting run")) << result.err.toStdString();
    }
  }
}

// A re-encoded file the user deleted since the run: the original comes back, and both the dry run
// and the undo say why the file was not there.
TEST_F(CliRunTest, UndoPutsBackAnOriginalWhoseReEncodedFileWasDeleted) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray original = ReadFile(song);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  ASSERT_TRUE(QFile::remove(song));
  const QStringList listing = QDir(music).entryList(QDir::Files | QDir::Hidden);

  const CliResult dry = Cli({"undo", "--dry-run", music});
  EXPECT_EQ(dry.exitCode, 0) << dry.out.toStdString() << dry.err.toStdString();
  EXPECT_TRUE(dry.out.contains("Would restore: " + song + " (from " + song + ".bak) (the re-encoded file is gone)\n"))
      << dry.out.toStdString();
  EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), listing);

  const CliResult undo = Cli({"undo", music});
  EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
  EXPECT_TRUE(undo.out.contains("Restored: " + song + " (from " + song + ".bak) (the re-encoded file was gone)\n"))
      << undo.out.toStdString();
  EXPECT_TRUE(undo.out.endsWith("Files restored: 1 of 1\n")) << undo.out.toStdString();
  EXPECT_EQ(ReadFile(song), original);
  EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
}

TEST_F(CliRunTest, UndoLeavesAFileChangedSinceTheRunAlone) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QString other = Tone("other.mp3", 2, {"-b", "96"});
  const QByteArray otherBefore = ReadFile(other);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  WriteFile(music, "song.mp3", "edited after the run");

  const CliResult undo = Cli({"undo", music});
  EXPECT_EQ(undo.exitCode, 1) << undo.out.toStdString() << undo.err.toStdString();
  EXPECT_TRUE(undo.out.contains("Not restored: " + song + "\n    changed since the run, left alone: " + song))
      << undo.out.toStdString();
  EXPECT_TRUE(undo.out.endsWith("Files restored: 1 of 2\n"));
  EXPECT_EQ(ReadFile(song), "edited after the run");
  EXPECT_TRUE(QFile::exists(song + ".bak"));
  EXPECT_EQ(ReadFile(other), otherBefore);
}

// "--" ends the options, as for check and convert; a line break in a name is shown as its byte,
// so that each step of the undo and of its dry run stays on its own lines.
TEST_F(CliRunTest, UndoTakesAFolderAfterDashDashAndShowsEachNameOnOneLine) {
  music = dir.filePath("-m");
  const QString song = Tone("two\nlines.mp3", 2, {"-b", "96"});
  const QByteArray original = ReadFile(song);
  const auto cliHere = [this](const QStringList& Arguments) {
    QProcess process;
    process.setWorkingDirectory(dir.path());
    StartCli(process, Arguments);
    EXPECT_TRUE(process.waitForFinished(240000));
    return CliResult{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                     QString::fromUtf8(process.readAllStandardError())};
  };
  ASSERT_EQ(cliHere({"convert", "--mode", "5", "--", "-m"}).exitCode, 0);

  const QString shown = DisplayLine(song);
  const CliResult dry = cliHere({"undo", "--dry-run", "--", "-m"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
  EXPECT_EQ(dry.out, "Would restore: " + shown + " (from " + shown + ".bak)\nFiles that would be restored: 1 of 1\n");
  const CliResult undo = cliHere({"undo", "--", "-m"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
  EXPECT_EQ(undo.out, "Restored: " + shown + " (from " + shown + ".bak)\nFiles restored: 1 of 1\n");
  EXPECT_EQ(ReadFile(song), original);
  const CliResult none = cliHere({"undo", "--", "-m"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(none.err.contains("No converting run that replaced files in \"" + music + "\"")) << none.err.toStdString();
}

// A convert given the folder through a symlink is undone by the folder's own name once the link
// is gone, and names the files below the folder as the undo was given it.
TEST_F(CliRunTest, UndoOfARunThroughASymlinkNeedsNoLink) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray original = ReadFile(song);
  const QString link = dir.filePath("link");
  ASSERT_TRUE(QFile::link(music, link));
  ASSERT_EQ(Cli({"convert", "--mode", "5", link}).exitCode, 0);
  ASSERT_TRUE(QFile::remove(link));

  const CliResult undo = Cli({"undo", music});
  EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
  EXPECT_EQ(undo.out, "Restored: " + song + " (from " + song + ".bak)\nFiles restored: 1 of 1\n");
  EXPECT_EQ(ReadFile(song), original);
}

// A signal to stop lets the original at hand come back whole, says how far the undo went and
// leaves the rest on record; a stop before the first original touches nothing.
TEST_F(CliRunTest, UndoStoppedBySignalLeavesTheRestOnRecord) {
  const QStringList songs{Tone("1.mp3", 2, {"-b", "96"}), Tone("2.mp3", 2, {"-b", "96"})};
  QList<QByteArray> originals;
  for (const QString& song : songs) originals << ReadFile(song);
  ASSERT_EQ(Cli({"convert", "--mode", "5", "--jobs", "1", music}).exitCode, 0);
  const QStringList converted = QDir(music).entryList(QDir::Files);

  // A SIGTERM waiting when the undo starts, as one that comes before its first original.
  QProcess process;
  process.setChildProcessModifier([] {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
    ::kill(::getpid(), SIGTERM);
  });
  StartCli(process, {"undo", music});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
  EXPECT_EQ(process.readAllStandardOutput(), "Stopped. Files restored: 0 of 0; not looked at, left on record: 2\n");
  EXPECT_EQ(QDir(music).entryList(QDir::Files), converted);

  // Whoever reads the output is gone before the undo writes its first line: the first original
  // comes back whole, the undo stops there (SIGPIPE) and the other one stays on record.
  QProcess closed;
  closed.setChildProcessModifier([] {
    int pipe[2];
    if (::pipe(pipe) != 0) ::_exit(127);
    ::close(pipe[0]);
    ::dup2(pipe[1], STDOUT_FILENO);
  });
  StartCli(closed, {"undo", music});
  ASSERT_TRUE(closed.waitForFinished(60000));
  EXPECT_EQ(closed.exitCode(), 128 + SIGPIPE);
  // The last replaced comes back first.
  EXPECT_EQ(ReadFile(songs[1]), originals[1]);
  EXPECT_TRUE(QFile::exists(songs[0] + ".bak"));

  const CliResult rest = Cli({"undo", music});
  EXPECT_EQ(rest.exitCode, 0) << rest.err.toStdString();
  EXPECT_EQ(rest.out, "Restored: " + songs[0] + " (from " + songs[0] + ".bak)\nFiles restored: 1 of 1\n");
  EXPECT_EQ(ReadFile(songs[0]), originals[0]);
  EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList({"1.mp3", "2.mp3"}));
}

// An undo that could not shorten its record (the state folder may not be changed) says so and
// fails; the next undo finds the originals back and reports none of them as changed.
TEST_F(CliRunTest, UndoFindsBackWhatAnEarlierUndoPutBack) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QByteArray original = ReadFile(song);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  const QByteArray state = EncodeFileName(dir.filePath("xdg-state/tagwright"));
  ASSERT_EQ(::chmod(state.constData(), 0555), 0);
  const CliResult locked = CliAsUser({"undo", music});
  ASSERT_EQ(::chmod(state.constData(), 0755), 0);
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_EQ(locked.out, "Restored: " + song + " (from " + song + ".bak)\nFiles restored: 1 of 1\n");
  EXPECT_TRUE(locked.err.contains("Cannot write the undo record")) << locked.err.toStdString();
  EXPECT_EQ(ReadFile(song), original);

  const CliResult again = Cli({"undo", music});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(again.out, "Files restored: 0 of 0; restored by an earlier undo: 1\n");
  EXPECT_EQ(Cli({"undo", music}).exitCode, 2) << "nothing is on record any more";
}

// Two converting runs that wrote into one record (they overlapped): each original is named once,
// put back from the first run's copy, and no copy of either run is left.
TEST_F(CliRunTest, UndoOfTwoRunsInOneRecordNamesEachOriginalOnce) {
  const QString song = Tone("song.mp3", 2, {"-b", "96"});
  const QString tune = Tone("tune.wav", 2);
  const QStringList listing = QDir(music).entryList(QDir::Files);
  const QByteArray songBytes = ReadFile(song), tuneBytes = ReadFile(tune);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  const QStringList records = QDir(dir.filePath("xdg-state/tagwright")).entryList({"undo-*.record"}, QDir::Files);
  ASSERT_EQ(records.size(), 1);
  const QString record = dir.filePath("xdg-state/tagwright/" + records[0]);
  const QByteArray first = ReadFile(record);
  ASSERT_EQ(Cli({"convert", "--mode", "5", music}).exitCode, 0);
  // The second run's entries after the first's, under the one header they share.
  const QByteArray second = ReadFile(record);
  const qsizetype entries = second.indexOf('\n', second.indexOf('\n') + 1) + 1;  // after the header's two lines
  WriteFile(dir.filePath("xdg-state/tagwright"), records[0], first + second.mid(entries));

  const CliResult dry = Cli({"undo", "--dry-run", music});
  EXPECT_EQ(dry.exitCode, 0) << dry.out.toStdString() << dry.err.toStdString();
  EXPECT_EQ(dry.out.count("Would restore: "), 2) << dry.out.toStdString();
  EXPECT_TRUE(dry.out.contains("Would restore: " + song + " (from " + song + ".bak)\n")) << dry.out.toStdString();
  EXPECT_TRUE(dry.out.contains("Would restore: " + tune + " (from " + tune + ".bak), removing " + music + "/tune.mp3\n"))
      << dry.out.toStdString();
  EXPECT_TRUE(dry.out.endsWith("Files that would be restored: 2 of 2\n")) << dry.out.toStdString();

  const CliResult undo = Cli({"undo", music});
  EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
  EXPECT_EQ(undo.out.count("Restored: "), 2) << undo.out.toStdString();
  EXPECT_TRUE(undo.out.endsWith("Files restored: 2 of 2\n")) << undo.out.toStdString();
  EXPECT_EQ(QDir(music).entryList(QDir::Files), listing);
  EXPECT_EQ(ReadFile(song), songBytes);
  EXPECT_EQ(ReadFile(tune), tuneBytes);
}

// With several jobs, every file in hand when the Ctrl-C comes is finished, and no other starts.
TEST_F(CliRunTest, CtrlCStopsBeforeTheNextFileWithoutCuttingTheEncoderOff) {
  // An encoder slow enough to be interrupted while it works.
  const QString slow = WriteFile(dir.path(), "slow-lame", "#!/bin/sh\nsleep 2\nexec lame \"$@\"\n");
  QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    QDir(music).removeRecursively();
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) Tone(name, 2, {"-b", "96"});

    QProcess process;
    StartCli(process, {"convert", "--mode", "5", "--jobs", QString::number(jobs), "--lame", slow, music});
    QByteArray out;
    while (!out.contains("Total FoundFiles") && process.waitForReadyRead(30000)) out += process.readAllStandardOutput();
    QThread::msleep(500);  // the encoders of the files in hand are running now
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitCode(), 130);
    QStringList expected{"Total FoundFiles in folder: 3", "Aborting! Wait..."};
    for (int i = 1; i <= jobs; ++i) expected << "Done: " + QDir(music).filePath(QStringLiteral("%1.mp3").arg(i));
    expected << "Aborted!"
             << QStringLiteral("Conversion aborted after files: %1 of 3. Incompatible files left: 0").arg(jobs);
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(QFile::exists(QDir(music).filePath("3.mp3.bak")));
  }
}

TEST_F(CliRunTest, MessagesAreRussianWhenTheCountryIsRussia) {
  env.insert("LOCPATH", testing::FixturePath("locales"));
  env.insert("LC_ALL", "ru_RU.UTF-8");
  const CliResult r = Cli({"check", music});
  EXPECT_EQ(r.out, "Всего файлов в каталоге: 0\n\nНесовместимых файлов нет!\n");
  EXPECT_TRUE(Cli({"check", dir.filePath("nowhere")}).err.contains("Каталог файлов не существует"));

  // The command line's own texts follow the same rule as the run's log.
  const QString empty = WriteFile(music, "empty.mp3", {});
  const QString song = Tone("song.mp3", 1, {"-b", "96"});
  EXPECT_EQ(Cli({"check", "-q", music}).out,
            "1: \"" + empty + " \" [Не исправлен!]\n    empty-file: Файл пуст (0 байт)\n");
  const CliResult help = Cli({"--help"});
  EXPECT_TRUE(help.out.startsWith("Вызов:\n")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("Код завершения:")) << help.out.toStdString();
  EXPECT_TRUE(Cli({"frobnicate"}).err.contains("неизвестная команда \"frobnicate\""));
  EXPECT_TRUE(Cli({"check", "--frobnicate", music}).err.contains("неизвестный параметр --frobnicate"));
  EXPECT_TRUE(Cli({"check", "--jobs", "0", music}).err.contains("--jobs принимает целое число от 1 до 64, а не \"0\""));
  EXPECT_EQ(Cli({"undo", music}).err,
            "tagwright-cli undo: Не записано ни одного запуска конвертации, заменившего файлы в \"" + music + "\".\n");
  const CliResult info = Cli({"info", song, empty});
  EXPECT_TRUE(info.out.contains("Joint Stereo")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("Воспроизводится: ")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("Не воспроизводится: Файл пуст (0 байт)")) << info.out.toStdString();
}

// No translation key reaches a person in either language, whatever the file.
TEST_F(CliRunTest, NoTranslationKeyIsEverShown) {
  const QStringList files = {Tone("joint.mp3", 1, {"-b", "96"}), Tone("mono.mp3", 1, {"-b", "64", "-m", "m"}),
                             Tone("stereo.wav", 1), WriteFile(music, "empty.mp3", {}),
                             WriteFile(music, "text.mp3", "not a song"), dir.filePath("missing.mp3"), music};
  for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
    env.insert("LOCPATH", testing::FixturePath("locales"));
    env.insert("LC_ALL", locale);
    for (const QStringList& args : {QStringList{"info"} + files, QStringList{"info", "--json"} + files,
                                    QStringList{"check", music}, QStringList{"check", "--json", music}}) {
      const CliResult r = Cli(args);
      for (const QString& text : {r.out, r.err}) {
        EXPECT_FALSE(text.contains("Channel_")) << locale << ": " << text.toStdString();
        EXPECT_FALSE(text.contains("Error.")) << locale << ": " << text.toStdString();
      }
    }
  }
}

// Options as GNU tools take them, output as a script wants it, and a clear word on mix-ups.
TEST_F(CliRunTest, CommandLineConventions) {
  const QString song = Tone("song.mp3", 1, {"-b", "96"});
  const QString empty = WriteFile(music, "empty.mp3", {});
  const QString report = "1: \"" + empty + " \" [Can't fix!]\n    empty-file: The file is empty (0 bytes)\n";

  // A check never runs the encoder, so it does not need one.
  QDir().mkpath(dir.filePath("empty-bin"));
  const QProcessEnvironment saved = env;
  env.insert("PATH", dir.filePath("empty-bin"));
  const CliResult check = Cli({"check", "--mode=5", music});
  env = saved;
  EXPECT_EQ(check.exitCode, 1) << check.err.toStdString();
  EXPECT_TRUE(check.out.contains(report)) << check.out.toStdString();

  const CliResult quiet = Cli({"check", "-q", music});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.out, report);
  const CliResult quietJson = Cli({"check", "--quiet", "--json", music});
  EXPECT_EQ(quietJson.err, report);
  EXPECT_EQ(JsonLines(quietJson.out).size(), 3);

  const CliResult file = Cli({"check", song});
  EXPECT_EQ(file.exitCode, 2);
  EXPECT_TRUE(file.err.contains(song + " is not a folder")) << file.err.toStdString();
  EXPECT_TRUE(file.err.contains("tagwright-cli info FILE")) << file.err.toStdString();
  EXPECT_TRUE(file.out.isEmpty());

  const CliResult help = Cli({"convert", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // The manual page is made from the same text: roff writes each "-" of an option as "\\-".
  ASSERT_EQ(Cli({"--man", dir.filePath("tagwright-cli.1")}).exitCode, 0);
  const QString page = QString::fromUtf8(ReadFile(dir.filePath("tagwright-cli.1")));
  EXPECT_TRUE(page.startsWith(".TH TAGWRIGHT\\-CLI 1")) << page.toStdString();
  for (const char* words : {"--dry-run", "--json", "-q, --quiet", "-j, --jobs N", "Exit status:", "  0 ", "  1 ", "  2 ", "130, 143, 129, 141"}) {
    EXPECT_TRUE(help.out.contains(words)) << words;
    if (QString(words).startsWith('-')) {
      EXPECT_TRUE(page.contains(QString(words).replace("-", "\\-"))) << words;
    }
  }
}

// --jobs changes how many files are worked on at once, never what a run reports.
TEST_F(CliRunTest, JobsTakesAWholeNumberFrom1To64) {
  Tone("song.mp3", 1, {"-b", "96"});
  WriteFile(music, "empty.mp3", {});
  for (const QStringList& plain : {QStringList{"check", "--json"}, QStringList{"convert", "--mode", "2", "--dry-run", "--json"}}) {
    SCOPED_TRACE(plain.front().toStdString());
    const CliResult expected = Cli(plain + QStringList{music});
    ASSERT_EQ(expected.exitCode, 1) << expected.err.toStdString();
    for (const QStringList& jobs : {QStringList{"--jobs", "1"}, QStringList{"-j", "64"}, QStringList{"--jobs=3"},
                                    QStringList{"-j2"}, QStringList{"--jobs", "08"}}) {
      const CliResult r = Cli(plain + jobs + QStringList{music});
      EXPECT_EQ(r.exitCode, 1) << jobs.join(' ').toStdString() << ": " << r.err.toStdString();
      EXPECT_EQ(r.out, expected.out) << jobs.join(' ').toStdString();
      EXPECT_EQ(r.err, expected.err) << jobs.join(' ').toStdString();
    }
  }

  struct Case {
    QStringList args;
    QString message;
  } cases[] = {
      {{"--jobs", "0"}, "--jobs takes a whole number from 1 to 64, not \"0\""},
      {{"-j", "65"}, "-j takes a whole number from 1 to 64, not \"65\""},
      {{"--jobs=-2"}, "--jobs takes a whole number from 1 to 64, not \"-2\""},
      {{"-jx"}, "-j takes a whole number from 1 to 64, not \"x\""},
      {{"--jobs", "2.5"}, "not \"2.5\""},
      {{"--jobs", "4cores"}, "not \"4cores\""},
      {{"--jobs="}, "--jobs takes a whole number from 1 to 64, not \"\""},
      {{"--jobs", "99999999999"}, "not \"99999999999\""},
  };
  for (const Case& c : cases) {
    for (const char* command : {"check", "convert"}) {
      const QStringList args = QStringList{command} + c.args + QStringList{music};
      const CliResult r = Cli(args);
      EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
      EXPECT_TRUE(r.err.contains(c.message)) << args.join(' ').toStdString() << ": " << r.err.toStdString();
      EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
  }
  const CliResult missing = Cli({"check", music, "--jobs"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(missing.err.contains("--jobs needs a value")) << missing.err.toStdString();
}

// Every file under Folder with its bytes, by its path inside Folder.
std::map<QString, QByteArray> FolderContents(const QString& Folder) {
  std::map<QString, QByteArray> contents;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    contents[QDir(Folder).relativeFilePath(path)] = ReadFile(path);
  }
  return contents;
}

// The workers of a parallel run finish files out of order; what the run writes and leaves is
// still what one job would: the log, the JSON report, the exit status and every file's bytes.
TEST_F(CliRunTest, SeveralJobsWriteWhatOneJobWrites) {
  Tone("01 good.mp3", 2, {"-b", "128"});
  Tone("02 vbr.mp3", 2, {"-V", "4"});
  WriteFile(music, "03 broken.mp3", "This is a letter, not a song.\n");
  WriteFile(music, "04 empty.mp3", {});
  Tone("05 fail.mp3", 1, {"-b", "96"});
  Tone("06 song.wav", 1);
  WriteFile(music, "07 junk first.mp3", QByteArray(3000, 'j') + ReadFile(Tone("07 junk first.mp3", 1, {"-b", "64"})));
  Tone("Sub/08 good.mp3", 1, {"-b", "160"});
  Tone("Sub/09 good.mp3", 3, {"-b", "96"});
  const QString model = dir.filePath("model");
  RunTool("cp", {"-a", music, model});
  // An encoder that cannot read some of the files.
  const QString encoder = Script("picky-lame", "case \"$1\" in *fail*) echo 'cannot read the input' >&2; exit 1;; esac\n"
                                               "exec lame \"$@\"");
  const QList<QStringList> runs = {
      {"check", "--json"},
      {"check", "--deep"},
      {"convert", "--mode", "1", "--json"},
      {"convert", "--mode", "2", "--json", "--lame", encoder},
      {"convert", "--mode", "5", "--json", "--lame", encoder},
      {"convert", "--mode", "5", "--dry-run", "--lame", encoder},
  };
  for (const QStringList& run : runs) {
    SCOPED_TRACE(run.join(' ').toStdString());
    std::map<int, std::pair<CliResult, std::map<QString, QByteArray>>> byJobs;
    for (const int jobs : {1, 3}) {
      QDir(music).removeRecursively();
      RunTool("cp", {"-a", model, music});
      byJobs[jobs] = {Cli(run + QStringList{"--jobs", QString::number(jobs), music}), FolderContents(music)};
    }
    const auto& [one, oneFiles] = byJobs[1];
    const auto& [three, threeFiles] = byJobs[3];
    EXPECT_EQ(three.exitCode, one.exitCode);
    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(three.err, one.err);
    EXPECT_TRUE(threeFiles == oneFiles) << "the files left differ";
    EXPECT_EQ(one.exitCode, 1) << "some files do not play: " << one.err.toStdString();
    if (run.contains("5") && run.contains("--json")) {
      EXPECT_TRUE(one.out.contains(R"("result":"done")")) << one.out.toStdString();
      EXPECT_TRUE(one.out.contains(R"("reason":"encoder-failed")")) << one.out.toStdString();
    }
  }
}

// --jobs 1 is the number the run uses: no encoder starts before the one before it has ended,
// however many cores the machine has.
TEST_F(CliRunTest, WithOneJobTheFilesAreConvertedOneAfterTheOther) {
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) Tone(name, 1, {"-b", "96"});
  const QByteArray trace = QFile::encodeName(dir.filePath("trace"));
  const QString encoder = Script("tracing-lame", "echo start >>'" + trace + "'\nsleep 1\nlame \"$@\"\nstatus=$?\necho end >>'" +
                                                     trace + "'\nexit $status");
  const CliResult r = Cli({"convert", "--mode", "5", "--jobs", "1", "--lame", encoder, music});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(ReadFile(dir.filePath("trace")), QByteArray("start\nend\n").repeated(3));
}

TEST_F(CliRunTest, SigtermSighupOrASecondCtrlCStopTheEncoderAtOnce) {
  const QString first = Tone("1.mp3", 2, {"-b", "96"});
  Tone("2.mp3", 2, {"-b", "96"});
  const QByteArray before = ReadFile(first);
  const QString pids = dir.filePath("pids");
  // Encodes, then waits on a child of its own, as a slow encoder behind a wrapper would.
  const QString slow = Script("slow-lame", "lame --quiet \"$@\"\nsleep 600 &\necho $$ >> '" + pids.toUtf8() +
                                               "'\necho $! >> '" + pids.toUtf8() + "'\nwait");
  struct Case {
    QList<int> Signals;
    int ExitCode;
  } cases[] = {{{SIGTERM}, 143}, {{SIGHUP}, 129}, {{SIGINT, SIGINT}, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE("exit code " + std::to_string(c.ExitCode));
    QFile::remove(pids);
    QProcess process;
    StartCli(process, {"convert", "--mode", "5", "--jobs", "1", "--lame", slow, music});
    const QList<qint64> encoder = WaitForPids(pids, 2);  // the new file is written, the encoder waits
    QByteArray out;
    for (const int signal : c.Signals) {
      ::kill(pid_t(process.processId()), signal);
      if (signal == SIGINT) ReadUntil(process, out, "Aborting! Wait...");
    }
    ASSERT_TRUE(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.ExitCode) << out.toStdString();
    EXPECT_TRUE(out.contains("Aborted!\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("Done:")) << out.toStdString();
    EXPECT_TRUE(out.contains("Stopped before its re-encode was done, the new file dropped: " + first.toUtf8() + "\n"))
        << out.toStdString();
    for (const qint64 pid : encoder) EXPECT_FALSE(StillRuns(pid)) << pid;
    EXPECT_EQ(ReadFile(first), before);
    EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList({"1.mp3", "2.mp3"}));
    EXPECT_TRUE(Journals().isEmpty());
  }
}

// Whoever read the output went away (`| head`) while two files were being re-encoded: the run
// stops at once, as after SIGTERM, and leaves no half-written file behind.
TEST_F(CliRunTest, AClosedOutputPipeStopsTheRunTheSafeWay) {
  const QString first = Tone("1.mp3", 2, {"-b", "96"});
  const QString second = Tone("2.mp3", 2, {"-b", "96"});
  Tone("3.mp3", 2, {"-b", "96"});
  const QByteArray secondBefore = ReadFile(second);
  const QString pids = dir.filePath("pids");
  const QString go = dir.filePath("go");
  // The first file's encoder waits for a sign; the others encode, then wait for good.
  const QString encoder =
      Script("waiting-lame", "case \"$1\" in */1.mp3) while [ ! -e '" + go.toUtf8() +
                                 "' ]; do sleep 0.05; done; exec lame --quiet \"$@\";; esac\n"
                                 "lame --quiet \"$@\"\nsleep 600 &\necho $$ >> '" + pids.toUtf8() + "'\necho $! >> '" +
                                 pids.toUtf8() + "'\nwait");
  // The reader takes the first two lines and goes; only then may the first file be done, and its
  // "Done:" line finds no reader.
  const auto quoted = [](const QString& Text) { return "'" + Text + "'"; };
  const QString status = dir.filePath("status");
  const QString pipeline = QStringLiteral("{ %1 convert --mode 5 --jobs 2 --lame %2 %3; echo $? >%4; } | "
                                          "{ head -c %5 >/dev/null; exec 0<&-; touch %6; }")
                               .arg(quoted(TAGWRIGHT_CLI), quoted(encoder), quoted(music), quoted(status))
                               .arg(QByteArray("Total FoundFiles in folder: 3\n\n").size())
                               .arg(quoted(go));
  QProcess shell;
  shell.setProcessEnvironment(env);
  shell.start("sh", {"-c", pipeline});
  const QList<qint64> waiting = WaitForPids(pids, 2);  // the second file's encoder waits
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(ReadFile(status), QByteArray::number(128 + SIGPIPE) + "\n");
  for (const qint64 pid : waiting) EXPECT_FALSE(StillRuns(pid)) << pid;
  EXPECT_TRUE(QFile::exists(first + ".bak")) << "the first file was replaced before the pipe was found closed";
  EXPECT_EQ(ReadFile(second), secondBefore);
  EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList({"1.mp3", "1.mp3.bak", "2.mp3", "3.mp3"}));
  EXPECT_TRUE(Journals().isEmpty());
}

// Whatever comes next in the folder, a check or an undo of the killed run, clears what the killed
// run left, and nothing else.
TEST_F(CliRunTest, WhatComesNextRemovesWhatAKilledRunLeftAndNothingElse) {
  const QString song = Tone("1.mp3", 2, {"-b", "96"});
  const QByteArray before = ReadFile(song);
  WriteFile(music, "1.mp3.tmp", "somebody's download");  // the run then writes 1.mp3.1.tmp
  const QString leftover = song + ".1.tmp";
  const QString pids = dir.filePath("pids");
  const QString slow = Script("slow-lame", "lame --quiet \"$@\"\necho $$ > '" + pids.toUtf8() + "'\nexec sleep 600");
  for (const QString next : {"check", "undo"}) {
    SCOPED_TRACE(next.toStdString());
    QFile::remove(pids);
    QProcess process;
    StartCli(process, {"convert", "--mode", "5", "--lame", slow, music});
    const QList<qint64> encoder = WaitForPids(pids, 1);
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_FALSE(encoder.isEmpty());
    EXPECT_FALSE(StillRuns(encoder.first())) << "the encoder dies with the program";
    EXPECT_GT(QFileInfo(leftover).size(), 0);
    EXPECT_EQ(Journals().size(), 1);

    const CliResult r = Cli({next, music});
    EXPECT_EQ(r.Lines().value(0), "Removed a temporary file of an interrupted run: " + leftover) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(ReadFile(song + ".tmp"), "somebody's download");
    EXPECT_EQ(ReadFile(song), before);
    EXPECT_TRUE(Journals().isEmpty());
  }
}

// A folder the run may not list would otherwise pass for one without music: each is named with the
// system's reason, the rest is checked, and the run does not end clean. A FOLDER that cannot be
// read at all is refused as a missing one is.
TEST_F(CliRunTest, FoldersThatCannotBeReadAreNamedAndFailTheRun) {
  Tone("song.mp3", 1, {"-b", "96"});
  const QString locked = QFileInfo(Tone("locked/hidden.mp3", 1, {"-b", "96"})).path();
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions{}));
  const QString named = "Could not read the folder " + locked + ": Permission denied";

  const CliResult text = CliAsUser({"check", music});
  EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
  EXPECT_EQ(text.Lines(), QStringList({named, "Total FoundFiles in folder: 1", "Found no incompatible files!",
                                       "Folders that could not be read (their files were not checked): 1"}));

  const CliResult quiet = CliAsUser({"check", "-q", music});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.out, named + "\n");

  const CliResult json = CliAsUser({"convert", "--json", music});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_TRUE(json.err.startsWith(named + "\n")) << json.err.toStdString();
  const QList<QJsonObject> report = JsonLines(json.out);
  ASSERT_EQ(report.size(), 2);
  const QJsonObject summary = report[1]["summary"].toObject();
  EXPECT_EQ(summary["unreadable_folders"].toInt(), 1);
  EXPECT_EQ(summary["exit_status"].toInt(), 1);

  env.insert("LOCPATH", testing::FixturePath("locales"));
  env.insert("LC_ALL", "ru_RU.UTF-8");
  const CliResult russian = CliAsUser({"check", music});
  EXPECT_TRUE(russian.out.startsWith("Не удалось прочитать каталог " + locked + ": ")) << russian.out.toStdString();
  EXPECT_TRUE(russian.out.contains("\nНе удалось прочитать каталогов (их файлы не проверены): 1\n"));
  env.insert("LC_ALL", "C.UTF-8");

  // The folder itself, unreadable or only listable (its files cannot be reached): nothing to run on.
  for (const QFileDevice::Permissions denied : {QFileDevice::Permissions{}, QFileDevice::Permissions{QFile::ReadOwner}}) {
    ASSERT_TRUE(QFile::setPermissions(music, denied));
    const CliResult top = CliAsUser({"convert", music});
    QFile::setPermissions(music, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(top.exitCode, 2);
    EXPECT_EQ(top.err, "Could not read the folder " + music + ": Permission denied\n");
    EXPECT_TRUE(top.out.isEmpty()) << top.out.toStdString();
  }
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// -q keeps the files' reports, and a run that was stopped is one: the line that says so stays.
TEST_F(CliRunTest, AQuietRunStoppedByCtrlCSaysSo) {
  const QString started = dir.filePath("encoder-started");
  const QString slow = Script("slow-lame", "touch '" + started.toUtf8() + "'\nsleep 2\nexec lame \"$@\"");
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) Tone(name, 1, {"-b", "96"});
  QProcess process;
  StartCli(process, {"convert", "-q", "--mode", "5", "--jobs", "1", "--lame", slow, music});
  for (int tries = 0; tries < 3000 && !QFile::exists(started); ++tries) QThread::msleep(10);
  ASSERT_TRUE(QFile::exists(started));
  ::kill(pid_t(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
            "Done: " + QDir(music).filePath("1.mp3") +
                "\nConversion aborted after files: 1 of 3. Incompatible files left: 0\n");
}

// A name is shown, never obeyed: a line break in it cannot split a log line, an escape sequence
// cannot turn the terminal red. The JSON report keeps the names as they are.
TEST_F(CliRunTest, ControlCharactersInNamesAreShownAsTheirBytes) {
  const QString split = WriteFile(music, DecodeFileName("new\nline.mp3"), "not a song");
  const QString red = WriteFile(music, DecodeFileName("x\x1B[31mred.mp3"), "not a song");
  const QString splitShown = music + "/new\\x0Aline.mp3", redShown = music + "/x\\x1B[31mred.mp3";
  const QString why = "    no-audio: No audio a player knows was found at the start of the file";

  const CliResult check = Cli({"check", music});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.Lines(), QStringList({"Total FoundFiles in folder: 2", "1: \"" + splitShown + " \" [Can't fix!]", why,
                                        "2: \"" + redShown + " \" [Can't fix!]", why, "Found incompatible files: 2"}));

  const CliResult json = Cli({"check", "--json", music});
  EXPECT_EQ(json.err.count('\x1b'), 0);
  EXPECT_TRUE(json.err.contains("1: \"" + splitShown + " \" [Can't fix!]\n" + why + "\n")) << json.err.toStdString();
  const QList<QJsonObject> report = JsonLines(json.out);
  ASSERT_EQ(report.size(), 3);
  EXPECT_EQ(report[0]["file"].toString(), split);
  EXPECT_EQ(report[1]["file"].toString(), red);

  const CliResult info = Cli({"info", red, split});
  EXPECT_EQ(info.out.count('\x1b') + info.err.count('\x1b'), 0);
  EXPECT_TRUE(info.out.startsWith(redShown + "\n")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("\n\n" + splitShown + "\n")) << info.out.toStdString();
  EXPECT_TRUE(info.err.startsWith("tagwright-cli info: " + redShown + ": ")) << info.err.toStdString();
}

// The help says which bit rates --bitrate takes, the ones the refusal names; and what info's exit
// status means.
TEST_F(CliRunTest, HelpNamesTheBitRatesTakenAndTheExitStatusesOfInfo) {
  const QString rates = "one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320";
  const QString help = Cli({"--help"}).out.simplified();
  EXPECT_TRUE(help.contains("--bitrate KBPS constant bit rate of re-encoded files in kbit/s, " + rates + " (default 256)"))
      << help.toStdString();
  EXPECT_TRUE(Cli({"convert", "--bitrate", "100", music}).err.contains("--bitrate takes " + rates + " (kbit/s), not \"100\""));
  EXPECT_TRUE(help.contains("info 0, 1, 2 every file was read")) << help.toStdString();
  ASSERT_EQ(Cli({"--man", dir.filePath("tagwright-cli.1")}).exitCode, 0);
  EXPECT_TRUE(QString::fromUtf8(ReadFile(dir.filePath("tagwright-cli.1"))).simplified().contains(rates));
}

}  // namespace
}  // namespace tagwright
