#pragma once

#include <QList>
#include <QString>

#include <exception>

#include "app/FileReplacer.h"
#include "app/RunFrontEnd.h"
#include "app/RunJournal.h"
#include "app/RunServices.h"
#include "records/InfoData.h"
#include "support/ExceptionUtil.h"
#include "support/Language.h"

namespace tagwright {

// What one file's work gave: its report, and what the run shows for it in the order it came. The
// run shows it once every file found before it has been shown, so that a run with several jobs
// writes what a run with one would.
struct TFileOutcome {
  enum class TKind {
    ReportLog,
    NotFixed,  // the report line of a file left not fixed; the run puts its number in front
    Error,     // an error shown to the person (already in the error log)
  };
  struct TEntry {
    TKind Kind;
    QString Text;
    QString ErrorReport;  // of an Error: its full report, for a window that offers the details
  };

  TFileReport Report;
  bool CountsNotFixed = false;  // the file adds to the run's count of files that do not play
  QList<TEntry> Entries;
  // An error that nothing in the file's work caught, raised again when the file's turn comes.
  std::exception_ptr Escaped;
};

// What a file's work needs of the run it is part of. The run's workers may call it from their own
// threads at the same time.
class IWorkHost {
public:
  virtual ~IWorkHost() = default;
  // A temporary file beside Source for the encoder to write, journaled.
  virtual TTemporaryFile CreateTemporaryFile(const QString& Source) = 0;
  // Keeps what replacing Source does for a later undo, the new file standing at NewContent now
  // (under its temporary name, before the replacement); false with Error set when it could not.
  virtual bool RecordReplacement(const QString& Source, const TReplaceOutcome& Replaced, const QString& NewContent,
                                 QString& Error) = 0;
  // The new file of the last replacement recorded under NewName took that name, or was changed
  // there; Kept is what keeps its original (empty for nothing).
  virtual bool RecordPlaced(const QString& NewName, const QString& Kept, QString& Error) = 0;
  // A stop at once was asked for: a running encoder is stopped and nothing is replaced.
  virtual bool StopRequested() const = 0;
  virtual void SetStatusText(const QString& Text) = 0;
  // Lets a request to stop that is waiting be heard, before a file is replaced.
  virtual void PollEvents() = 0;
};

// One worker's handling of the files it is given: the probe, and in a converting run what the work
// mode does with the file. It owns no file between two calls; a parallel run has one per job,
// each with services of its own.
class TFileWork {
public:
  TFileWork(TRunServices Services, IWorkHost& Host, TLangText LangText);

  // Reads P's stream facts (and, for a converting run, its tags) and works on it as Settings say.
  TFileOutcome Process(const QString& P, const TRunSettings& Settings, bool CheckOnly);

private:
  void ProcessFile(const QString& P, bool CheckOnly);
  // What the work mode does with a file that plays or not (the tag snapshot must be loaded).
  TFileAction PlannedAction(bool Playable, int WorkMode) const;
  void PlanFile(const QString& P, TFileAction Action);
  // Whether the snapshot holds a tag to write back: a rewrite of a file without one changes nothing.
  bool HasTagsToRewrite() const;
  // The player's verdict on F and, in a deep run, the frame walk's; Reason says why it is not
  // playable (or, for a file that plays, that it does).
  bool IsPlayable(const QString& F, TReason& Reason);
  // Rewrites F's tags from the current snapshot; the first form probes F again afterwards when
  // it did not play, and then sets Reason to why it still does not. Both answer whether the tags
  // were written.
  bool RewriteTags(const QString& F, bool& Playable, TReason& Reason);
  bool RewriteTags(const QString& F);
  // Leaves the current file not fixed: its report line with the reason under it. Plays tells
  // whether the file still plays as it did (a failed step) or not.
  void ReportNotFixed(const QString& F, const TReason& Reason, bool Plays = false);
  // Re-encodes P and puts the new file in its place; true when it did. KeptAlready is the source
  // as it was before its tags were rewritten, kept already: the replacement keeps no other.
  // OnRecord: the replacement is on record for undo already (a rewrite's, which this one follows).
  bool Reencode(const QString& P, bool Plays, const TKeptSource* KeptAlready = nullptr, bool OnRecord = false);
  // Records that P, rewritten in place, stands where its original (kept as Kept) did.
  bool RecordRewrite(const QString& P, const TKeptSource& Kept);
  // The kept original of a file that the run changed without replacing it stays, and the log says where.
  void KeepOriginal(const TKeptSource& Kept);
  void Add(TFileOutcome::TKind Kind, const QString& Text);
  // Moves the errors shown so far into the outcome, where they happened among its lines.
  void TakeShownErrors();

  TRunServices FServices;
  IWorkHost& FHost;
  TLangText LangText;
  TInfoData Info;
  TRunSettings FSettings;  // as they were when the file was handed out
  TFileOutcome FOutcome;   // of the file being worked on
  TShowCapture* FCapture = nullptr;
};

}  // namespace tagwright
