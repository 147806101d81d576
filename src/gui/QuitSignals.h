#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tagwright {

// Turns the signals that ask the desktop program to end into a call on the event loop: SIGTERM
// (a kill, the end of a session), SIGHUP (the terminal or the session it was started from is
// gone) and SIGINT (Ctrl-C in that terminal). Dying of them in the middle of a run would leave
// the encoders' temporary files and the run's journal for the next run to clear, and lose the
// settings. OnSignal hears the first of them only; a Ctrl-C after it ends the program on the
// spot. One watcher at a time; the signals get their default handling back when it goes.
class TQuitSignalWatcher final : public QObject {
public:
  explicit TQuitSignalWatcher(std::function<void(int Signal)> OnSignal);
  ~TQuitSignalWatcher() override;

private:
  std::function<void(int Signal)> FOnSignal;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FHandled = false;
};

}  // namespace tagwright
