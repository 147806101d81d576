#pragma once

#include <QString>

#include <atomic>
#include <mutex>

#include "app/RunFrontEnd.h"

namespace tagwright {

class TConvertorForm;

// The main window as the run's front end. The run works on a thread of its own, so that probing,
// rewriting tags and waiting for the encoder never keep the window from answering; what the run
// shows is handed to the window's thread in the order it happens, and what it reads (the choices
// the controls hold, the abort request) is kept here for it. Calls made on the window's thread
// (the abort button's) take effect at once. Paths are shown with the bytes of a name that is not
// UTF-8 written as \xNN.
class TWindowFrontEnd final : public IRunFrontEnd {
public:
  explicit TWindowFrontEnd(TConvertorForm& Form) : FForm(Form) {}

  TRunSettings Settings() const override;
  // The window tells of every change of a control here.
  void SetSettings(const TRunSettings& Settings);

  void SetStatusText(const QString& Text) override;
  void SetProgressMax(int Max) override;
  void SetProgressPosition(int Position) override;
  int ProgressPosition() const override { return FPosition; }
  void ClearLog() override;
  void AddLog(const QString& Text) override;
  void SetRunning(bool Running) override;
  void SetCancelEnabled(bool Enabled) override;
  bool IsBreak() const override { return FBreak; }
  void SetBreak(bool Value) override { FBreak = Value || FStopRequested; }
  // The window is going: the run stops before its next file, also a run that has yet to clear
  // the abort request as it begins.
  void RequestStop() {
    FStopRequested = true;
    FBreak = true;
  }
  void ShowErrorBox(const QString& Text) override;
  // Nothing to do: the window's events are handled on its own thread meanwhile.
  void ProcessPendingEvents() override {}

private:
  template <class TCall>
  void OnWindowThread(TCall&& Call);

  TConvertorForm& FForm;
  mutable std::mutex FLock;
  TRunSettings FSettings;
  std::atomic<bool> FBreak{false};
  std::atomic<bool> FStopRequested{false};
  std::atomic<int> FPosition{0};
};

}  // namespace tagwright
