// The run's decisions, driven through fakes at its seams (front end, stream info, tags, probe,
// encoder) over real files in a temporary folder, so that the file actions are the real ones.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>

#include "app/ConversionRun.h"
#include "app/UndoRecord.h"
#include "app/FileReplacer.h"
#include "common/TestSupport.h"
#include "support/ExceptionUtil.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Stands in for a window or command line. It hands the run its settings and keeps every status,
// progress step, log line, error box and file report it is given. It also runs onEvents each time
// the run lets pending events through, which is where tests cancel, stop or change settings in the
// middle of a run.
class FakeFrontEnd final : public IRunFrontEnd {
public:
  TRunSettings settings;
  QStringList log;  // in the order the run wrote it
  QStringList errors;
  QStringList statuses;
  QStringList statusAtReport;  // the status shown when each report came
  int progressMax = -1;
  int progress = 0;
  // Every position set, in order, so a test can check that progress moved once per file and went
  // back to 0 at the end.
  QList<int> progressHistory;
  bool running = false;
  bool cancelEnabled = false;
  bool isBreak = false;
  int logClears = 0;
  // Called from ProcessPendingEvents. Tests count its calls to act at a chosen point in the run.
  std::function<void()> onEvents;

  TRunSettings Settings() const override { return settings; }
  void SetStatusText(const QString& Text) override { statuses << Text; }
  void SetProgressMax(int Max) override { progressMax = Max; }
  void SetProgressPosition(int Position) override {
    progress = Position;
    progressHistory << Position;
  }
  int ProgressPosition() const override { return progress; }
  void ClearLog() override {
    log.clear();
    ++logClears;
  }
  // Line by line, as a person reads it: one entry may hold a report and its reason.
  void AddLog(const QString& Text) override {
    // An entry holding a report and its reason becomes two elements of log, so tests can look at
    // the line under a report.
    log << Text.split(u'\n');
    entries << Text;
  }
  QStringList entries;  // as the run gave them, for a log that shows the newest first
  void SetRunning(bool Running) override {
    running = Running;
    // Cancel is enabled with the run and disabled after it, like a front end's button; tests check
    // that both are false when the run ends.
    cancelEnabled = Running;
  }
  void SetCancelEnabled(bool Enabled) override { cancelEnabled = Enabled; }
  // The run reads the abort flag here; SetBreak from the run itself, or isBreak set by a test,
  // decides what it sees.
  bool IsBreak() const override { return isBreak; }
  void SetBreak(bool Value) override { isBreak = Value; }
  void ShowErrorBox(const QString& Text) override { errors << Text; }
  std::vector<TFileReport> reports;
  void ReportFile(const TFileReport& Report) override {
    reports.push_back(Report);
    // statuses.value(-1) yields an empty string when no status was set yet, so a report that comes
    // before any status records "".
    statusAtReport << statuses.value(statuses.size() - 1);
  }
  void ProcessPendingEvents() override {
    if (onEvents) onEvents();
  }
};

// What the fakes know about each file, by bare name.
struct FakeFile {
  bool playable = true;
  // Plays only once a tag rewrite of this very name has gone through: IsPlayable checks the
  // rewritten set, which only a successful WriteInto fills.
  bool playableAfterRewrite = false;
  bool vbr = false;
  QString encoder = QStringLiteral("LAME3.100");
  bool hasTags = true;
  bool tagWriteFails = false;  // as on a full disk
  bool encodeFails = false;    // the encoder exits with an error on this file
  TReasonCode unplayableAs = TReasonCode::NoAudio;  // the probe's verdict when it does not play
};

// One object answers for all four seams of a worker and logs each call as "verb name" in calls, in
// the order made. Its switches set how the encoder and the probe of encoded files behave for every
// file.
class FakeMedia final : public IStreamInfoSource, public ITagRewriter, public IPlayabilityProbe, public IEncoder {
public:
  std::map<QString, FakeFile> files;
  QStringList calls;  // "load a.mp3", "rewrite a.mp3", "probe a.mp3", "encode a.mp3"
  bool encoderWritesNothing = false;
  int encoderExitCode = 0;
  bool hangs = false;  // the encoder is stopped by its watchdog
  // Runs after the encoder's output is written and before the stop check in Encode, so a StopNow
  // made here is seen by that same Encode call.
  std::function<void(const QString& Target)> whileEncoding;
  // The probe's verdict for every ".tmp" name, which the tests treat as the encoder's output.
  bool encodedPlays = true;
  bool lengthsAgree = true;
  // Bare names whose tag write succeeded: sources, and also ".tmp" outputs that got the tag
  // snapshot.
  QSet<QString> rewritten;

  const FakeFile& Facts(const QString& Path) const {
    // Files the test did not describe get a default FakeFile: playable, with tags, not VBR.
    static const FakeFile unknown;
    const auto it = files.find(QFileInfo(Path).fileName());
    return it == files.end() ? unknown : it->second;
  }

  void LoadInfo(TInfoData& Info, const QString& FileName) override {
    Info = TInfoData{};
    Info.isLoaded = true;
    Info.FFileName = FileName;
    Info.MP3.VBR = Facts(FileName).vbr;
    Info.MP3.Encoder = Facts(FileName).encoder;
  }

  void Clear() override { loadedTags.clear(); }
  void LoadFromFile(const QString& FileName) override {
    calls << "load " + QFileInfo(FileName).fileName();
    // loadedTags keeps the name only when the file has tags, so IsLoaded answers false for a file
    // without them and the run has nothing to write.
    loadedTags = Facts(FileName).hasTags ? FileName : QString();
  }
  bool IsLoaded() const override { return !loadedTags.isEmpty(); }
  void WriteInto(const QString& Target) override {
    calls << "rewrite " + QFileInfo(Target).fileName();
    // Cleared on each call so that a failure of an earlier file is not read as this one's.
    writeFailure = {};
    if (Facts(Target).tagWriteFails) {
      writeFailure = {TReasonCode::TagWriteFailed, "No space left on device", ENOSPC};
      // As the real tag writer does: the error is also shown.
      ExceptionUtil().Show(EError("Cannot write the tags of " + QFileInfo(Target).fileName()));
    }
    else
      rewritten << QFileInfo(Target).fileName();
  }
  TReason LastWriteFailure() const override { return writeFailure; }
  TReason writeFailure;

  bool IsPlayable(const QString& FileName) override {
    const QString name = QFileInfo(FileName).fileName();
    calls << "probe " + name;
    Dawdle(name);
    const FakeFile& facts = Facts(FileName);
    // ".tmp" names follow encodedPlays. "fixable.mp3" answers false before its rewrite and true
    // after it. All other names follow playable.
    const bool playable = name.endsWith(QLatin1String(".tmp"))
                              ? encodedPlays
                              : facts.playable || (facts.playableAfterRewrite && rewritten.contains(name));
    // The reason is Plays, or else the file's unplayableAs, for example EmptyFile in the
    // empty-file case.
    lastProbe = {playable ? TReasonCode::Plays : facts.unplayableAs};
    return playable;
  }
  TReason LastReason() const override { return lastProbe; }
  TReason lastProbe;
  // Ignores both paths: lengthsAgree decides for every file, so false makes any encoder output
  // count as too short.
  bool LengthsAgree(const QString&, const QString&) override { return lengthsAgree; }

  TProcessResult Encode(const QString&, const QString& Source, const QString& Target, const QString& Bitrate,
                        const std::function<bool()>& StopNow) override {
    calls << "encode " + QFileInfo(Source).fileName();
    lastBitrate = Bitrate;
    Dawdle(QFileInfo(Source).fileName());
    // The output holds "encoded:" and the source's bytes, so a source "original:a.mp3" gives
    // "encoded:original:a.mp3", which tests read back after the replace.
    if (!encoderWritesNothing) WriteFile(QFileInfo(Target).absolutePath(), QFileInfo(Target).fileName(),
                                         "encoded:" + ReadFile(Source));
    if (whileEncoding) whileEncoding(Target);
    // A requested stop is checked before a hang or an exit code, so a stop wins even on a file
    // whose encoder would fail.
    if (StopNow()) return {.Started = true, .Stopped = TStopReason::Requested, .ErrorText = "stopped on request"};
    if (hangs) return {.Started = true, .Stopped = TStopReason::Stalled, .ErrorText = "lame was stopped: it hung"};
    // encodeFails on the source forces exit code 1; otherwise encoderExitCode applies to every
    // file.
    const int exitCode = Facts(Source).encodeFails ? 1 : encoderExitCode;
    if (exitCode != 0)
      return {.Started = true, .Finished = true, .ExitCode = exitCode,
              .ErrorText = "lame exited with code " + QString::number(exitCode) + ": Error writing"};
    return {.Started = true, .Finished = true, .ExitCode = 0, .ErrorText = {}};
  }

  QStringList Calls(const QString& Verb) const {
    QStringList names;
    for (const QString& call : calls)
      if (call.startsWith(Verb + ' ')) names << call.mid(Verb.size() + 1);
    return names;
  }

  QString loadedTags;
  QString lastBitrate;
  // In a run with several jobs: files take their time, the first the longest, so that the workers
  // finish them out of order.
  bool dawdles = false;
  void Dawdle(const QString& Name) const {
    // Names starting with "0" take 20 ms and others 1 to 4 ms from their hash. In a run of
    // "00.mp3" to "23.mp3", files 00 to 09 are the slow ones, so later files finish before the
    // first report may go out.
    if (dawdles) QThread::msleep(Name.startsWith(QLatin1String("0")) ? 20 : 1 + qHash(Name) % 4);
  }
};

// One more worker's set of fakes: a copy of the first worker's, whose calls go to Calls when the
// run is done with it.
class FakeWorker final : public IWorkerServices {
public:
  // Copies the model's files and switches, then clears the copied calls, so only this worker's own
  // calls are appended to the shared list when the run destroys the worker.
  FakeWorker(const FakeMedia& Model, QStringList& Calls) : media(Model), FCalls(Calls) { media.calls.clear(); }
  ~FakeWorker() override { FCalls << media.calls; }
  // The copy answers for all four seams, as the first worker's FakeMedia does.
  TRunServices Services() override { return {media, media, media, media}; }

private:
  FakeMedia media;
  QStringList& FCalls;
};

class ConversionRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    music = dir.filePath("music");
    QDir().mkpath(music);
    // The run only needs the encoder to exist; the fake does the encoding.
    const QString lame = WriteFile(dir.path(), "lame", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(lame, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    front.settings.Folder = music;
    front.settings.EncoderPath = lame;
    front.settings.UseTrash = false;
    front.settings.Jobs = 1;  // the tests of several jobs ask for them
    // Trash, journals and undo records go under the temporary folder, where the tests look for
    // them, and not into the user's own data.
    qputenv("XDG_DATA_HOME", dir.filePath("xdg-data").toLocal8Bit());
    qputenv("XDG_STATE_HOME", dir.filePath("xdg-state").toLocal8Bit());
    ExceptionUtil().SetLogFolder(dir.path());
    // Errors the run shows through ExceptionUtil join the front end's error boxes, so one list
    // holds both.
    ExceptionUtil().SetShowHandler([this](const QString& Message) { front.errors << Message; });
  }
  void TearDown() override {
    // Reset, since the handler captures this fixture, which gtest destroys after TearDown.
    ExceptionUtil().SetShowHandler({});
    ExceptionUtil().SetLogFolder({});
  }

  QStringList Journals() const {
    // The journals of temporary files a run keeps in its state folder; a run that ends in any way
    // should leave none.
    return QDir(dir.filePath("xdg-state/tagwright")).entryList({"*.journal"}, QDir::Files);
  }

  // The kinds of file every mode is tried on.
  void AddStandardFiles() {
    AddFile("good.mp3", FakeFile{});
    // "bad.mp3" plays neither before nor after a rewrite, and its empty encoder name makes it a
    // non-Lame file.
    AddFile("bad.mp3", FakeFile{.playable = false, .encoder = ""});
    // VBR, with a lower-case Lame encoder name that still counts as Lame: mode 3 leaves it alone.
    AddFile("vbr.mp3", FakeFile{.vbr = true, .encoder = "lame3.99"});
    // Unplayable until its tags are rewritten; its encoder "Xing" is not Lame.
    AddFile("fixable.mp3", FakeFile{.playable = false, .playableAfterRewrite = true, .encoder = "Xing"});
    // A WAV without tags: only mode 5 looks at it, as the mode table and the check test show.
    AddFile("song.wav", FakeFile{.encoder = "", .hasTags = false});
  }

  QString AddFile(const QString& Name, FakeFile Facts = {}) {
    media.files[QFileInfo(Name).fileName()] = Facts;
    // The content "original:<name>" tells a kept original from an encoded version,
    // "encoded:original:<name>", when read back.
    return WriteFile(music, Name, "original:" + Name.toUtf8());
  }

  // With more than one job, each worker beyond the first gets a copy of `media`.
  TRunOutcome Run(bool CheckOnly, TLangText Lang = TLangText(false)) {
    // Each worker beyond the first gets a FakeWorker built from media as it is when the run asks
    // for one, and its calls end up in otherWorkersCalls.
    const TWorkerServicesFactory more = [this] { return std::make_unique<FakeWorker>(media, otherWorkersCalls); };
    TConversionRun run(front, TRunServices{media, media, media, media}, Lang, more);
    // Set only while ProcessFiles runs, so the callbacks in onEvents and whileEncoding can call
    // CancelClick or StopNow on the live run.
    runner = &run;
    const TRunOutcome outcome = run.ProcessFiles(CheckOnly);
    // Read before run goes out of scope at the end of this function.
    notFixed = run.NotFixedCount();
    runner = nullptr;
    return outcome;
  }

  QTemporaryDir dir;
  QString music;
  FakeFrontEnd front;
  FakeMedia media;
  TConversionRun* runner = nullptr;
  int notFixed = 0;
  QStringList otherWorkersCalls;  // of the workers beyond the first in runs with several jobs
};


struct ModeCase {
  int mode;
  QStringList rewritten;
  QStringList encoded;
  QStringList left;  // reported as still unplayable
};

// Lets gtest print a case as "mode N" in its failure messages.
void PrintTo(const ModeCase& Case, std::ostream* Out) { *Out << "mode " << Case.mode; }

class ConvertingModeTest : public ConversionRunTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ConvertingModeTest, RewritesAndReencodesWhatTheModeSays) {
  const ModeCase& c = GetParam();
  AddStandardFiles();
  front.settings.WorkMode = c.mode;
  Run(false);

  QStringList rewrittenSources;
  // Rewrites of ".tmp" names are the tag snapshot going into a new version, not a repair of a
  // source, so they are left out.
  for (const QString& name : media.Calls("rewrite"))
    if (!name.endsWith(".tmp")) rewrittenSources << name;
  EXPECT_EQ(rewrittenSources, c.rewritten);
  EXPECT_EQ(media.Calls("encode"), c.encoded);
  // Every re-encoded file had the snapshot written into its new version, unless it had none.
  for (const QString& name : c.encoded) {
    EXPECT_EQ(media.rewritten.contains(name + ".tmp"), media.files[name].hasTags) << name.toStdString();
    // A WAV's new version is an MP3 beside it.
    const QString newName = name.endsWith(".wav") ? name.chopped(3) + "mp3" : name;
    EXPECT_EQ(ReadFile(QDir(music).filePath(newName)), "encoded:original:" + name.toUtf8());
  }
  // Whatever the mode, a file still unplayable when the run leaves it is reported.
  QStringList reported;
  for (const QString& line : front.log)
    if (line.endsWith(" [Can't fix!]")) reported << QFileInfo(line.section('"', 1, 1).trimmed()).fileName();
  EXPECT_EQ(reported, c.left);
  // notFixed must agree with the report lines in the log.
  EXPECT_EQ(notFixed, c.left.size());
}

// Lists are in name order, the order in which the run visits files. Mode 2 rewrites both
// unplayable files and re-encodes only "bad.mp3", which is still unplayable. Mode 3 re-encodes the
// two non-Lame files. Modes 6 and -1 change nothing but still report the two unplayable files.
INSTANTIATE_TEST_SUITE_P(
    AllModes, ConvertingModeTest,
    ::testing::Values(
        ModeCase{0, {"bad.mp3", "fixable.mp3"}, {}, {"bad.mp3"}},
        ModeCase{1, {"bad.mp3", "fixable.mp3", "good.mp3", "vbr.mp3"}, {}, {"bad.mp3"}},
        ModeCase{2, {"bad.mp3", "fixable.mp3"}, {"bad.mp3"}, {}},
        ModeCase{3, {}, {"bad.mp3", "fixable.mp3"}, {}},
        ModeCase{4, {}, {"vbr.mp3"}, {"bad.mp3", "fixable.mp3"}},
        ModeCase{5, {}, {"bad.mp3", "fixable.mp3", "good.mp3", "song.wav", "vbr.mp3"}, {}},
        ModeCase{6, {}, {}, {"bad.mp3", "fixable.mp3"}},
        ModeCase{-1, {}, {}, {"bad.mp3", "fixable.mp3"}}),
    [](const auto& info) { return "Mode" + std::to_string(info.param.mode < 0 ? 99 : info.param.mode); });

TEST_F(ConversionRunTest, CheckRunReportsUnplayableFilesInEveryModeAndChangesNothing) {
  // The fakes are renewed for each mode but the front end is kept; every check must count the same
  // two unplayable files.
  for (int mode = 0; mode < kWorkModeCount; ++mode) {
    media = FakeMedia{};
    AddStandardFiles();
    front.settings.WorkMode = mode;
    Run(true);
    EXPECT_EQ(notFixed, 2) << "mode " << mode;
    EXPECT_TRUE(media.Calls("rewrite").isEmpty()) << "mode " << mode;
    EXPECT_TRUE(media.Calls("encode").isEmpty()) << "mode " << mode;
    // A check looks at the WAV only in the mode that re-encodes everything.
    const QStringList expectedProbes = mode == wmReencodeAll
        ? QStringList{"bad.mp3", "fixable.mp3", "good.mp3", "song.wav", "vbr.mp3"}
        : QStringList{"bad.mp3", "fixable.mp3", "good.mp3", "vbr.mp3"};
    EXPECT_EQ(media.Calls("probe"), expectedProbes) << "mode " << mode;
  }
}

TEST_F(ConversionRunTest, LogOfACheckRunReadsTotalReportsAndSummary) {
  AddFile("a.mp3", {.playable = false});
  AddFile("b.mp3");
  AddFile("c.MP3", {.playable = false});
  // A line from before the run: the run clears the log, so this line must not appear.
  front.log << "old line";
  EXPECT_EQ(Run(true), TRunOutcome::Finished);
  // The report line keeps a space before its closing quote. "c.MP3" is found too, so the extension
  // is matched without regard to case. The two unplayable files are numbered 1 and 2 while
  // "b.mp3", which plays, gets no number.
  EXPECT_EQ(front.log, QStringList({
      "Total FoundFiles in folder: 3",
      "",
      "1: \"" + QDir(music).filePath("a.mp3") + " \" [Can't fix!]",
      "    no-audio: No audio a player knows was found at the start of the file",
      "2: \"" + QDir(music).filePath("c.MP3") + " \" [Can't fix!]",
      "    no-audio: No audio a player knows was found at the start of the file",
      "",
      "Found incompatible files: 2",
  }));
  EXPECT_EQ(front.statuses.first(), "Testing: a.mp3");
  // The status is cleared once the run ends.
  EXPECT_EQ(front.statuses.last(), "");
}

// A folder the search may not list is named in the log, whichever front end shows it.
// A folder the run may not list would otherwise pass for one without music: it is named where
// the search meets it, and counted after the summary, which speaks only of the files seen. The
// music folder itself, unreadable, or listable but not to be entered, is no run at all.
TEST_F(ConversionRunTest, FoldersThatCannotBeReadAreNamedAndCounted) {
  AddFile("a.mp3");
  const QString locked = QDir(music).filePath("locked");
  QDir().mkpath(locked);
  // No permissions at all: the run may neither list nor enter the folder.
  ASSERT_TRUE(QFile::setPermissions(locked, {}));
  for (const bool checkOnly : {true, false}) {
    SCOPED_TRACE(checkOnly ? "check" : "convert");
    front.log.clear();
    {
      const testing::ScopedNoFileOverride asAUser;
      EXPECT_EQ(Run(checkOnly), TRunOutcome::Finished);
    }
    EXPECT_TRUE(front.log.contains("Could not read the folder " + locked + ": Permission denied"))
        << front.log.join('\n').toStdString();
    // The count comes last, after the summary, for a check and a conversion alike.
    EXPECT_EQ(front.log.back(), "Folders that could not be read (their files were not checked): 1");
  }
  // Put back so the folder can be listed again by the rest of the test.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // Two ways the music folder itself fails: not listable at all, or listable but not enterable.
  // Either one ends the run before it starts.
  for (const QFileDevice::Permissions denied : {QFileDevice::Permissions{}, QFileDevice::Permissions{QFile::ReadOwner}}) {
    front.log = QStringList{"kept"};
    front.errors.clear();
    ASSERT_TRUE(QFile::setPermissions(music, denied));
    TRunOutcome outcome;
    {
      const testing::ScopedNoFileOverride asAUser;
      outcome = Run(false);
    }
    // Restored before the checks, so the folder is usable whatever they find.
    QFile::setPermissions(music, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome, TRunOutcome::NotStarted);
    EXPECT_EQ(front.errors, QStringList{"Could not read the folder " + music + ": Permission denied"});
    // A run that never starts leaves the earlier log as it was.
    EXPECT_EQ(front.log, QStringList{"kept"});
    EXPECT_FALSE(front.running);
  }
}

TEST_F(ConversionRunTest, SummariesOfEveryKindOfRun) {
  struct Case {
    bool checkOnly;
    bool withBadFile;
    bool russian;
    QString summary;
  } cases[] = {
      {true, false, false, "Found no incompatible files!"},
      {true, true, false, "Found incompatible files: 1"},
      {false, false, false, "Files were converted. Found no incompatible files!"},
      {false, true, false, "Incompatible files left: 1"},
      {true, false, true, "Несовместимых файлов нет!"},
      {true, true, true, "Найдено несовместимых файлов: 1"},
      {false, false, true, "Конвертация завершена. Несовместимых файлов нет!"},
      {false, true, true, "Осталось несовместимых файлов: 1"},
  };
  // Each case starts from a fresh folder and fresh fakes, while the front end's settings carry
  // over.
  for (const Case& c : cases) {
    QDir(music).removeRecursively();
    QDir().mkpath(music);
    media = FakeMedia{};
    AddFile("fine.mp3");
    if (c.withBadFile) AddFile("broken.mp3", {.playable = false});
    // Mode 2 rewrites and then re-encodes "broken.mp3"; with encodedPlays false its new version is
    // dropped.
    front.settings.WorkMode = wmRewriteThenReencode;
    media.encodedPlays = false;  // so "broken.mp3" stays incompatible
    Run(c.checkOnly, TLangText(c.russian));
    ASSERT_FALSE(front.log.isEmpty());
    EXPECT_EQ(front.log.last(), c.summary);
    EXPECT_EQ(front.log.first(), (c.russian ? "Всего файлов в каталоге: " : "Total FoundFiles in folder: ") +
                                     QString::number(c.withBadFile ? 2 : 1));
    // In a check the first report is log[2], after the total and a blank line.
    if (c.withBadFile && c.checkOnly) {
      EXPECT_TRUE(front.log[2].endsWith(c.russian ? " [Не исправлен!]" : " [Can't fix!]"));
    }
  }
}

// A file that plays as before is never counted among the incompatible ones, even when its repair
// failed; a dry run counts the files that would be found incompatible.
TEST_F(ConversionRunTest, SummariesTellFailedRepairsFromIncompatibleFiles) {
  struct Case {
    bool dryRun;
    bool russian;
    QString summary;
  } cases[] = {
      {false, false, "Incompatible files left: 1. Files that play but could not be repaired: 2"},
      {false, true, "Осталось несовместимых файлов: 1. Файлов, которые воспроизводятся, но не исправлены: 2"},
      {true, false, "Dry run: nothing was changed. Incompatible files: 1"},
      {true, true, "Пробный запуск: ничего не изменено. Несовместимых файлов: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary.toStdString());
    QDir(music).removeRecursively();
    QDir().mkpath(music);
    media = FakeMedia{};
    // "a.mp3" and "b.mp3" play but their re-encode fails; "broken.mp3" does not play and fails
    // too.
    AddFile("a.mp3", {.encodeFails = true});
    AddFile("b.mp3", {.encodeFails = true});
    AddFile("broken.mp3", {.playable = false, .encodeFails = true});
    AddFile("fine.mp3");
    front.settings.WorkMode = wmReencodeAll;
    front.settings.DryRun = c.dryRun;
    Run(false, TLangText(c.russian));
    // A conversion finds 1 incompatible file and 2 failed repairs of playable files. A dry run
    // encodes nothing, so only "broken.mp3" counts, and notFixed is 1 instead of 3.
    EXPECT_EQ(front.log.last(), c.summary);
    EXPECT_EQ(notFixed, c.dryRun ? 1 : 3) << "the exit status still counts every failed repair";
  }
}

TEST_F(ConversionRunTest, EmptyFolderGivesZeroTotalAndNoIncompatibleFiles) {
  Run(true);
  // Even with nothing found, the log has the total line, a blank line and a summary.
  EXPECT_EQ(front.log, QStringList({"Total FoundFiles in folder: 0", "", "Found no incompatible files!"}));
}

TEST_F(ConversionRunTest, MissingFolderShowsOnlyTheErrorBox) {
  front.settings.Folder = dir.filePath("nowhere");
  front.log << "kept";
  // A missing folder is caught before the log is cleared and before the run state is set.
  EXPECT_EQ(Run(true), TRunOutcome::NotStarted);
  EXPECT_EQ(front.errors, QStringList{"File folder doesn't exist!"});
  EXPECT_EQ(front.log, QStringList{"kept"});
  EXPECT_FALSE(front.running);
}

// A front end asks about a missing sound output only for a run that would start: one that cannot
// says why itself.
TEST_F(ConversionRunTest, ARunCouldStartWithAReadableFolderAndTheEncoderItNeeds) {
  // A bare name such as "sh" is accepted as the encoder.
  const TRunSettings good{.Folder = music, .WorkMode = wmReencodeAll, .EncoderPath = QStringLiteral("sh")};
  TRunSettings noEncoder = good;
  noEncoder.EncoderPath = dir.filePath("no-such-lame");
  TRunSettings noFolder = good;
  noFolder.Folder = dir.filePath("nowhere");
  // The second argument tells whether the run is only a check: then a missing encoder does not
  // matter, but a missing folder still does.
  EXPECT_TRUE(RunCouldStart(good, false));
  EXPECT_FALSE(RunCouldStart(noFolder, true));
  EXPECT_FALSE(RunCouldStart(noEncoder, false));
  EXPECT_TRUE(RunCouldStart(noEncoder, true)) << "a check needs no encoder";
  // Read permission only: the folder may be listed but not entered, which fails even a check.
  ASSERT_TRUE(QFile::setPermissions(music, QFile::ReadOwner));
  bool listableOnly = true;
  {
    const testing::ScopedNoFileOverride asAUser;
    listableOnly = RunCouldStart(good, true);
  }
  QFile::setPermissions(music, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(listableOnly) << "a folder that may be listed but not entered";
}

// Only a run that may re-encode needs the encoder: a check or a tag rewrite never runs it.
TEST_F(ConversionRunTest, MissingEncoderFailsOnlyARunThatMayReencodeAfterClearingTheLog) {
  AddFile("a.mp3");
  const QString lame = dir.filePath("no-such-lame");
  front.settings.EncoderPath = lame;
  // Runs that never re-encode (a check, modes 0 and 1) start without an encoder. Modes 2 and 5 do
  // not start. A dry run of mode 5 fails the same way, although it would encode nothing.
  const struct {
    bool CheckOnly;
    int Mode;
    bool DryRun;
    bool Starts;
  } cases[] = {{true, wmReencodeAll, false, true},        {false, wmRewriteIncompatible, false, true},
               {false, wmRewriteAll, false, true},         {false, wmRewriteThenReencode, false, false},
               {false, wmReencodeAll, false, false},       {false, wmReencodeAll, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + (c.CheckOnly ? " check" : "") + (c.DryRun ? " dry run" : ""));
    // A fresh front end for each case, so logClears and progressHistory count this run only.
    front = FakeFrontEnd{};
    front.settings.Folder = music;
    front.settings.EncoderPath = lame;
    front.settings.WorkMode = c.Mode;
    front.settings.DryRun = c.DryRun;
    front.log << "old";
    media.calls.clear();
    EXPECT_EQ(Run(c.CheckOnly) == TRunOutcome::NotStarted, !c.Starts);
    // The log is cleared once, even by a run that then does not start, and the failed runs leave
    // it empty; the missing-folder case, by contrast, keeps it.
    EXPECT_EQ(front.logClears, 1);
    if (c.Starts) {
      EXPECT_TRUE(front.errors.isEmpty());
      continue;
    }
    // The message names the path that was tried and why it would not do.
    EXPECT_EQ(front.errors, QStringList{"Lame.exe not found! Looked for: \"" + lame + "\" (No such file or directory)"});
    EXPECT_TRUE(front.log.isEmpty());
    EXPECT_TRUE(front.progressHistory.isEmpty());
    // No file was looked at: the encoder check comes before any load, probe or progress step.
    EXPECT_TRUE(media.calls.isEmpty());
  }
}

TEST_F(ConversionRunTest, AbortIsNoticedBeforeTheNextFileIsProbed) {
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) AddFile(name, {.playable = false});
  int events = 0;
  front.onEvents = [&] {
    if (++events == 2) runner->CancelClick();  // while the second file is about to be tested
  };
  EXPECT_EQ(Run(true), TRunOutcome::Aborted);
  // The cancel on the second events call lets only the first file be probed.
  EXPECT_EQ(media.Calls("probe"), QStringList{"1.mp3"});
  EXPECT_TRUE(media.Calls("load").isEmpty());  // a check has no use for the tags
  // The first four lines are the total, a blank line, and the first file's report with its reason;
  // the abort lines and the summary follow them.
  const QStringList tail = front.log.mid(4);
  EXPECT_EQ(tail, QStringList({"Aborting! Wait...", "Aborted!", "",
                               "Check aborted after files: 1 of 3. Found incompatible files: 1"}));
  EXPECT_FALSE(front.running);
  EXPECT_FALSE(front.cancelEnabled);
}

TEST_F(ConversionRunTest, AnAbortedConversionNeverClaimsSuccess) {
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) AddFile(name);
  const struct {
    bool Russian;
    const char* Summary;
  } cases[] = {
      {false, "Conversion aborted after files: 1 of 3. Incompatible files left: 0"},
      {true, "Конвертация прервана после файлов: 1 из 3. Осталось несовместимых файлов: 0"},
  };
  for (const auto& c : cases) {
    int events = 0;
    // events belongs to the case, so each run cancels at its own second events call.
    front.onEvents = [&] {
      if (++events == 2) runner->CancelClick();
    };
    // All three files play, so mode 1 only rewrites tags. Even so, an aborted run's summary names
    // the abort and never a finished conversion.
    front.settings.WorkMode = wmRewriteAll;
    EXPECT_EQ(Run(false, TLangText(c.Russian)), TRunOutcome::Aborted);
    EXPECT_EQ(front.log.last(), QString::fromUtf8(c.Summary));
  }
}

TEST_F(ConversionRunTest, AbortFlagFromAnEarlierRunIsClearedByTheNextOne) {
  AddFile("a.mp3");
  // Left set, as if an earlier run had been aborted. The new run resets it, so "a.mp3" is probed
  // all the same.
  front.isBreak = true;
  EXPECT_EQ(Run(true), TRunOutcome::Finished);
  EXPECT_EQ(media.Calls("probe"), QStringList{"a.mp3"});
}

TEST_F(ConversionRunTest, ProgressAdvancesOncePerFileInEveryRun) {
  for (int i = 0; i < 10; ++i)
    AddFile(QString("%1.mp3").arg(i), {.playable = i != 5, .vbr = i < 3});
  // 0 at the start, one step per file up to 10, then 0 again when the run ends: twelve positions
  // in all.
  const QList<int> perFile = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
  for (const int mode : {int(wmRewriteIncompatible), int(wmRewriteAll), int(wmReencodeVBR)}) {
    front.settings.WorkMode = mode;
    front.progressHistory.clear();
    Run(false);
    EXPECT_EQ(front.progressMax, 10);
    EXPECT_EQ(front.progressHistory, perFile) << "mode " << mode;
  }
  front.progressHistory.clear();
  Run(true);
  EXPECT_EQ(front.progressHistory, perFile);
}

TEST_F(ConversionRunTest, SettingsChangedDuringARunApplyFromTheNextFile) {
  AddFile("a.mp3");
  AddFile("b.mp3");
  AddFile("c.mp3");
  front.settings.WorkMode = wmReencodeAll;
  // The events call after the first encode raises the bitrate, which then applies to "b.mp3".
  // After the second encode the mode switches to rewriting incompatible files only, so the
  // playable "c.mp3" is left alone.
  front.onEvents = [&] {
    const qsizetype encoded = media.Calls("encode").size();
    if (encoded == 1) front.settings.BitrateText = "320";
    if (encoded == 2) front.settings.WorkMode = wmRewriteIncompatible;
  };
  Run(false);
  EXPECT_EQ(media.Calls("encode"), QStringList({"a.mp3", "b.mp3"}));
  EXPECT_EQ(media.lastBitrate, "320");
}

// --- Replacing the source by its re-encoded version -------------------------------------------

TEST_F(ConversionRunTest, BackupKeepsTheSourceUnderAFreeBakName) {
  const QString song = AddFile("song.mp3");
  // The name "song.mp3.bak" is taken, so the backup must go to "song.mp3.1.bak" and the older
  // backup stays as it was.
  WriteFile(music, "song.mp3.bak", "an older backup");
  QFile::setPermissions(song, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  front.settings.WorkMode = wmReencodeAll;
  Run(false);
  EXPECT_EQ(ReadFile(song), "encoded:original:song.mp3");
  EXPECT_EQ(ReadFile(song + ".bak"), "an older backup");
  EXPECT_EQ(ReadFile(song + ".1.bak"), "original:song.mp3");
  EXPECT_FALSE(QFile::exists(song + ".tmp"));
  // Only the mode bits of owner, group and others: QFile::permissions also reports the current
  // user's access flags, and these are left out.
  constexpr auto kOwnerAndGroup = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                  QFile::ExeOther;
  // The new version gets the source's mode bits: read and write for the owner, read for the group.
  EXPECT_EQ(QFile::permissions(song) & kOwnerAndGroup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  // log[2] is the first line after the total and a blank line.
  EXPECT_EQ(front.log.mid(2, 1), QStringList{"Done: " + song});
}

TEST_F(ConversionRunTest, WithoutBackupTheSourceGoesToTheTrashOrIsReplaced) {
  for (bool trash : {true, false}) {
    QDir(music).removeRecursively();
    // The trash is emptied so that each pass sees only its own copy.
    QDir(dir.filePath("xdg-data")).removeRecursively();
    media = FakeMedia{};
    const QString song = AddFile("song.mp3");
    // Settings rebuilt with backups off; all other fields take their defaults.
    front.settings = TRunSettings{.Folder = music, .WorkMode = wmReencodeAll,
                                  .EncoderPath = front.settings.EncoderPath, .Backup = false, .UseTrash = trash};
    Run(false);
    EXPECT_EQ(ReadFile(song), "encoded:original:song.mp3");
    EXPECT_FALSE(QFile::exists(song + ".bak"));
    // Under XDG_DATA_HOME, which SetUp points into the temporary folder.
    EXPECT_EQ(ReadFile(dir.filePath("xdg-data/Trash/files/song.mp3")), trash ? "original:song.mp3" : "");
    EXPECT_EQ(front.log.last(), "Files were converted. Found no incompatible files!");
  }
}

TEST_F(ConversionRunTest, ANewFileThatFailsIsDeletedAndTheSourceReported) {
  struct Case {
    const char* what;
    bool writesNothing, plays, sameLength;
  } cases[] = {
      {"encoder wrote no file", true, true, true},
      {"new file does not play", false, false, true},
      {"new file is shorter than its source", false, true, false},
  };
  // Three ways the new version is refused. In each one the source stays, no ".tmp" or ".bak"
  // remains, and the file counts as a failed repair of a playable file, not as incompatible.
  for (const Case& c : cases) {
    QDir(music).removeRecursively();
    media = FakeMedia{};
    const QString song = AddFile("song.mp3");
    media.encoderWritesNothing = c.writesNothing;
    media.encodedPlays = c.plays;
    media.lengthsAgree = c.sameLength;
    front.settings.WorkMode = wmReencodeAll;
    Run(false);
    EXPECT_EQ(ReadFile(song), "original:song.mp3") << c.what;
    EXPECT_FALSE(QFile::exists(song + ".tmp")) << c.what;
    EXPECT_FALSE(QFile::exists(song + ".bak")) << c.what;
    EXPECT_EQ(front.log.last(), "Incompatible files left: 0. Files that play but could not be repaired: 1") << c.what;
    // A single file: progress 0, then 1, then 0 at the end.
    EXPECT_EQ(front.progressHistory, QList<int>({0, 1, 0})) << c.what;
    front.progressHistory.clear();
  }
}

TEST_F(ConversionRunTest, AFileAlreadyNamedLikeTheEncodersOutputIsLeftAlone) {
  const QString song = AddFile("song.mp3");
  // A file the run did not make holds the encoder's usual output name.
  WriteFile(music, "song.mp3.tmp", "somebody's download");
  front.settings.WorkMode = wmReencodeAll;
  Run(false);
  EXPECT_EQ(ReadFile(song), "encoded:original:song.mp3");
  EXPECT_EQ(ReadFile(song + ".tmp"), "somebody's download");
  EXPECT_FALSE(QFile::exists(song + ".1.tmp"));
  // The run picks the free name "song.mp3.1.tmp" for the encoder's output and probes that. The
  // stranger's file keeps its content, and the picked name is gone after the replace.
  EXPECT_EQ(media.Calls("probe"), QStringList({"song.mp3", "song.mp3.1.tmp"}));
}

TEST_F(ConversionRunTest, FailedBackupLeavesTheSourceAndReportsIt) {
  const QString song = AddFile("song.mp3");
  // Another user's file that we may neither read nor link: no backup of it can be made.
  ASSERT_TRUE(QFile::setPermissions(song, {}));
  if (!testing::GiveToAnotherUser(song)) GTEST_SKIP() << "needs root and protected hard links";
  front.settings.WorkMode = wmReencodeAll;
  {
    const testing::ScopedNoFileOverride asAUser;
    Run(false);
  }
  // No backup can be made, so nothing is replaced and the file counts once as not repaired.
  EXPECT_EQ(ReadFile(song), "original:song.mp3");
  EXPECT_FALSE(QFile::exists(song + ".tmp"));
  EXPECT_FALSE(QFile::exists(song + ".bak"));
  EXPECT_EQ(notFixed, 1);
}

TEST_F(ConversionRunTest, AWavBecomesAnMp3BesideItUnlessThatNameIsTaken) {
  const QString wav = AddFile("song.wav", {.hasTags = false});
  const QString taken = AddFile("taken.wav", {.hasTags = false});
  // "taken.mp3" already exists, so the new version of "taken.wav" has no free name.
  AddFile("taken.mp3");
  front.settings.WorkMode = wmReencodeAll;
  Run(false);
  const QString mp3 = QDir(music).filePath("song.mp3");
  EXPECT_EQ(ReadFile(mp3), "encoded:original:song.wav");
  // The WAV itself becomes the backup, "song.wav.bak", and the name "song.wav" is gone.
  EXPECT_EQ(ReadFile(wav + ".bak"), "original:song.wav");
  EXPECT_FALSE(QFile::exists(wav));
  EXPECT_TRUE(front.log.contains("Done: " + mp3)) << front.log.join('\n').toStdString();
  // The taken name: the WAV stays, its new version is dropped, and it counts as not fixed.
  EXPECT_EQ(ReadFile(taken), "original:taken.wav");
  EXPECT_FALSE(QFile::exists(taken + ".bak"));
  EXPECT_FALSE(QFile::exists(taken + ".tmp"));
  // Numbered 1 because reports are numbered among the files left unrepaired, and "song.wav" was
  // repaired.
  EXPECT_TRUE(front.log.contains("1: \"" + taken + " \" [Can't fix!]")) << front.log.join('\n').toStdString();
  EXPECT_EQ(notFixed, 1);
}

TEST_F(ConversionRunTest, ReplacementThatCannotCompleteRestoresTheSource) {
  struct Case {
    bool backup, trash;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  // Each mix of backup and trash: backup kept, trash used, or neither.
  for (const Case& c : cases) {
    const QString song = AddFile("song.mp3");
    // An encoded file that vanished cannot take the source's place.
    EXPECT_EQ(ReplaceWithEncoded(song, song + ".tmp", c.backup, c.trash).Result, TReplaceResult::Failed);
    EXPECT_EQ(ReadFile(song), "original:song.mp3");
    EXPECT_FALSE(QFile::exists(song + ".bak"));
    // Neither a trashed copy nor its trash info entry may remain.
    EXPECT_TRUE(QDir(dir.filePath("xdg-data/Trash/files")).isEmpty());
    EXPECT_TRUE(QDir(dir.filePath("xdg-data/Trash/info")).isEmpty());
  }
}

// Each replacement is on the undo record before it is made, so that a kill between the two leaves
// none that undo does not know of; a mode 2 file is on record once its tags are rewritten, before
// the encoder runs. A replacement whose rename failed leaves nothing for undo to do.
TEST_F(ConversionRunTest, EachReplacementIsOnTheUndoRecordBeforeItIsMade) {
  for (const int mode : {wmReencodeAll, wmRewriteThenReencode}) {
    SCOPED_TRACE(mode);
    QDir(music).removeRecursively();
    QDir(dir.filePath("xdg-state")).removeRecursively();
    media = FakeMedia{};
    // In mode 5 the file plays and is re-encoded anyway. In mode 2 it does not play, so its tags
    // are rewritten first.
    const QString song = AddFile("song.mp3", {.playable = mode == wmReencodeAll, .hasTags = true});
    // The undo record of this folder, in the state folder SetUp chose.
    const QString record = TUndoRecord(dir.filePath("xdg-state/tagwright"), music).FileName();
    front.settings.WorkMode = mode;
    QByteArray atEncode, atRename;
    // The record as it stands while the encoder runs.
    media.whileEncoding = [&](const QString&) { atEncode = ReadFile(record); };
    // The next rename fails, and the record is read just before it, when the replacement must
    // already be on record.
    FailNextRenameForTesting([&] { atRename = ReadFile(record); });
    Run(false);
    // Only mode 2 has the source on record, as a line "original <path>", by the time the encoder
    // runs.
    EXPECT_EQ(atEncode.contains("original " + QFile::encodeName(song) + '\n'), mode == wmRewriteThenReencode)
        << atEncode.toStdString();
    // Both modes list the backup name before the rename is tried.
    EXPECT_TRUE(atRename.contains(QFile::encodeName(song) + ".bak\n")) << atRename.toStdString();

    TUndoOutcome undone;
    // Undo then finds exactly one step, since the rename failed and nothing after it happened.
    ASSERT_TRUE(UndoLastRun(dir.filePath("xdg-state/tagwright"), music, {}, undone)) << undone.Error.toStdString();
    ASSERT_EQ(undone.Steps.size(), 1);
    // Mode 2 rewrote the tags, and the rewritten file goes back; a re-encode never took the name.
    EXPECT_EQ(undone.Steps[0].Result,
              mode == wmRewriteThenReencode ? TUndoResult::Restored : TUndoResult::NeverReplaced);
    EXPECT_EQ(ReadFile(song), "original:song.mp3");
    // After undo the folder holds no backup, temporary file or other name.
    EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList{"song.mp3"});
  }
}

// --- Stopping at once, hung encoders, the journal of temporary files ----------------------------

TEST_F(ConversionRunTest, AStopAtOnceRemovesTheNewFileAndReplacesNothing) {
  struct Case {
    const char* what;
    bool whileEncoding;  // else while the new file is checked, before it would replace its source
  } cases[] = {{"while the encoder runs", true}, {"while the new file is checked", false}};
  for (const Case& c : cases) {
    QDir(music).removeRecursively();
    media = FakeMedia{};
    const QString first = AddFile("1.mp3");
    AddFile("2.mp3");
    front.settings.WorkMode = wmReencodeAll;
    bool encoded = false;
    media.whileEncoding = [&](const QString& Target) {
      // While the encoder runs, exactly one journal exists.
      EXPECT_EQ(Journals().size(), 1) << "the journal lists " << Target.toStdString();
      encoded = true;
      if (c.whileEncoding) runner->StopNow();
    };
    front.onEvents = [&] {
      // Only after the encoder has returned, at the run's next events call.
      if (encoded && !c.whileEncoding) runner->StopNow();
    };
    EXPECT_EQ(Run(false), TRunOutcome::Aborted) << c.what;
    // Cleared, since the callback holds references to this pass's locals.
    front.onEvents = nullptr;
    // The second file is never started.
    EXPECT_EQ(media.Calls("encode"), QStringList{"1.mp3"}) << c.what;
    EXPECT_EQ(ReadFile(first), "original:1.mp3") << c.what;
    EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList({"1.mp3", "2.mp3"})) << c.what;
    EXPECT_FALSE(front.log.join('\n').contains("Done:")) << c.what;
    EXPECT_TRUE(front.log.contains("Aborted!")) << c.what;
    // The journal is gone along with the new file it listed.
    EXPECT_TRUE(Journals().isEmpty()) << c.what;
  }
}

// --- Several jobs --------------------------------------------------------------------------------

using FolderFiles = std::vector<std::pair<QString, FakeFile>>;

// Everything a person or a script sees of a run, and what it leaves in the folder.
struct RunRecord {
  TRunOutcome outcome = TRunOutcome::NotStarted;
  QStringList log;
  QStringList errors;
  QStringList reports;
  QList<int> progress;
  int notFixed = 0;
  // Every file in the folder after the run, with its content.
  std::map<QString, QByteArray> files;
};

class SeveralJobsTest : public ConversionRunTest {
protected:
  RunRecord RecordRun(const FolderFiles& Files, bool CheckOnly, int Jobs) {
    // Each record starts from a fresh folder and fresh fakes with dawdling on, so several workers
    // finish out of order. The mode and dry-run setting are left as the caller set them.
    QDir(music).removeRecursively();
    QDir().mkpath(music);
    media = FakeMedia{};
    media.dawdles = true;
    otherWorkersCalls.clear();
    for (const auto& [name, facts] : Files) AddFile(name, facts);
    front.log.clear();
    front.errors.clear();
    front.reports.clear();
    front.progressHistory.clear();
    front.settings.Jobs = Jobs;
    RunRecord record;
    record.outcome = Run(CheckOnly);
    record.log = front.log;
    record.errors = front.errors;
    record.progress = front.progressHistory;
    record.notFixed = notFixed;
    // Each report becomes one string of its fields joined by " | ", so a mismatch shows every
    // field at once.
    for (const TFileReport& r : front.reports)
      record.reports << QStringList{r.File, QString::number(r.Playable), ActionName(r.Action), ResultName(r.Result),
                                    ReasonName(r.Reason.Code), r.Reason.Detail, r.Backup, r.Output}
                            .join(" | ");
    // Hidden files are included, so a leftover dot file would also make the runs differ.
    for (const QString& name : QDir(music).entryList(QDir::Files | QDir::Hidden))
      record.files[name] = ReadFile(QDir(music).filePath(name));
    return record;
  }

  // Files "00.mp3", "01.mp3", ... for a re-encoding run of Jobs workers whose encoders take their
  // time; their paths, in order.
  QStringList SetUpReencoding(int Files, int Jobs) {
    QStringList names;
    // Zero-padded names make name order the same as number order. "00" to "09" start with "0", so
    // Dawdle makes them the slow ones.
    for (int i = 0; i < Files; ++i) names << AddFile(QStringLiteral("%1.mp3").arg(i, 2, 10, QChar(u'0')));
    media.dawdles = true;
    front.settings.WorkMode = wmReencodeAll;
    front.settings.Jobs = Jobs;
    return names;
  }
};

TEST_F(SeveralJobsTest, WriteWhatOneJobWrites) {
  const FakeFile good{};
  const FakeFile broken{.playable = false, .encoder = ""};
  const FakeFile fixable{.playable = false, .playableAfterRewrite = true, .encoder = "Xing"};
  const FakeFile vbr{.vbr = true};
  const FakeFile encodeFails{.encodeFails = true};
  const FakeFile brokenEncodeFails{.playable = false, .encodeFails = true};
  const FakeFile tagsFail{.playable = false, .tagWriteFails = true};
  // Four folders, each with "0.mp3", the slow file under dawdling, whose report holds back all the
  // later ones.
  const struct {
    const char* what;
    FolderFiles files;
  } folders[] = {
      {"good", {{"0.mp3", good}, {"a.mp3", good}, {"b.mp3", vbr}, {"c.mp3", good}, {"d.mp3", good}}},
      {"broken", {{"0.mp3", broken}, {"a.mp3", broken}, {"b.mp3", fixable}, {"c.mp3", broken}, {"d.mp3", tagsFail}}},
      {"mixed",
       {{"0.mp3", broken}, {"a.mp3", good}, {"b.mp3", fixable}, {"c.mp3", vbr}, {"d.mp3", broken}, {"e.mp3", good},
        {"f.wav", FakeFile{.encoder = "", .hasTags = false}}, {"g.mp3", tagsFail}}},
      {"encoder fails",
       {{"0.mp3", encodeFails}, {"a.mp3", good}, {"b.mp3", brokenEncodeFails}, {"c.mp3", encodeFails},
        {"d.mp3", broken}, {"e.mp3", tagsFail}}},
  };
  // Five runs: a check, three conversions and a dry run, each recorded once with one job and once
  // with four.
  const struct {
    const char* what;
    bool checkOnly;
    int mode;
    bool dryRun;
  } runs[] = {
      {"check", true, 0, false},
      {"rewrite the tags of all files", false, wmRewriteAll, false},
      {"rewrite, then re-encode", false, wmRewriteThenReencode, false},
      {"re-encode all", false, wmReencodeAll, false},
      {"dry run of re-encode all", false, wmReencodeAll, true},
  };
  for (const auto& folder : folders) {
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(folder.what) + ", " + run.what);
      front.settings.WorkMode = run.mode;
      front.settings.DryRun = run.dryRun;
      // The mode and dry-run setting go in before RecordRun, which does not change them.
      const RunRecord one = RecordRun(folder.files, run.checkOnly, 1);
      const RunRecord four = RecordRun(folder.files, run.checkOnly, 4);
      // The second RecordRun cleared otherWorkersCalls, so this checks that the four-job run gave
      // files to the extra workers.
      EXPECT_FALSE(otherWorkersCalls.isEmpty()) << "the other workers had files too";
      EXPECT_EQ(four.outcome, one.outcome);
      EXPECT_EQ(four.log, one.log);
      EXPECT_EQ(four.errors, one.errors);
      EXPECT_EQ(four.reports, one.reports);
      EXPECT_EQ(four.progress, one.progress);
      EXPECT_EQ(four.notFixed, one.notFixed);
      // Log, reports, progress and the folder's files must match byte for byte, whatever order the
      // workers finished in.
      EXPECT_EQ(four.files, one.files);
      const auto wavs = std::count_if(folder.files.begin(), folder.files.end(),
                                      [](const auto& File) { return File.first.endsWith(".wav"); });
      // One report per file, less the WAV files in any mode but 5.
      EXPECT_EQ(one.reports.size(), qsizetype(folder.files.size()) - (run.mode == wmReencodeAll ? 0 : wavs))
          << "WAV files are looked at in mode 5 only";
    }
  }
}

TEST_F(SeveralJobsTest, AnAbortFinishesTheFilesInHandStartsNoOtherAndLeavesEveryFileWhole) {
  constexpr int kFiles = 24;
  // 24 files for 4 workers, the first ten slow, so at the abort some files are in hand and most
  // are not yet started.
  const QStringList names = SetUpReencoding(kFiles, 4);
  int events = 0;
  front.onEvents = [&] {
    // The abort comes at the third events call.
    if (++events == 3) runner->CancelClick();
  };
  EXPECT_EQ(Run(false), TRunOutcome::Aborted);

  const auto done = int(front.reports.size());
  ASSERT_GT(done, 0);
  ASSERT_LT(done, kFiles);
  // The encode calls of all workers together equal the reports: every file started was finished
  // and reported.
  EXPECT_EQ(media.Calls("encode").size() + otherWorkersCalls.filter(QRegularExpression("^encode ")).size(), done)
      << "no file was started after the abort but those reported";
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QFileInfo(names[i]).fileName();
    SCOPED_TRACE(name.toStdString());
    // Reported files are the first ones, in name order, each replaced and with a backup; every
    // later file is untouched and has no backup.
    if (i < done) {
      EXPECT_EQ(front.reports[size_t(i)].File, names[i]) << "the reports are of the first files, in order";
      EXPECT_EQ(front.reports[size_t(i)].Result, TFileResult::Done);
      EXPECT_EQ(ReadFile(names[i]), "encoded:original:" + name.toUtf8());
      EXPECT_EQ(ReadFile(names[i] + ".bak"), "original:" + name.toUtf8());
    } else {
      EXPECT_EQ(ReadFile(names[i]), "original:" + name.toUtf8());
      EXPECT_FALSE(QFile::exists(names[i] + ".bak"));
    }
  }
  // No encoder output and no journal outlive the run.
  EXPECT_TRUE(QDir(music).entryList({"*.tmp"}, QDir::Files).isEmpty());
  EXPECT_TRUE(Journals().isEmpty());
  EXPECT_EQ(front.log.mid(front.log.size() - 2),
            QStringList({"Aborted!", QStringLiteral("Conversion aborted after files: %1 of %2. Incompatible files left: 0")
                                         .arg(done)
                                         .arg(kFiles)}));
}

// A window's log shows the newest entry first: a line about a file that stands apart from its
// report would show above it, among the lines of the file before. The copy kept of a file whose
// re-encode failed after its tags were rewritten is named in the file's own entry.
TEST_F(ConversionRunTest, TheKeptOriginalIsNamedInItsFilesOwnLogEntry) {
  front.settings.WorkMode = wmRewriteThenReencode;
  const QString first = AddFile("1.mp3", {.playable = false, .encodeFails = true});
  AddFile("2.mp3", {.playable = false, .encodeFails = true});
  Run(false);
  // Entries for file reports start with their number and a colon; the run's other entries are left
  // out.
  const QStringList entries = front.entries.filter(QRegularExpression("^\\d+: "));
  ASSERT_EQ(entries.size(), 2) << front.entries.join("\n---\n").toStdString();
  const QStringList lines = entries[0].split(u'\n');
  // Three lines in one entry: the report, the encoder's failure, and where the copy from before
  // the tag rewrite is kept.
  ASSERT_EQ(lines.size(), 3) << entries[0].toStdString();
  EXPECT_EQ(lines[0], "1: \"" + first + " \" [Can't fix!]");
  EXPECT_TRUE(lines[1].startsWith("    encoder-failed: ")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "    The file as it was before its tags were rewritten is kept: " + first + ".bak");
  // Only the two file entries mention a kept copy, and the second names its own backup.
  EXPECT_TRUE(front.entries.filter("is kept").size() == 2 && entries[1].contains("2.mp3.bak"));
}

// Workers run ahead of the reports, and a slow file holds the reports of the quick ones after it
// back: once it is done they all come out at once. The status names the file the progress waits
// for, never one whose report is out already.
TEST_F(SeveralJobsTest, TheStatusNamesAFileStillBeingWorkedOn) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) AddFile(QStringLiteral("%1.mp3").arg(i, 2, 10, QChar(u'0')));
  media.dawdles = true;  // the files 00 to 09 are slow
  front.settings.Jobs = 4;
  // A check with four jobs.
  Run(true);

  ASSERT_EQ(front.statusAtReport.size(), kFiles);
  const QRegularExpression testing(QStringLiteral("^Testing: (\\d+)\\.mp3$"));
  for (int i = 0; i < kFiles; ++i) {
    const QRegularExpressionMatch match = testing.match(front.statusAtReport[i]);
    ASSERT_TRUE(match.hasMatch()) << front.statusAtReport[i].toStdString();
    // The number in the status is never below the report's index: with file 5's report the status
    // may name 05 or a later file, never 04.
    EXPECT_GE(match.captured(1).toInt(), i) << "shown with the report of file " << i;
  }
}

// Workers are handed files well ahead of the one shown, but each file gets the settings of the
// moment a worker starts it, as in a run of one job.
TEST_F(SeveralJobsTest, SettingsChangedDuringARunApplyToTheFilesStartedAfter) {
  constexpr int kFiles = 24;
  const QStringList names = SetUpReencoding(kFiles, 4);
  // After the first report the mode switches to rewriting incompatible files only. Since every
  // file plays, files started after that are left as they are.
  front.onEvents = [&] {
    if (!front.reports.empty()) front.settings.WorkMode = wmRewriteIncompatible;
  };
  Run(false);

  const qsizetype encoded = media.Calls("encode").size() + otherWorkersCalls.filter(QRegularExpression("^encode ")).size();
  EXPECT_GT(encoded, 0);
  EXPECT_LT(encoded, kFiles) << "the files started after the change were not re-encoded";
  // The first file was started before any report, so it is re-encoded; the last one is started
  // long after.
  EXPECT_EQ(ReadFile(names.front()), "encoded:original:00.mp3");
  EXPECT_EQ(ReadFile(names.back()), "original:23.mp3");
}

TEST_F(SeveralJobsTest, AStopAtOnceStopsEveryEncoderAndReplacesNothing) {
  QStringList names;
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"}) names << AddFile(name);
  front.settings.WorkMode = wmReencodeAll;
  front.settings.Jobs = 3;
  // Atomics, since the encoder callback runs on the workers' threads while onEvents runs on the
  // run's own.
  std::atomic<int> encoding{0};
  std::atomic<bool> stopped{false};
  // Each encoder works until the stop comes.
  media.whileEncoding = [&](const QString&) {
    // Each call holds its worker until stopped turns true, then returns to Encode, whose StopNow
    // check then sees the stop.
    ++encoding;
    while (!stopped) QThread::msleep(1);
  };
  front.onEvents = [&] {
    // The stop comes only once all three workers are inside their encoders.
    if (encoding == 3 && !stopped) {
      runner->StopNow();
      stopped = true;
    }
  };
  EXPECT_EQ(Run(false), TRunOutcome::Aborted);
  // Only the three files in hand are reported, each as Stopped; "4.mp3" and "5.mp3" are never
  // started.
  ASSERT_EQ(front.reports.size(), 3U);
  for (const TFileReport& report : front.reports) EXPECT_EQ(report.Result, TFileResult::Stopped);
  for (const QString& name : names) EXPECT_EQ(ReadFile(name), "original:" + QFileInfo(name).fileName().toUtf8());
  EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList({"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"}));
  EXPECT_TRUE(Journals().isEmpty());
  EXPECT_FALSE(front.log.join('\n').contains("Done:"));
  // None finished, so the summary counts 0 of 5.
  EXPECT_EQ(front.log.back(), "Conversion aborted after files: 0 of 5. Incompatible files left: 0");
}

// The stop catches the last file: there is no next file to notice it before, and still the run
// must not call itself finished.
TEST_F(ConversionRunTest, AStopAtOnceDuringTheLastFileIsNoFinishedRun) {
  const QString song = AddFile("song.mp3");
  front.settings.WorkMode = wmReencodeAll;
  // The stop comes during the only file's encode; there is no next file before which the run could
  // notice it.
  media.whileEncoding = [&](const QString&) { runner->StopNow(); };
  EXPECT_EQ(Run(false), TRunOutcome::Aborted);
  EXPECT_EQ(ReadFile(song), "original:song.mp3");
  ASSERT_EQ(front.reports.size(), 1U);
  EXPECT_EQ(front.reports[0].Result, TFileResult::Stopped);
  EXPECT_EQ(front.log.mid(front.log.size() - 2),
            QStringList({"Aborted!", "Conversion aborted after files: 0 of 1. Incompatible files left: 0"}));
}

TEST_F(ConversionRunTest, AHungEncoderIsReportedWithItsReason) {
  const QString song = AddFile("song.mp3");
  // Encode answers Stalled, as when the watchdog stops a hung encoder.
  media.hangs = true;
  front.settings.WorkMode = wmReencodeAll;
  // A hung encoder fails its file but not the run, whose outcome is still Finished.
  EXPECT_EQ(Run(false), TRunOutcome::Finished);
  EXPECT_EQ(notFixed, 1);
  EXPECT_TRUE(front.log.contains("    encoder-hung: The encoder hung and was stopped: lame was stopped: it hung"))
      << front.log.join('\n').toStdString();
  EXPECT_EQ(ReadFile(song), "original:song.mp3");
  EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList{"song.mp3"});
  EXPECT_TRUE(Journals().isEmpty());
}

// Without its state folder a run can neither lock its folder nor list its temporary files, which
// a kill would then leave behind for good: it changes nothing and says why.
TEST_F(ConversionRunTest, WithoutAStateFolderNothingIsChanged) {
  const QString song = AddFile("song.mp3");
  // A plain file takes the state folder's name, so the folder cannot be made.
  WriteFile(dir.filePath("xdg-state"), "tagwright", "a file where the state folder should be");
  front.settings.WorkMode = wmReencodeAll;
  EXPECT_EQ(Run(false), TRunOutcome::NotStarted);
  EXPECT_TRUE(media.Calls("encode").isEmpty());
  ASSERT_EQ(front.errors.size(), 1);
  // The one error is about locking the folder, and nothing was encoded.
  EXPECT_TRUE(front.errors[0].startsWith("Cannot lock the folder for this run: ")) << front.errors[0].toStdString();
  EXPECT_EQ(ReadFile(song), "original:song.mp3");
  EXPECT_EQ(QDir(music).entryList(QDir::Files), QStringList{"song.mp3"});
}

// What the run reports for one file: the action, the result and the reason, for every way a
// repair goes; a failure also shows its reason under the file's report line in the log.
TEST_F(ConversionRunTest, EachFileIsReportedWithWhatWasDoneAndWhy) {
  // Each case gives a mode, one file's facts and a change to the fakes, and the action, result and
  // reason that the single report must carry.
  struct Case {
    const char* What;
    bool CheckOnly;
    int Mode;
    FakeFile Facts;
    std::function<void(FakeMedia&)> Tweak;
    TFileAction Action;
    TFileResult Result;
    TReasonCode Reason;
  } cases[] = {
      {"check, plays", true, 0, {}, {}, TFileAction::None, TFileResult::Playable, TReasonCode::Plays},
      {"check, does not play", true, 0, {.playable = false}, {}, TFileAction::None, TFileResult::Unplayable,
       TReasonCode::NoAudio},
      {"rewrite fixes it", false, wmRewriteIncompatible, {.playable = false, .playableAfterRewrite = true}, {},
       TFileAction::RewriteTags, TFileResult::Fixed, TReasonCode::NoAudio},
      {"rewrite does not help", false, wmRewriteIncompatible, {.playable = false}, {}, TFileAction::RewriteTags,
       TFileResult::Unplayable, TReasonCode::StillUnplayable},
      {"no tags to rewrite", false, wmRewriteIncompatible, {.playable = false, .hasTags = false}, {},
       TFileAction::None, TFileResult::Unplayable, TReasonCode::NoAudio},
      {"tag write fails", false, wmRewriteIncompatible, {.playable = false, .tagWriteFails = true}, {},
       TFileAction::RewriteTags, TFileResult::Unplayable, TReasonCode::TagWriteFailed},
      {"tag write fails on a good file", false, wmRewriteAll, {.tagWriteFails = true}, {}, TFileAction::RewriteTags,
       TFileResult::Failed, TReasonCode::TagWriteFailed},
      {"tags rewritten", false, wmRewriteAll, {}, {}, TFileAction::RewriteTags, TFileResult::Done, TReasonCode::Plays},
      {"re-encode after the rewrite", false, wmRewriteThenReencode, {.playable = false}, {},
       TFileAction::RewriteTagsThenReencode, TFileResult::Fixed, TReasonCode::NoAudio},
      {"re-encode after a rewrite that failed", false, wmRewriteThenReencode, {.playable = false, .tagWriteFails = true},
       {}, TFileAction::Reencode, TFileResult::Fixed, TReasonCode::NoAudio},
      {"empty file: nothing to re-encode", false, wmReencodeAll,
       {.playable = false, .hasTags = false, .unplayableAs = TReasonCode::EmptyFile}, {}, TFileAction::None,
       TFileResult::Unplayable, TReasonCode::EmptyFile},
      {"Lame file left alone", false, wmReencodeNonLame, {}, {}, TFileAction::None, TFileResult::Unchanged,
       TReasonCode::Plays},
      {"re-encoded", false, wmReencodeAll, {}, {}, TFileAction::Reencode, TFileResult::Done, TReasonCode::Plays},
      {"encoder fails", false, wmReencodeAll, {}, [](FakeMedia& M) { M.encoderExitCode = 1; }, TFileAction::Reencode,
       TFileResult::Failed, TReasonCode::EncoderFailed},
      {"encoder hangs", false, wmReencodeAll, {}, [](FakeMedia& M) { M.hangs = true; }, TFileAction::Reencode,
       TFileResult::Failed, TReasonCode::EncoderHung},
      {"encoder writes nothing", false, wmReencodeAll, {}, [](FakeMedia& M) { M.encoderWritesNothing = true; },
       TFileAction::Reencode, TFileResult::Failed, TReasonCode::EncoderOutputEmpty},
      {"encoded file does not play", false, wmReencodeAll, {}, [](FakeMedia& M) { M.encodedPlays = false; },
       TFileAction::Reencode, TFileResult::Failed, TReasonCode::EncodedUnplayable},
      {"encoded file too short", false, wmReencodeAll, {}, [](FakeMedia& M) { M.lengthsAgree = false; },
       TFileAction::Reencode, TFileResult::Failed, TReasonCode::EncoderOutputShort},
      {"source gone while encoding", false, wmReencodeAll, {},
       [](FakeMedia& M) { M.whileEncoding = [](const QString& Target) { QFile::remove(Target.chopped(4)); }; },
       TFileAction::Reencode, TFileResult::Failed, TReasonCode::SourceVanished},
      {"source gone before the encoder could read it", false, wmReencodeAll, {},
       [](FakeMedia& M) {
         // Exit code 1 and a vanished source together: the report names the vanished source, not
         // the encoder.
         M.encoderExitCode = 1;
         // Target.chopped(4) drops ".tmp", so this removes the source "song.mp3" while it is being
         // encoded.
         M.whileEncoding = [](const QString& Target) { QFile::remove(Target.chopped(4)); };
       },
       TFileAction::Reencode, TFileResult::Failed, TReasonCode::SourceVanished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testing::RemoveTree(music);
    QDir().mkpath(music);
    media = FakeMedia{};
    // The tweak goes in after the fakes are renewed and before the file is added.
    if (c.Tweak) c.Tweak(media);
    front.reports.clear();
    front.settings.WorkMode = c.Mode;
    const QString song = AddFile("song.mp3", c.Facts);
    Run(c.CheckOnly);
    // One file, so exactly one report.
    ASSERT_EQ(front.reports.size(), 1u);
    const TFileReport& report = front.reports[0];
    EXPECT_EQ(report.File, song);
    // Playable tells the state before the run, so a file the run repaired still reports false.
    EXPECT_EQ(report.Playable, c.Facts.playable);
    EXPECT_EQ(ActionName(report.Action), ActionName(c.Action));
    EXPECT_EQ(ResultName(report.Result), ResultName(c.Result));
    EXPECT_EQ(ReasonName(report.Reason.Code), ReasonName(c.Reason));
    // Only Unplayable and Failed count as not repaired, and only they get a numbered line in the
    // log.
    const bool reported = c.Result == TFileResult::Unplayable || c.Result == TFileResult::Failed;
    EXPECT_EQ(notFixed, reported ? 1 : 0);
    // Always numbered 1, since there is only one file.
    const qsizetype line = front.log.indexOf("1: \"" + song + " \" [Can't fix!]");
    EXPECT_EQ(line >= 0, reported) << front.log.join('\n').toStdString();
    if (line >= 0) {
      // The line under the report starts with four spaces and the reason's name.
      EXPECT_TRUE(front.log.value(line + 1).startsWith("    " + ReasonName(c.Reason) + ": "))
          << front.log.value(line + 1).toStdString();
    }
    // A backup is named only when a re-encode replaced the source; the fixture never turns backups
    // off here.
    const bool replaced = (c.Result == TFileResult::Done || c.Result == TFileResult::Fixed) &&
                          (c.Action == TFileAction::Reencode || c.Action == TFileAction::RewriteTagsThenReencode);
    EXPECT_EQ(report.Backup, replaced ? song + ".bak" : QString());
  }
  // A refusal by the system keeps its errno, from which the JSON report names the cause.
  EXPECT_EQ(CauseName(ENOSPC), "disk-full");
  EXPECT_EQ(CauseName(EACCES), "permission-denied");
}

// A dry run says what a converting run would do and does none of it.
TEST_F(ConversionRunTest, ADryRunPlansWithoutTouchingAnything) {
  AddStandardFiles();
  // A dry run in four modes over the standard files.
  front.settings.DryRun = true;
  const struct {
    int Mode;
    std::map<QString, TFileAction> Planned;
  } cases[] = {
      {wmRewriteIncompatible, {{"bad.mp3", TFileAction::RewriteTags}, {"fixable.mp3", TFileAction::RewriteTags}}},
      {wmRewriteThenReencode,
       {{"bad.mp3", TFileAction::RewriteTagsThenReencode}, {"fixable.mp3", TFileAction::RewriteTagsThenReencode}}},
      {wmReencodeNonLame, {{"bad.mp3", TFileAction::Reencode}, {"fixable.mp3", TFileAction::Reencode}}},
      {wmReencodeAll,
       {{"bad.mp3", TFileAction::Reencode}, {"fixable.mp3", TFileAction::Reencode}, {"good.mp3", TFileAction::Reencode},
        {"song.wav", TFileAction::Reencode}, {"vbr.mp3", TFileAction::Reencode}}},
  };
  // Each mode plans only what it would do. The rewrite modes plan the two unplayable files, mode 3
  // the two non-Lame files, and mode 5 every file including the WAV. Files not planned are
  // reported with no action.
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    front.reports.clear();
    media.calls.clear();
    front.settings.WorkMode = c.Mode;
    Run(false);
    EXPECT_TRUE(media.Calls("rewrite").isEmpty());
    EXPECT_TRUE(media.Calls("encode").isEmpty());
    // Two files do not play now, and a dry run repairs nothing.
    EXPECT_EQ(notFixed, 2) << "the files that do not play now";
    for (const TFileReport& report : front.reports) {
      const QString name = QFileInfo(report.File).fileName();
      const auto planned = c.Planned.find(name);
      EXPECT_EQ(ActionName(report.Action), ActionName(planned == c.Planned.end() ? TFileAction::None : planned->second))
          << name.toStdString();
      // Every report, planned or not, has the result Planned.
      EXPECT_EQ(report.Result, TFileResult::Planned);
    }
  }
  // After all four dry runs the folder holds the same files with their original content.
  EXPECT_EQ(QDir(music).entryList(QDir::Files),
            QStringList({"bad.mp3", "fixable.mp3", "good.mp3", "song.wav", "vbr.mp3"}));
  for (const QString& name : QDir(music).entryList(QDir::Files))
    EXPECT_EQ(ReadFile(QDir(music).filePath(name)), "original:" + name.toUtf8());
}

}  // namespace
}  // namespace tagwright
