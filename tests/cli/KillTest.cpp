// tagwright-cli convert killed outright (SIGKILL) at random moments, each time followed by a run
// to the end, with the real encoder on real files: after every kill each file is its original or
// its complete re-encode, with the original kept where the run was told to keep it; after the
// next run no temporary file is left and no original is lost.
//
// TAGWRIGHT_KILL_ROUNDS sets the number of kills for each way of keeping originals (`make
// killtest` runs many); TAGWRIGHT_KILL_SEED picks other kill moments, or those of a failure.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <thread>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "common/TestSupport.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::RunTool;

constexpr int kDefaultRounds = 25;
constexpr unsigned kDefaultSeed = 1;

int EnvNumber(const char* Name, int Default) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(Name, &ok);
  return ok && value >= 0 ? value : Default;
}

// Where the run is told to keep the originals it replaces.
enum class TKeep { Backup, Trash, Nothing };

struct TKillCase {
  const char* Name;
  TKeep Keep;
  QStringList Options;
};

void PrintTo(const TKillCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TKillCase kKillCases[] = {
    {"Backup", TKeep::Backup, {}},
    {"Trash", TKeep::Trash, {"--no-backup"}},
    {"Nothing", TKeep::Nothing, {"--no-backup", "--no-trash"}},
};

// One file of the music folder and the only contents its names may have.
struct TSong {
  QString Name;          // as it is found
  QString Target;        // the name its re-encode takes: Name, or the MP3 name of a WAV
  QByteArray Original;   // its bytes
  QByteArray Encoded;    // its re-encode: the encoder and the tag copy give the same bytes every time
  QByteArray Reencoded;  // the re-encode of that, as a second run makes it
  bool IsWav() const { return Name != Target; }
};

// A name a run makes for Name: a backup (NAME.bak, NAME.1.bak...) or a temporary file.
QString MadeNamePattern(const QString& Name, const QString& Kinds) {
  return QRegularExpression::escape(Name) + QStringLiteral("(\\.[0-9]+)?\\.(%1)").arg(Kinds);
}

// The entries of the trash: the path each .trashinfo names, and the file it describes.
struct TTrashEntry {
  QByteArray OriginalPath;
  QString File;
};

class KillTest : public ::testing::TestWithParam<TKillCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("TAGWRIGHT_CODEPAGE");
  }

  // Two MP3 files (CBR, VBR) and two WAV files, each MP3 with tags when asked: those the run
  // copies into the new file, rewriting it before it takes the old one's place. A complete run
  // over a copy, and a second one, give the contents every file may take and the time a run
  // takes, over which the kills are spread.
  void MakeSongs(bool Tagged) {
    const QString base = dir.filePath("base");
    QDir().mkpath(base);
    const QString longTone = dir.filePath("long.wav"), shortTone = dir.filePath("short.wav");
    RunTool("sox", {"-R", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", longTone, "synth", "1.5", "sine", "440"});
    RunTool("sox", {"-R", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", shortTone, "synth", "1", "sine", "660"});
    const QStringList tags = Tagged ? QStringList{"--add-id3v2", "--tt", "Title", "--ta", "Artist"} : QStringList{};
    RunTool("lame", QStringList{"--quiet", "-b", "96"} + tags + QStringList{longTone, QDir(base).filePath("one.mp3")});
    RunTool("lame", QStringList{"--quiet", "-V", "4"} + tags + QStringList{shortTone, QDir(base).filePath("two.mp3")});
    QFile::copy(longTone, QDir(base).filePath("three.wav"));
    QFile::copy(shortTone, QDir(base).filePath("four.wav"));
    for (const char* name : {"one.mp3", "two.mp3", "three.wav", "four.wav"}) {
      TSong song{name, name, ReadFile(QDir(base).filePath(name)), {}, {}};
      if (song.Name.endsWith(".wav")) song.Target = song.Name.chopped(3) + "mp3";
      songs << song;
    }

    StartRound("reference");
    ASSERT_EQ(TimedConvert(), 0) << lastOutput.toStdString();
    for (TSong& song : songs) song.Encoded = ReadFile(InMusic(song.Target));
    ASSERT_EQ(Convert(), 0) << lastOutput.toStdString();
    for (TSong& song : songs) {
      song.Reencoded = ReadFile(InMusic(song.Target));
      ASSERT_FALSE(song.Encoded.isEmpty()) << song.Target.toStdString();
      ASSERT_NE(song.Encoded, song.Reencoded) << song.Target.toStdString();
    }
  }

  // A fresh music folder holding the originals, with a trash and a state folder of its own.
  void StartRound(const QString& Name) {
    root = dir.filePath(Name);
    QDir(root).removeRecursively();
    music = QDir(root).filePath("music");
    QDir().mkpath(music);
    for (const TSong& song : songs) testing::WriteFile(music, song.Name, song.Original);
    env.insert("XDG_DATA_HOME", QDir(root).filePath("data"));
    env.insert("XDG_STATE_HOME", QDir(root).filePath("state"));
  }

  QStringList Arguments() const {
    return QStringList{"convert", "--mode", "5", "--no-device-check"} + GetParam().Options + QStringList{music};
  }

  void Start(QProcess& Process) {
    Process.setProcessEnvironment(env);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(QStringLiteral(TAGWRIGHT_CLI), Arguments());
  }

  // A run to the end; its exit status.
  int Convert() {
    QProcess process;
    Start(process);
    EXPECT_TRUE(process.waitForFinished(120000));
    lastOutput = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // A run to the end over a folder of originals, whose time the next kill is measured against.
  int TimedConvert() {
    QElapsedTimer timer;
    timer.start();
    const int status = Convert();
    runMicroseconds = timer.nsecsElapsed() / 1000;
    return status;
  }

  void KillAfter(std::chrono::microseconds Delay) {
    QProcess process;
    Start(process);
    ASSERT_TRUE(process.waitForStarted());
    std::this_thread::sleep_for(Delay);
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(60000));
  }

  QString InMusic(const QString& Name) const { return QDir(music).filePath(Name); }
  QString TrashFolder(const char* Part) const { return QDir(root).filePath(QStringLiteral("data/Trash/") + Part); }

  std::vector<TTrashEntry> TrashEntries() const {
    std::vector<TTrashEntry> entries;
    const QDir info(TrashFolder("info"));
    for (const QString& name : info.entryList({"*.trashinfo"}, QDir::Files | QDir::Hidden)) {
      TTrashEntry entry{{}, QDir(TrashFolder("files")).filePath(name.chopped(QStringLiteral(".trashinfo").size()))};
      for (const QByteArray& line : ReadFile(info.filePath(name)).split('\n'))
        if (line.startsWith("Path=")) entry.OriginalPath = QByteArray::fromPercentEncoding(line.mid(5));
      entries.push_back(entry);
    }
    return entries;
  }

  // The copies of the file once named Name that the run kept: backups beside it, or trash entries.
  QList<QByteArray> KeptCopies(const QString& Name) const {
    QList<QByteArray> copies;
    const QRegularExpression backup(QRegularExpression::anchoredPattern(MadeNamePattern(Name, "bak")));
    for (const QString& file : QDir(music).entryList(QDir::Files | QDir::Hidden))
      if (backup.match(file).hasMatch()) copies << ReadFile(InMusic(file));
    for (const TTrashEntry& entry : TrashEntries())
      if (entry.OriginalPath == QFile::encodeName(InMusic(Name)) && QFile::exists(entry.File))
        copies << ReadFile(entry.File);
    return copies;
  }

  // Every name in the music folder is a song's, its re-encode's, a backup's (when asked for) or,
  // with AllowTemporary, a temporary file's; the originals are kept only where asked, and every
  // kept copy is whole.
  void ExpectOnlyKnownNames(bool AllowTemporary) const {
    const QString kinds = QString(GetParam().Keep == TKeep::Backup ? "bak" : "") +
                          (AllowTemporary ? (GetParam().Keep == TKeep::Backup ? "|tmp" : "tmp") : "");
    QStringList alternatives;
    for (const TSong& song : songs) {
      for (const QString& name : {song.Name, song.Target}) {
        alternatives << QRegularExpression::escape(name);
        if (!kinds.isEmpty()) alternatives << MadeNamePattern(name, kinds);
        // The new content of a tag rewrite of the encoder's temporary file, an instant before it replaces it.
        if (AllowTemporary) alternatives << MadeNamePattern(name, "tmp") + "(\\.[0-9]+)?\\.tmp";
      }
    }
    const QRegularExpression known(QRegularExpression::anchoredPattern(alternatives.join('|')));
    const QRegularExpression backup(QStringLiteral("\\.bak$"));
    QStringList kept;
    for (const QString& name : QDir(music).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      EXPECT_TRUE(known.match(name).hasMatch()) << "unexpected file " << name.toStdString();
      if (backup.match(name).hasMatch()) kept << InMusic(name);
    }
    // Every trash entry has its .trashinfo: it is written before the file is put in the trash. The
    // other way round is not asked: a kill between the two steps leaves a .trashinfo without its
    // file, the trash's own trace of an interrupted deletion, which trash windows do not list.
    const QStringList trashed =
        QDir(TrashFolder("files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : trashed) {
      EXPECT_TRUE(QFile::exists(QDir(TrashFolder("info")).filePath(name + ".trashinfo"))) << name.toStdString();
      kept << QDir(TrashFolder("files")).filePath(name);
    }
    for (const QString& file : kept) {
      const QByteArray bytes = ReadFile(file);
      EXPECT_TRUE(std::any_of(songs.begin(), songs.end(), [&](const TSong& Song) {
        return bytes == Song.Original || bytes == Song.Encoded;
      })) << "a kept copy that is no whole file: " << file.toStdString();
    }
    if (GetParam().Keep != TKeep::Trash) {
      EXPECT_TRUE(trashed.isEmpty()) << trashed.join(' ').toStdString();
    }
  }

  // The state a kill may leave; answers which songs stand re-encoded.
  QList<bool> CheckAfterKill() const {
    const bool keeps = GetParam().Keep != TKeep::Nothing;
    QList<bool> encoded;
    for (const TSong& song : songs) {
      SCOPED_TRACE(song.Name.toStdString());
      const QString source = InMusic(song.Name), target = InMusic(song.Target);
      const bool sourceThere = QFile::exists(source), targetThere = QFile::exists(target);
      const QByteArray sourceBytes = ReadFile(source), targetBytes = ReadFile(target);
      // Nothing but the complete re-encode ever stands under a name the user sees.
      if (sourceThere && song.IsWav()) {
        EXPECT_EQ(sourceBytes, song.Original) << "the WAV was changed";
      }
      if (targetThere) {
        EXPECT_TRUE(targetBytes == song.Encoded || targetBytes == song.Original)
            << "neither the original nor the re-encode that a complete run makes";
      }
      const bool isEncoded = targetThere && targetBytes == song.Encoded;
      // The original is in the folder or, once its re-encode stands, kept as asked.
      EXPECT_TRUE(isEncoded || (sourceThere && sourceBytes == song.Original)) << "the original is gone";
      if (isEncoded && keeps) {
        EXPECT_TRUE(KeptCopies(song.Name).contains(song.Original)) << "the original was not kept";
      }
      encoded << isEncoded;
    }
    ExpectOnlyKnownNames(true);
    return encoded;
  }

  // After a run to the end: every song re-encoded once more than the kill left it, every original
  // and every earlier re-encode kept as asked, and nothing temporary left anywhere.
  void CheckAfterRun(const QList<bool>& EncodedBefore) const {
    const bool keeps = GetParam().Keep != TKeep::Nothing;
    for (qsizetype n = 0; n < songs.size(); ++n) {
      const TSong& song = songs[n];
      SCOPED_TRACE(song.Name.toStdString());
      EXPECT_EQ(ReadFile(InMusic(song.Target)), EncodedBefore[n] ? song.Reencoded : song.Encoded);
      if (song.IsWav()) {
        EXPECT_FALSE(QFile::exists(InMusic(song.Name))) << "the WAV was not replaced";
      }
      if (keeps) {
        EXPECT_TRUE(KeptCopies(song.Name).contains(song.Original)) << "the original was lost";
        if (EncodedBefore[n]) {
          EXPECT_TRUE(KeptCopies(song.Target).contains(song.Encoded)) << "a re-encode was lost";
        }
      }
    }
    ExpectOnlyKnownNames(false);
    // The undo record stays, as it should; no journal does.
    const QStringList journals = QDir(QDir(root).filePath("state/tagwright")).entryList({"*.journal"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(journals.isEmpty()) << journals.join(' ').toStdString();
  }

  // Kills a run at random moments, each time followed by a run to the end, and checks both.
  void KillRounds() {
    const int rounds = EnvNumber("TAGWRIGHT_KILL_ROUNDS", kDefaultRounds);
    const unsigned seed = unsigned(EnvNumber("TAGWRIGHT_KILL_SEED", kDefaultSeed));
    std::seed_seq sequence{seed, unsigned(GetParam().Keep)};
    std::mt19937 random(sequence);
    // A moment of the whole run, from the start of the program to its exit, as a share of the time
    // the last complete run took (which the machine's load changes): before any file is touched,
    // while encoding, while replacing, and after the last file.
    std::uniform_real_distribution<double> moment(0, 1);
    int killedBefore = 0, killedMidway = 0;  // before any re-encode stood, and with some standing
    int round = 0;
    for (; round < rounds && !HasFailure(); ++round) {
      const double share = moment(random);
      const auto delay = std::chrono::microseconds(qint64(share * double(runMicroseconds)));
      SCOPED_TRACE("TAGWRIGHT_KILL_SEED=" + std::to_string(seed) + ", round " + std::to_string(round) +
                   ": killed after " + std::to_string(delay.count()) + " µs (" + std::to_string(int(share * 100)) +
                   "% of a run)");
      StartRound("round");
      KillAfter(delay);
      const QString killed = Listing();
      const QList<bool> encoded = CheckAfterKill();
      killedBefore += int(encoded.count(true) == 0);
      killedMidway += int(encoded.count(true) > 0 && encoded.count(false) > 0);
      EXPECT_EQ(TimedConvert(), 0) << lastOutput.toStdString();
      CheckAfterRun(encoded);
      if (HasFailure())
        ADD_FAILURE() << "The round's files after the kill:\n" << killed.toStdString() << "\nafter the next run:\n"
                      << Listing().toStdString();
    }
    std::printf("%d kills: %d before any re-encode stood, %d midway, %d after the last\n", round, killedBefore,
                killedMidway, round - killedBefore - killedMidway);
  }

  // Every file of the round's folder with its size, and the run journals' lines, for the report of
  // a failure.
  QString Listing() const {
    QStringList files;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      struct stat info {};
      ::lstat(QFile::encodeName(path).constData(), &info);
      QString line = QStringLiteral("%1 (%2 bytes, inode %3)")
                         .arg(path.mid(root.size() + 1))
                         .arg(qint64(info.st_size))
                         .arg(quint64(info.st_ino));
      if (path.endsWith(".journal")) line += ":\n" + QString::fromUtf8(ReadFile(path)).trimmed();
      files << line;
    }
    files.sort();
    return files.join('\n');
  }

  QTemporaryDir dir;
  QProcessEnvironment env;
  QList<TSong> songs;
  QString root, music;
  qint64 runMicroseconds = 0;
  QByteArray lastOutput;
};

TEST_P(KillTest, EveryKillLeavesOriginalsOrCompleteReencodesAndTheNextRunFinishes) {
  ASSERT_NO_FATAL_FAILURE(MakeSongs(false));
  KillRounds();
}

// The tags are copied into the encoder's file by writing that file anew beside itself: a kill
// then must not leave that copy behind either.
TEST_P(KillTest, EveryKillWhileCopyingTagsLeavesNoTemporaryFileForGood) {
  ASSERT_NO_FATAL_FAILURE(MakeSongs(true));
  KillRounds();
}

INSTANTIATE_TEST_SUITE_P(Keep, KillTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<TKillCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace tagwright
