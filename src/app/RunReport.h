#pragma once

#include <QString>

#include <utility>

#include "support/Language.h"

namespace tagwright {

// Why a file got its verdict, or why a step of its repair failed. Each code has a stable name
// (ReasonName) that scripts may rely on and a sentence in the user's language (ReasonSentence).
enum class TReasonCode {
  None,  // nothing went wrong
  // The probe's verdicts.
  Plays,
  NotFound,
  NotAFile,
  EmptyFile,
  Unreadable,  // the system refused to open it (with its errno)
  NoSoundOutput,
  NoAudio,
  UnsupportedFormat,
  DecoderError,
  NoLength,
  // The frame walk's verdicts on a file the player opens (a deep check).
  Truncated,
  Damaged,
  JunkBeforeAudio,
  // The steps of a repair.
  TagWriteFailed,
  StillUnplayable,  // the tags were rewritten and the file still does not play
  TempFileFailed,
  EncoderNotStarted,
  EncoderFailed,
  EncoderHung,
  EncoderOutputEmpty,
  EncodedUnplayable,
  EncoderOutputShort,
  SourceVanished,
  SourceChanged,  // another program changed the source while it was re-encoded
  BackupFailed,
  NameTaken,
  ReplaceFailed,
  SymbolicLink,  // a repair would put a regular file in the place of the link
  Stopped,
};

struct TReason {
  TReason() = default;
  TReason(TReasonCode ACode, QString ADetail = {}, int AErrno = 0)
      : Code(ACode), Detail(std::move(ADetail)), Errno(AErrno) {}

  TReasonCode Code = TReasonCode::None;
  QString Detail;  // what the library, the encoder or the system said; may be empty
  int Errno = 0;   // for a step the system refused: its errno
};

// "empty-file", "tag-write-failed", ...; empty for None.
QString ReasonName(TReasonCode Code);
// The code of such a name; None for a name no code has.
TReasonCode ReasonCodeOf(const QString& Name);
// The log line for a folder the search could not list.
QString UnreadableFolderText(const QString& Folder, int Errno, const TLangText& LangText);
// The reason for a person: its sentence, with the detail after it.
QString ReasonSentence(const TReason& Reason, const TLangText& LangText);
// A stable name for the common causes of a refusal by the system: "permission-denied",
// "disk-full", "read-only-file-system", "not-found", "io-error", else "system-error"; empty for 0.
QString CauseName(int Errno);

enum class TFileAction {
  None,
  RewriteTags,
  Reencode,
  RewriteTagsThenReencode,  // in a dry run: rewrite the tags, and re-encode should it still not play
};

enum class TFileResult {
  Playable,    // a check: the file plays
  Unplayable,  // a check: it does not; or a converting run left it so
  Unchanged,   // a converting run had nothing to do, and the file plays
  Done,        // the action was carried out on a file that played, and it still plays
  Fixed,       // the file did not play; after the action it does
  Failed,      // a step failed; the file plays as it did before (reported as not fixed)
  Stopped,     // the run was stopped while the file was worked on; it is as it was
  Planned,     // a dry run: the action is what a converting run would do
};

QString ActionName(TFileAction Action);  // "none", "rewrite-tags", "re-encode", "rewrite-tags+re-encode"
QString ResultName(TFileResult Result);  // "playable", "unplayable", "unchanged", ...

// What the run did with one file, and why.
struct TFileReport {
  QString File;
  bool Playable = false;  // at the first probe, before any repair: it played and, with --deep, its frames are whole
  TFileAction Action = TFileAction::None;
  TFileResult Result = TFileResult::Playable;
  TReason Reason;
  QString Backup;  // where the original was kept (a backup or a trash entry), if it was replaced
  QString Output;  // the name the new file stands under, when it is not File (a WAV's MP3)
  bool PlayerOpened = false;  // at the first probe: the player opened it, whatever the frame walk found
};

// A verdict of the frame walk on a file the player opens.
constexpr bool IsFrameWalkFinding(TReasonCode Code) {
  return Code == TReasonCode::Truncated || Code == TReasonCode::Damaged || Code == TReasonCode::JunkBeforeAudio;
}

}  // namespace tagwright
