#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

#include "app/FileWork.h"
#include "app/RunFrontEnd.h"
#include "app/RunJournal.h"
#include "app/RunServices.h"
#include "app/UndoRecord.h"
#include "support/Language.h"

namespace tagwright {

// The work modes, by their index in the window's option group.
enum TWorkMode : int {
  wmRewriteIncompatible = 0,
  wmRewriteAll = 1,
  wmRewriteThenReencode = 2,
  wmReencodeNonLame = 3,
  wmReencodeVBR = 4,
  wmReencodeAll = 5,
};
inline constexpr int kWorkModeCount = 6;

// Whether a run needs the encoder: only a converting run (or a dry run of one) in a mode that may
// re-encode does.
inline bool NeedsEncoder(bool CheckOnly, int WorkMode) { return !CheckOnly && WorkMode >= wmRewriteThenReencode; }

// Whether a run with these settings would start: its folder is there and may be read, and the
// encoder is found where the run needs one. A front end asks before it looks for a sound output,
// so that a run that cannot start says why rather than asking about the sound.
bool RunCouldStart(const TRunSettings& Settings, bool CheckOnly);

// The caption of a work mode in the user's language (empty for an unknown index).
QString WorkModeCaption(int Mode, const TLangText& LangText);

enum class TRunOutcome {
  NotStarted,  // the folder or the encoder was missing; only the error box was shown
  Finished,
  Aborted,
};

// One pass over the audio files of a folder: finds the files the player cannot open and, in a
// converting run, repairs them as the work mode says. It knows no widgets; everything it shows
// or reads goes through the front end, from the thread ProcessFiles runs on.
//
// With several jobs, workers on threads of their own each take the next file found, and the run
// shows what they did in the order the files were found, as a run with one job would: the same
// log, numbers, reports and progress. MoreWorkers makes the services of each worker beyond the
// first (which uses Services); without it a run has one job.
class TConversionRun final : private IWorkHost {
public:
  TConversionRun(IRunFrontEnd& FrontEnd, TRunServices Services, TLangText LangText,
                 TWorkerServicesFactory MoreWorkers = {});
  ~TConversionRun() override;

  TRunOutcome ProcessFiles(bool CheckOnly);
  // What the abort button does: no file is handed out after it, and the files being worked on
  // are finished.
  void CancelClick();
  // What a request to end the program does (a second Ctrl-C, SIGTERM, SIGHUP): running encoders
  // are stopped and their temporary files removed, nothing is replaced after it, and the run ends
  // as soon as its workers are done.
  void StopNow();

  int NotFixedCount() const { return FNotFixedCount; }

private:
  struct TJob {
    int Index;
    QString Path;
    TRunSettings Settings;  // the front end's as a worker starts the file
  };
  class TWorkQueue;
  class TWorkerHost;

  bool CheckFolder();
  bool CheckEncoder(bool CheckOnly);
  // Both answer whether the run was aborted before its last file; Done counts the files shown.
  bool RunOneJob(const QStringList& Files, bool CheckOnly, int& Done);
  bool RunJobs(const QStringList& Files, bool CheckOnly, int Jobs, int& Done);
  // Shows one file's outcome and moves the progress on.
  void Show(TFileOutcome Outcome, int& Done);
  QString TestingText(const QString& Path) const;

  // IWorkHost, for the only worker of a run with one job, on the run's thread.
  TTemporaryFile CreateTemporaryFile(const QString& Source) override;
  bool RecordReplacement(const QString& Source, const TReplaceOutcome& Replaced, const QString& NewContent,
                         QString& Error) override;
  bool RecordPlaced(const QString& NewName, const QString& Kept, QString& Error) override;
  bool StopRequested() const override { return FStopNow; }
  void SetStatusText(const QString& Text) override;
  void PollEvents() override;

  IRunFrontEnd& FFrontEnd;
  TRunServices FServices;
  TLangText LangText;
  TWorkerServicesFactory FMoreWorkers;
  int FNotFixedCount = 0;
  // The number of the last "[Can't fix!]" line: a dry run also counts files it would re-encode
  // among those not fixed, but numbers only the lines it shows.
  int FReportNumber = 0;
  // Of those, in a dry run, the files that play now but that it shows failing (a taken name).
  int FForeseenFailures = 0;
  int FStoppedCount = 0;  // files a stop at once left as they were, unfinished
  int FFailedCount = 0;   // files that play as before, whose repair failed
  std::atomic<bool> FStopNow{false};
  TRunJournal FJournal;
  // What a converting run replaced, for `undo`; beside the journal, in the state folder.
  std::optional<TUndoRecord> FUndo;
  std::mutex FUndoLock;
  // A tag rewrite's new content lists its short-lived name in the run's journal too.
  TScopedTemporaryNames FJournalInUse{&FJournal};
};

}  // namespace tagwright
