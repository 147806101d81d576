#pragma once

#include <QString>

#include <optional>

#include "app/RunFrontEnd.h"
#include "app/RunJournal.h"
#include "app/RunServices.h"
#include "app/UndoRecord.h"
#include "records/InfoData.h"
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

// The caption of a work mode in the user's language (empty for an unknown index).
QString WorkModeCaption(int Mode, const TLangText& LangText);

enum class TRunOutcome {
  NotStarted,  // the folder or the encoder was missing; only the error box was shown
  Finished,
  Aborted,
};

// One pass over the audio files of a folder: finds the files the player cannot open and, in a
// converting run, repairs them as the work mode says. It knows no widgets; everything it shows
// or reads goes through the front end.
class TConversionRun {
public:
  TConversionRun(IRunFrontEnd& FrontEnd, TRunServices Services, TLangText LangText);

  TRunOutcome ProcessFiles(bool CheckOnly);
  // What the abort button does: the run notices it before probing its next file.
  void CancelClick();
  // What a request to end the program does (a second Ctrl-C, SIGTERM, SIGHUP): a running encoder
  // is stopped and its temporary file removed, nothing is replaced after it, and the run ends
  // before its next file.
  void StopNow();

  int NotFixedCount() const { return FNotFixedCount; }

private:
  bool CheckFolder();
  bool CheckEncoder(bool CheckOnly);
  void ProcessFile(const QString& P, bool CheckOnly);
  // What the work mode does with a file that plays or not (the tag snapshot must be loaded).
  TFileAction PlannedAction(bool Playable, int WorkMode) const;
  void PlanFile(const QString& P, TFileAction Action);
  // The player's verdict on F and, in a deep run, the frame walk's; Reason says why it is not
  // playable (or, for a file that plays, that it does).
  bool IsPlayable(const QString& F, TReason& Reason);
  // Rewrites F's tags from the current snapshot; the first form probes F again afterwards when
  // it did not play. Both answer whether the tags were written.
  bool RewriteTags(const QString& F, bool& Playable);
  bool RewriteTags(const QString& F);
  // Leaves the current file not fixed: its numbered report line with the reason under it. Plays
  // tells whether the file still plays as it did (a failed step) or not.
  void ReportNotFixed(const QString& F, const TReason& Reason, bool Plays = false);
  void Reencode(const QString& P, bool Plays);

  IRunFrontEnd& FFrontEnd;
  TRunServices FServices;
  TLangText LangText;
  TInfoData Info;
  TFileReport FReport;  // of the file being worked on
  int FNotFixedCount = 0;
  bool FStopNow = false;
  TRunJournal FJournal;
  // What a converting run replaced, for `undo`; beside the journal, in the state folder.
  std::optional<TUndoRecord> FUndo;
  // A tag rewrite's new content lists its short-lived name in the run's journal too.
  TScopedTemporaryNames FJournalInUse{&FJournal};
};

}  // namespace tagwright
