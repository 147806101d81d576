#include "app/ConversionRun.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "app/FolderLock.h"
#include "app/ProcessRunner.h"
#include "support/ExceptionUtil.h"
#include "support/FileFind.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

// Removes what runs killed before their clean-up left behind, and says so.
void RemoveLeftovers(const QString& JournalFolder, IRunFrontEnd& FrontEnd, const TLangText& LangText) {
  const TRunJournal::TCleanReport report = TRunJournal::RemoveLeftovers(JournalFolder);
  for (const QString& line : report.Lines(LangText)) FrontEnd.AddLog(line);
  for (const QString& problem : report.Problems) ExceptionUtil().Show(EError(problem));
}

// Restores the window's idle state however the run ends, an escaping error included.
class TRunCleanup {
public:
  explicit TRunCleanup(IRunFrontEnd& FrontEnd) : FFrontEnd(FrontEnd) {}
  TRunCleanup(const TRunCleanup&) = delete;
  TRunCleanup& operator=(const TRunCleanup&) = delete;
  ~TRunCleanup() {
    FFrontEnd.SetStatusText(QString());
    FFrontEnd.SetRunning(false);
    FFrontEnd.SetProgressPosition(0);
  }

private:
  IRunFrontEnd& FFrontEnd;
};

}  // namespace

bool RunCouldStart(const TRunSettings& Settings, bool CheckOnly) {
  return TFileUtil::FolderExists(Settings.Folder) && TFileFind::FolderReadError(Settings.Folder) == 0 &&
         (!NeedsEncoder(CheckOnly, Settings.WorkMode) || !ResolveProgram(Settings.EncoderPath).isEmpty());
}

int JobCount(int Jobs) {
  return Jobs > 0 ? Jobs : std::max(1, int(std::thread::hardware_concurrency()));
}

QString WorkModeCaption(int Mode, const TLangText& LangText) {
  switch (Mode) {
    case wmRewriteIncompatible:
      return LangText(QStringLiteral("Перезаписать MP3 теги несовместимых файлов"),
                      QStringLiteral("Rewrite MP3 tags for incompatible files"));
    case wmRewriteAll:
      return LangText(QStringLiteral("Перезаписать MP3 теги ВСЕХ файлов"),
                      QStringLiteral("Rewrite MP3 tags for ALL files"));
    case wmRewriteThenReencode:
      return LangText(QStringLiteral("Перезаписать MP3 теги и перекодировать несовместимые файлы"),
                      QStringLiteral("Rewrite MP3 tags and re-encode incompatible files"));
    case wmReencodeNonLame:
      return LangText(QStringLiteral("Перекодировать файлы, кодированные не Lame"),
                      QStringLiteral("Re-encode ONLY non-Lame files"));
    case wmReencodeVBR:
      return LangText(QStringLiteral("Перекодировать файлы, кодированные с VBR"),
                      QStringLiteral("Re-encode ONLY VBR files"));
    case wmReencodeAll:
      return LangText(QStringLiteral("Перекодировать ВСЕ файлы (*.mp3, *.wav)"),
                      QStringLiteral("Re-encode ALL (*.mp3, *.wav)"));
    default:
      return {};
  }
}

// The files handed out to the workers of a parallel run, and what they made of them.
class TConversionRun::TWorkQueue {
public:
  // RefillAt: how few files may wait to be started before the run is woken to hand out more.
  explicit TWorkQueue(size_t RefillAt) : FRefillAt(RefillAt) {}

  // The settings a file gets when a worker starts it.
  void SetSettings(const TRunSettings& Settings) {
    const std::lock_guard lock(FLock);
    FSettings = Settings;
  }

  void Add(TJob Job) {
    {
      const std::lock_guard lock(FLock);
      FPending.push_back(std::move(Job));
    }
    FForWorkers.notify_one();
  }

  // A worker's next file; none once the queue is closed.
  std::optional<TJob> Take() {
    std::unique_lock lock(FLock);
    FForWorkers.wait(lock, [this] { return FClosed || !FPending.empty(); });
    if (FPending.empty()) return std::nullopt;
    TJob job = std::move(FPending.front());
    FPending.pop_front();
    job.Settings = FSettings;
    return job;
  }

  void Finish(int Index, TFileOutcome Outcome) {
    {
      const std::lock_guard lock(FLock);
      FFinished.emplace(Index, std::move(Outcome));
      // Waking the run costs a switch of threads, as dear as a whole quick file, so it is woken
      // when there is a batch to do: once the outcome it waits for is in and the files waiting
      // to be started run low, or when none are left to start. Meanwhile its own timed wait
      // shows a slow file's outcome soon enough.
      if (FPending.size() > FRefillAt) return;
      if (!FFinished.contains(FAwaited) && !FPending.empty()) return;
      FWakeRun = true;
    }
    FForRun.notify_one();
  }

  // Takes back the files no worker has started, and answers how many there were. Workers take
  // files in order, so these are the last ones handed out.
  int DropPending() {
    const std::lock_guard lock(FLock);
    const auto dropped = int(FPending.size());
    FPending.clear();
    return dropped;
  }

  void Close() {
    {
      const std::lock_guard lock(FLock);
      FClosed = true;
    }
    FForWorkers.notify_all();
  }

  // The outcome of file Index, waiting for it up to Wait, or less when the workers need more
  // files; none when it is not there by then.
  std::optional<TFileOutcome> TakeFinished(int Index, std::chrono::milliseconds Wait) {
    std::unique_lock lock(FLock);
    FAwaited = Index;
    FForRun.wait_for(lock, Wait, [&] { return FFinished.contains(Index) || FWakeRun; });
    FWakeRun = false;
    const auto found = FFinished.find(Index);
    if (found == FFinished.end()) return std::nullopt;
    TFileOutcome outcome = std::move(found->second);
    FFinished.erase(found);
    // The first file still being worked on is another one now.
    if (FStatuses.erase(Index) > 0) FStatusChanged = true;
    return outcome;
  }

  // Shown when the run next looks, within its wait for an outcome.
  void SetStatusText(int Index, const QString& Text) {
    const std::lock_guard lock(FLock);
    FStatuses[Index] = Text;
    FStatusChanged = true;
  }

  // The status of the first file still being worked on, the one the progress waits for; none
  // when nothing changed since the last call.
  std::optional<QString> TakeStatusText() {
    const std::lock_guard lock(FLock);
    if (!std::exchange(FStatusChanged, false) || FStatuses.empty()) return std::nullopt;
    return FStatuses.begin()->second;
  }

private:
  const size_t FRefillAt;
  std::mutex FLock;
  std::condition_variable FForWorkers;
  std::condition_variable FForRun;
  std::deque<TJob> FPending;
  std::map<int, TFileOutcome> FFinished;
  std::map<int, QString> FStatuses;  // of the files being worked on, by index
  bool FStatusChanged = false;
  int FAwaited = 0;  // the file whose outcome the run waits for
  bool FWakeRun = false;
  TRunSettings FSettings;
  bool FClosed = false;
};

// What a file's work needs, for one worker of a parallel run: its status texts go to the queue
// with the number of its file, and the events are handled by the run's thread.
class TConversionRun::TWorkerHost final : public IWorkHost {
public:
  TWorkerHost(TConversionRun& Run, TWorkQueue& Queue) : FRun(Run), FQueue(Queue) {}
  void SetFile(int Index) { FIndex = Index; }

  TTemporaryFile CreateTemporaryFile(const QString& Source) override { return FRun.CreateTemporaryFile(Source); }
  bool RecordReplacement(const QString& Source, const TReplaceOutcome& Replaced, const QString& NewContent,
                         QString& Error) override {
    return FRun.RecordReplacement(Source, Replaced, NewContent, Error);
  }
  bool RecordPlaced(const QString& NewName, const QString& Kept, QString& Error) override {
    return FRun.RecordPlaced(NewName, Kept, Error);
  }
  bool StopRequested() const override { return FRun.StopRequested(); }
  void SetStatusText(const QString& Text) override { FQueue.SetStatusText(FIndex, Text); }
  void PollEvents() override {}

private:
  TConversionRun& FRun;
  TWorkQueue& FQueue;
  int FIndex = 0;
};

TConversionRun::TConversionRun(IRunFrontEnd& FrontEnd, TRunServices Services, TLangText LangText,
                               TWorkerServicesFactory MoreWorkers)
    : FFrontEnd(FrontEnd), FServices(Services), LangText(LangText), FMoreWorkers(std::move(MoreWorkers)) {}

TConversionRun::~TConversionRun() = default;

// Only a run that may re-encode needs the encoder; a dry run needs it too, since it shows what
// the converting run would do, and that run would not start without it.
bool TConversionRun::CheckEncoder(bool CheckOnly) {
  const QString encoder = FFrontEnd.Settings().EncoderPath;
  if (!NeedsEncoder(CheckOnly, FFrontEnd.Settings().WorkMode) || !ResolveProgram(encoder).isEmpty())
    return true;
  const QString tried = encoder.contains(QLatin1Char('/'))
                            ? QStringLiteral("\"%1\" (%2)").arg(TFileUtil::AbsolutePath(encoder), WhyNotRunnable(encoder))
                            : LangText(QStringLiteral("\"%1\" рядом с программой и в PATH"),
                                       QStringLiteral("\"%1\" beside this program and on PATH"))
                                  .arg(encoder);
  FFrontEnd.ShowErrorBox(LangText(QStringLiteral("Не найден Lame.exe!"), QStringLiteral("Lame.exe not found!")) +
                         LangText(QStringLiteral(" Искали: "), QStringLiteral(" Looked for: ")) + tried);
  return false;
}

bool TConversionRun::CheckFolder() {
  const QString folder = FFrontEnd.Settings().Folder;
  if (!TFileUtil::FolderExists(folder)) {
    FFrontEnd.ShowErrorBox(LangText(QStringLiteral("Каталог файлов не существует"),
                                    QStringLiteral("File folder doesn't exist!")));
    return false;
  }
  // A folder that is there but may not be read would pass for one without music, and the run
  // would end as if all was well.
  if (const int error = TFileFind::FolderReadError(folder)) {
    FFrontEnd.ShowErrorBox(UnreadableFolderText(DisplayLine(folder), error, LangText));
    return false;
  }
  return true;
}

void TConversionRun::CancelClick() {
  FFrontEnd.SetCancelEnabled(false);
  FFrontEnd.SetBreak(true);
  FFrontEnd.AddLog(LangText(QStringLiteral("Отмена операции! Подождите..."),
                            QStringLiteral("Aborting! Wait...")));
}

void TConversionRun::StopNow() {
  if (!FFrontEnd.IsBreak()) CancelClick();
  FStopNow = true;
}

TRunOutcome TConversionRun::ProcessFiles(bool CheckOnly) {
  FServices.Tags.Clear();

  if (!CheckFolder()) return TRunOutcome::NotStarted;

  FFrontEnd.ClearLog();
  if (!CheckEncoder(CheckOnly)) return TRunOutcome::NotStarted;
  // A run that changes files has the folder to itself until it ends.
  std::unique_ptr<TFolderLock> folderLock;
  if (!CheckOnly && !FFrontEnd.Settings().DryRun) {
    QString error;
    folderLock = TFolderLock::Take(FJournal.Folder(), FFrontEnd.Settings().Folder, error);
    if (!folderLock) {
      FFrontEnd.ShowErrorBox(error);
      return TRunOutcome::NotStarted;
    }
  }

  FNotFixedCount = 0;
  FReportNumber = 0;
  FForeseenFailures = 0;
  FStoppedCount = 0;
  FFailedCount = 0;
  FFrontEnd.SetRunning(true);
  FFrontEnd.SetBreak(false);

  const TRunSettings start = FFrontEnd.Settings();
  const QString mask = start.WorkMode == wmReencodeAll ? QStringLiteral("*.mp3;*.wav")
                                                       : QStringLiteral("*.mp3");
  TFileFind found;
  TRunCleanup cleanup(FFrontEnd);
  const TRunJournal::TKeepOpen journalOpen(FJournal);
  FStopNow = false;
  FUndo.reset();
  if (!CheckOnly && !start.DryRun) FUndo.emplace(FJournal.Folder(), start.Folder);
  if (!start.DryRun) RemoveLeftovers(FJournal.Folder(), FFrontEnd, LangText);
  found.FindFiles(start.Folder, mask, TFileFind::ToOptions(start.Recurse, true));
  for (const TUnreadableFolder& folder : std::as_const(found.UnreadableFolders))
    FFrontEnd.ReportUnreadableFolder(folder.Folder, folder.Errno);

  FFrontEnd.AddLog(LangText(QStringLiteral("Всего файлов в каталоге: "),
                            QStringLiteral("Total FoundFiles in folder: ")) +
                   QString::number(found.FoundFiles.size()));
  FFrontEnd.AddLog(QString());
  const int total = int(found.FoundFiles.size());
  FFrontEnd.SetProgressMax(total);
  FFrontEnd.SetProgressPosition(0);

  const int jobs = FMoreWorkers ? std::min(JobCount(start.Jobs), std::max(total, 1)) : 1;
  int done = 0;
  const bool cut = jobs > 1 ? RunJobs(found.FoundFiles, CheckOnly, jobs, done)
                            : RunOneJob(found.FoundFiles, CheckOnly, done);
  // A stop at once may catch the last files in hand: a run that left a file unfinished never
  // calls itself finished.
  const bool aborted = cut || FStoppedCount > 0;
  const TRunOutcome outcome = aborted ? TRunOutcome::Aborted : TRunOutcome::Finished;
  if (aborted) FFrontEnd.AddLog(LangText(QStringLiteral("Отмена!"), QStringLiteral("Aborted!")));

  if (FNotFixedCount > 0) FFrontEnd.AddLog(QString());
  const QString count = QString::number(FNotFixedCount);
  // A converting run tells the files it left incompatible from those that play as before but
  // whose repair failed: it never calls a file that plays incompatible.
  const QString left = LangText(QStringLiteral("Осталось несовместимых файлов: "), QStringLiteral("Incompatible files left: ")) +
                       QString::number(FNotFixedCount - FFailedCount) +
                       (FFailedCount == 0 ? QString()
                                          : LangText(QStringLiteral(". Файлов, которые воспроизводятся, но не исправлены: "),
                                                     QStringLiteral(". Files that play but could not be repaired: ")) +
                                                QString::number(FFailedCount));
  if (outcome == TRunOutcome::Aborted) {
    // An aborted run says how far it got; it never claims that the folder was converted.
    const QString progress = QString::number(done - FStoppedCount) +
                             LangText(QStringLiteral(" из "), QStringLiteral(" of ")) + QString::number(total);
    FFrontEnd.AddLog(CheckOnly
                         ? LangText(QStringLiteral("Проверка прервана после файлов: "),
                                    QStringLiteral("Check aborted after files: ")) +
                               progress +
                               LangText(QStringLiteral(". Найдено несовместимых файлов: "),
                                        QStringLiteral(". Found incompatible files: ")) +
                               count
                         : LangText(QStringLiteral("Конвертация прервана после файлов: "),
                                    QStringLiteral("Conversion aborted after files: ")) +
                               progress + QStringLiteral(". ") + left);
  } else if (start.DryRun) {
    // With --deep, files that play may be incompatible: their audio is damaged.
    QString summary = LangText(QStringLiteral("Пробный запуск: ничего не изменено. Несовместимых файлов: "),
                               QStringLiteral("Dry run: nothing was changed. Incompatible files: ")) +
                      QString::number(FNotFixedCount - FForeseenFailures);
    if (FForeseenFailures > 0)
      summary += LangText(QStringLiteral(". Файлов, которые запуск не смог бы исправить: "),
                          QStringLiteral(". Files a run could not repair: ")) +
                 QString::number(FForeseenFailures);
    FFrontEnd.AddLog(summary);
  } else if (CheckOnly) {
    FFrontEnd.AddLog(FNotFixedCount == 0
                         ? LangText(QStringLiteral("Несовместимых файлов нет!"),
                                    QStringLiteral("Found no incompatible files!"))
                         : LangText(QStringLiteral("Найдено несовместимых файлов: "),
                                    QStringLiteral("Found incompatible files: ")) + count);
  } else {
    FFrontEnd.AddLog(FNotFixedCount == 0
                         ? LangText(QStringLiteral("Конвертация завершена. Несовместимых файлов нет!"),
                                    QStringLiteral("Files were converted. Found no incompatible files!"))
                         : left);
  }
  // The summary speaks of the files the run could see; those it could not are counted apart.
  if (!found.UnreadableFolders.isEmpty())
    FFrontEnd.AddLog(LangText(QStringLiteral("Не удалось прочитать каталогов (их файлы не проверены): "),
                              QStringLiteral("Folders that could not be read (their files were not checked): ")) +
                     QString::number(found.UnreadableFolders.size()));
  return outcome;
}

QString TConversionRun::TestingText(const QString& Path) const {
  return LangText(QStringLiteral("Идет проверка: "), QStringLiteral("Testing: ")) + QFileInfo(Path).fileName();
}

bool TConversionRun::RunOneJob(const QStringList& Files, bool CheckOnly, int& Done) {
  TFileWork work(FServices, *this, LangText);
  for (const QString& path : Files) {
    FFrontEnd.ProcessPendingEvents();
    if (FFrontEnd.IsBreak()) return true;
    FFrontEnd.SetStatusText(TestingText(path));
    Show(work.Process(path, FFrontEnd.Settings(), CheckOnly), Done);
  }
  return false;
}

bool TConversionRun::RunJobs(const QStringList& Files, bool CheckOnly, int Jobs, int& Done) {
  // How far the files handed out may run ahead of the next one to be shown: enough to keep every
  // worker busy past a slow file and the run asleep for a good many quick ones, few enough that
  // waiting outcomes take no memory to speak of.
  const int ahead = 64 * Jobs;
  const auto total = int(Files.size());
  TWorkQueue queue(size_t(ahead / 2));
  std::vector<std::unique_ptr<IWorkerServices>> more;  // outlives the workers below
  // However this ends, the workers finish the files they hold and go before the queue does.
  struct TWorkers {
    TWorkQueue& Queue;
    std::vector<std::unique_ptr<QThread>> Threads;
    ~TWorkers() {
      Queue.DropPending();
      Queue.Close();
      for (const auto& thread : Threads) thread->wait();
    }
  } workers{queue, {}};
  const auto servicesOf = [&](int Worker) {
    if (Worker == 0) return FServices;
    more.push_back(FMoreWorkers());
    return more.back()->Services();
  };
  for (int i = 0; i < Jobs; ++i) {
    const TRunServices services = servicesOf(i);
    // A QThread, not a bare thread: the encoder's process needs an event dispatcher to wait on.
    workers.Threads.emplace_back(QThread::create([this, &queue, services, CheckOnly] {
      TWorkerHost host(*this, queue);
      TFileWork work(services, host, LangText);
      while (std::optional<TJob> job = queue.Take()) {
        TFileOutcome outcome;
        try {
          host.SetFile(job->Index);
          host.SetStatusText(TestingText(job->Path));
          outcome = work.Process(job->Path, job->Settings, CheckOnly);
        } catch (...) {
          outcome.Escaped = std::current_exception();
        }
        queue.Finish(job->Index, std::move(outcome));
      }
    }));
    workers.Threads.back()->start();
  }

  // Only this thread reads the front end; the workers get the settings with each file.
  int next = 0;
  bool aborted = false;
  while (Done < next || (!aborted && next < total)) {
    FFrontEnd.ProcessPendingEvents();
    if (!aborted && FFrontEnd.IsBreak()) {
      aborted = true;
      next -= queue.DropPending();
    }
    queue.SetSettings(FFrontEnd.Settings());
    for (; !aborted && next < total && next - Done < ahead; ++next) queue.Add({next, Files[next], {}});
    const auto showStatus = [&] {
      if (const std::optional<QString> status = queue.TakeStatusText()) FFrontEnd.SetStatusText(*status);
    };
    showStatus();
    // Wait a little for the next file's outcome, so that an abort is heard soon. A slow file holds
    // back the outcomes of the quick ones after it, which then come all at once: the status moves
    // on with each, as the progress does.
    for (std::chrono::milliseconds wait{50}; Done < next; wait = {}) {
      std::optional<TFileOutcome> outcome = queue.TakeFinished(Done, wait);
      if (!outcome) break;
      showStatus();
      Show(std::move(*outcome), Done);
    }
  }
  return aborted && Done < total;
}

void TConversionRun::Show(TFileOutcome Outcome, int& Done) {
  if (Outcome.Escaped) std::rethrow_exception(Outcome.Escaped);
  if (Outcome.CountsNotFixed) ++FNotFixedCount;
  if (Outcome.CountsNotFixed && Outcome.Report.Playable && Outcome.Report.Result == TFileResult::Planned)
    ++FForeseenFailures;
  if (Outcome.Report.Result == TFileResult::Stopped) ++FStoppedCount;
  if (Outcome.CountsNotFixed && Outcome.Report.Result == TFileResult::Failed) ++FFailedCount;
  for (const TFileOutcome::TEntry& entry : std::as_const(Outcome.Entries)) {
    switch (entry.Kind) {
      case TFileOutcome::TKind::ReportLog:
        FFrontEnd.AddReportLog(entry.Text);
        break;
      case TFileOutcome::TKind::NotFixed:
        FFrontEnd.AddReportLog(QString::number(++FReportNumber) + entry.Text);
        break;
      case TFileOutcome::TKind::Error:
        ExceptionUtil().ShowLogged(entry.Text, entry.ErrorReport);
        break;
    }
  }
  FFrontEnd.ReportFile(Outcome.Report);
  FFrontEnd.SetProgressPosition(++Done);
}

TTemporaryFile TConversionRun::CreateTemporaryFile(const QString& Source) {
  // The encoder writes next to the source, under the source's name with ".tmp" appended. A file
  // that already has that name (a download in progress, say) is not ours to overwrite, so the
  // first free name of the same form with a number before ".tmp" is taken instead. The name is
  // taken by creating the file, journaled, so nothing that appears meanwhile can be overwritten.
  // A source whose name leaves no room for ".tmp" gets a shortened one.
  const QByteArray source = EncodeFileName(Source);
  for (int n = 0;; ++n) {
    TTemporaryFile file = FJournal.Create(NameBeside(source, n, ".tmp"));
    if (file.Error() != EEXIST) return file;
  }
}

bool TConversionRun::RecordReplacement(const QString& Source, const TReplaceOutcome& Replaced,
                                       const QString& NewContent, QString& Error) {
  const std::lock_guard lock(FUndoLock);
  return !FUndo || FUndo->Add(Source, Replaced, NewContent, Error);
}

bool TConversionRun::RecordPlaced(const QString& NewName, const QString& Kept, QString& Error) {
  const std::lock_guard lock(FUndoLock);
  return !FUndo || FUndo->Placed(NewName, Kept, Error);
}

void TConversionRun::SetStatusText(const QString& Text) { FFrontEnd.SetStatusText(Text); }

void TConversionRun::PollEvents() { FFrontEnd.ProcessPendingEvents(); }

}  // namespace tagwright
