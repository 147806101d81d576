#pragma once

#include <QString>

#include <optional>

#include "app/DeepCheck.h"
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
  void ProcessFile(const QString& P, bool CheckOnly);
  // Applies the work mode's tag rewrite to P and answers whether P is to be re-encoded; Playable
  // comes back as P's state after any rewrite.
  // The player's verdict on F and, in a deep run, the frame walk's (whose findings it keeps).
  bool IsPlayable(const QString& F);
  bool DecideReencode(const QString& P, bool& Playable, int WorkMode);
  // Rewrites F's tags from the current snapshot; the first form probes F again afterwards.
  void RewriteTags(const QString& F, bool& Playable);
  void RewriteTags(const QString& F);
  void ReportNotFixed(const QString& F);
  void Reencode(const QString& P);

  IRunFrontEnd& FFrontEnd;
  TRunServices FServices;
  TLangText LangText;
  TInfoData Info;
  QList<TStreamFinding> FFindings;  // the frame walk's, of the file being processed
  int FNotFixedCount = 0;
  bool FStopNow = false;
  TRunJournal FJournal;
  // What a converting run replaced, for `undo`; beside the journal, in the state folder.
  std::optional<TUndoRecord> FUndo;
  // A tag rewrite's new content lists its short-lived name in the run's journal too.
  TScopedTemporaryNames FJournalInUse{&FJournal};
};

}  // namespace tagwright
