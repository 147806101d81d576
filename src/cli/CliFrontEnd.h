#pragma once

#include <QMap>
#include <QStringList>

#include "app/RunFrontEnd.h"
#include "support/Language.h"

namespace tagwright {

// How the command line shows a run.
struct TCliOutput {
  bool Json = false;   // one JSON object per file on stdout; the log goes to stderr
  bool Quiet = false;  // of the log, only the lines of the files' reports
};

// The command line as a front end of the run: log lines go to stdout in the order they happen
// (to stderr when stdout carries the JSON report); the status text and a progress bar go to
// stderr, and only when that is a terminal.
class TCliFrontEnd final : public IRunFrontEnd {
public:
  explicit TCliFrontEnd(TRunSettings Settings, TCliOutput Output = {});
  ~TCliFrontEnd() override;

  TRunSettings Settings() const override { return FSettings; }
  void SetStatusText(const QString& Text) override;
  void SetProgressMax(int Max) override;
  void SetProgressPosition(int Position) override;
  int ProgressPosition() const override { return FPosition; }
  void ClearLog() override {}
  void AddLog(const QString& Text) override;
  void AddReportLog(const QString& Text) override;
  void ReportFile(const TFileReport& Report) override;
  void SetRunning(bool) override {}
  void SetCancelEnabled(bool) override {}
  bool IsBreak() const override { return FBreak; }
  void SetBreak(bool Value) override { FBreak = Value; }
  void ShowErrorBox(const QString& Text) override;
  void ProcessPendingEvents() override;

  // A folder the run's search could not list: named in the log with the system's reason, under
  // -q too (it tells what was left out, as a file's report does), and counted.
  void ReportUnreadableFolder(const QString& Folder, int Errno) override;
  int UnreadableFolderCount() const { return FUnreadableFolders; }

  // After the run: when it was stopped, the run's last line that says so and how far it got,
  // which -q would otherwise have held back.
  void WriteClosingLines(bool Aborted);

  // The JSON report's last line: how many files were found and got each result, how many folders
  // could not be read, whether the run was cut short, and the exit status.
  void WriteSummary(bool Aborted, int ExitStatus) const;

private:
  void DrawStatusLine();
  void EraseStatusLine();
  // Report is that of the file the pending lines belong to; null when none came.
  void WritePendingReport(const TFileReport* Report);
  // The errors shown since the last file's report, but those that Report's reason already says.
  void WriteShownErrors(const TFileReport* Report);
  void WriteLogLine(const QString& Shown);  // Shown as it is, fit to be shown

  TRunSettings FSettings;
  TCliOutput FOutput;
  TLangText FLang = TLangText::ForUser();
  QString FHeldBack;  // the last line -q kept from the log
  QStringList FPendingReport;  // the log lines of the file whose report comes next
  QStringList FShownErrors;    // errors shown while the run worked on the file whose report comes next
  int FUnreadableFolders = 0;
  QMap<QString, int> FResultCounts;
  int FReported = 0;
  bool FBreak = false;
  bool FTerminal = false;
  bool FStatusShown = false;
  QString FStatus;
  int FMax = 0;
  int FPosition = 0;
};

}  // namespace tagwright
