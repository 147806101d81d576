#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tagwright {

// The thread behind one timer. It is started by the first enabling and then sleeps until the
// timer is enabled, runs the tick once a full interval has passed since the enabling, and
// pauses again when it wakes to find the timer disabled. Enabling and disabling only set a flag
// (waking the thread only when it is paused), so a timer that is switched on and off for every
// probed file costs no system call per file.
class TWorkerThread {
public:
  TWorkerThread(const QString& Name, std::chrono::milliseconds Interval, std::function<void()> OnTick);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  void SetEnabled(bool Enabled);
  bool Enabled() const;

private:
  void Run(const std::stop_token& Stop);

  const QString FName;
  const std::chrono::milliseconds FInterval;
  const std::function<void()> FOnTick;
  mutable std::mutex FLock;
  std::condition_variable_any FWake;
  bool FEnabled = false;
  bool FPaused = true;  // the thread waits for an enabling, not for the end of an interval
  std::chrono::steady_clock::time_point FEnabledAt;
  // Last, so that it is destroyed first: it asks the thread to stop, which wakes its waits, and
  // joins it (after a running tick) before the state above goes.
  std::jthread FThread;
};

// A named timer whose callback runs on its own worker thread. An error raised by the callback
// goes to the error log with the timer's name, unless the timer was made with NoDebug, which
// drops it.
class TThreadTimer {
public:
  TThreadTimer(const QString& TimerName, std::chrono::milliseconds Interval, std::function<void()> OnTimer,
               bool NoDebug);

  const QString& Name() const { return FName; }
  bool Enabled() const { return FWorker.Enabled(); }
  void SetEnabled(bool Enabled) { FWorker.SetEnabled(Enabled); }

private:
  void DoTimer();

  const QString FName;
  const std::function<void()> FOnTimer;
  const bool FNoDebug;
  TWorkerThread FWorker;
};

// The timers of one owner, switched on and off together.
class TThreadTimers {
public:
  TThreadTimer& NewTimer(const QString& TimerName, std::chrono::milliseconds Interval,
                         std::function<void()> OnTimer, bool NoDebug);
  void SetEnabled(bool Enabled);

private:
  std::vector<std::unique_ptr<TThreadTimer>> FTimers;
};

}  // namespace tagwright
