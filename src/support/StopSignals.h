#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tagwright {

// Turns the signals that ask the program to end into calls on the event loop: SIGINT (Ctrl-C),
// SIGTERM (a kill, the end of a session), SIGHUP (the terminal or session is gone) and SIGPIPE
// (whoever read the output is gone). Dying of them in the middle of a run would leave the
// encoders' temporary files and the run's journal for the next run to clear.
//
// With TFirstCtrlC::Interrupts the first Ctrl-C works like the abort button (OnInterrupt: the run
// notices it between files and an encoder at work is not cut off), and only a second one asks for
// a stop at once; otherwise, and for the other signals, OnStopNow hears the first of them, once,
// with the signal's number. Once that is under way one more Ctrl-C ends the program on the spot;
// a repeated SIGHUP or SIGTERM does not, as a closing session may send them more than once. One
// watcher at a time; the signals get their default handling back when it goes.
class TStopSignalWatcher final : public QObject {
public:
  enum class TFirstCtrlC { Interrupts, StopsAtOnce };

  TStopSignalWatcher(TFirstCtrlC FirstCtrlC, std::function<void()> OnInterrupt,
                     std::function<void(int Signal)> OnStopNow);
  ~TStopSignalWatcher() override;
  TStopSignalWatcher(const TStopSignalWatcher&) = delete;
  TStopSignalWatcher& operator=(const TStopSignalWatcher&) = delete;

  // 0 while no such signal came; else the exit status the program ends with: 128 plus the number
  // of the signal that stopped it (130 for Ctrl-C).
  int ExitStatus() const;

private:
  std::function<void()> FOnInterrupt;
  std::function<void(int Signal)> FOnStopNow;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FInterruptHandled = false;
  bool FStopHandled = false;
};

}  // namespace tagwright
