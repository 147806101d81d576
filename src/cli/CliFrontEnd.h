#pragma once

#include <QMap>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "app/RunFrontEnd.h"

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

  // The JSON report's last line: how many files were found and got each result, whether the run
  // was cut short, and the exit status.
  void WriteSummary(bool Aborted, int ExitStatus) const;

private:
  void DrawStatusLine();
  void EraseStatusLine();
  void WriteLogLine(const QString& Text);

  TRunSettings FSettings;
  TCliOutput FOutput;
  QMap<QString, int> FResultCounts;
  int FReported = 0;
  bool FBreak = false;
  bool FTerminal = false;
  bool FStatusShown = false;
  QString FStatus;
  int FMax = 0;
  int FPosition = 0;
};

// Turns the signals that ask the program to end into calls on the event loop. The first Ctrl-C
// (SIGINT) works like the abort button: the run notices it between files and an encoder that is
// running is not cut off. A second Ctrl-C, SIGTERM, SIGHUP or SIGPIPE asks for a stop at once, the safe
// way (the run's StopNow). Once that is under way, one more Ctrl-C ends the program on the spot.
class TInterruptWatcher final : public QObject {
public:
  TInterruptWatcher(std::function<void()> OnInterrupt, std::function<void()> OnStopNow);
  ~TInterruptWatcher() override;
  // 0 while no such signal came; else the exit status the program ends with: 128 plus the number
  // of the signal that stopped it (130 for Ctrl-C).
  int ExitStatus() const;

private:
  std::function<void()> FOnInterrupt;
  std::function<void()> FOnStopNow;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FInterruptHandled = false;
  bool FStopHandled = false;
};

}  // namespace tagwright
