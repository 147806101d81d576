#pragma once

#include <QString>

#include "app/RunReport.h"

namespace tagwright {

// The constant bit rates (kbit/s) a re-encode may use.
inline constexpr int kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// What the user chose for a run. The engine asks for it again each time it uses a value, so a
// change made in the window during a run applies from the next file that uses it.
struct TRunSettings {
  QString Folder;
  bool Recurse = true;
  int WorkMode = 0;
  QString EncoderPath = QStringLiteral("lame");
  QString BitrateText = QStringLiteral("256");
  bool Backup = true;
  bool UseTrash = true;
  // A converting run that only reports what it would do: it changes no file and runs no encoder.
  bool DryRun = false;
  // Besides the player's verdict, walk every frame header of each MP3 file: truncated, damaged
  // or junk-led audio makes a file incompatible.
  bool Deep = false;
  // How many files are worked on at once (probes and encoders of different files run side by
  // side); 0 means one per processor core. Read when the run starts.
  int Jobs = 0;
};

// The most jobs a person may ask for: more would only add workers that wait for the disk.
inline constexpr int kMaxJobs = 64;

// Jobs as a run uses it: 0 stands for the number of processor cores, and at least 1.
int JobCount(int Jobs);

// The only way the run engine reaches a front end (the window or the command line).
class IRunFrontEnd {
public:
  virtual ~IRunFrontEnd() = default;

  virtual TRunSettings Settings() const = 0;

  virtual void SetStatusText(const QString& Text) = 0;
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgressPosition(int Position) = 0;
  virtual int ProgressPosition() const = 0;

  virtual void ClearLog() = 0;
  virtual void AddLog(const QString& Text) = 0;  // an empty text is an empty line
  // A log line of one file's report (its "[Can't fix!]" line, the reason under it, "Done: ");
  // a front end asked to show only the reports keeps these and drops the rest.
  virtual void AddReportLog(const QString& Text) { AddLog(Text); }
  // What the run did with one file and why, once it is done with it, in the order of the files.
  virtual void ReportFile(const TFileReport&) {}
  // A folder whose files the search could not list (Errno says why); by default a log line.
  virtual void ReportUnreadableFolder(const QString& Folder, int Errno) {
    AddLog(UnreadableFolderText(Folder, Errno, TLangText::ForUser()));
  }

  // Check and Convert enabled = !Running, Abort enabled = Running.
  virtual void SetRunning(bool Running) = 0;
  virtual void SetCancelEnabled(bool Enabled) = 0;

  virtual bool IsBreak() const = 0;
  virtual void SetBreak(bool Value) = 0;

  virtual void ShowErrorBox(const QString& Text) = 0;
  // Handles the events that are waiting (clicks, repaints, a Ctrl-C).
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace tagwright
