#include "player/ThreadTimers.h"

#include "support/ExceptionUtil.h"

#include <pthread.h>


#include <exception>
#include <stdexcept>

namespace tagwright {

TWorkerThread::TWorkerThread(const QString& Name, std::chrono::milliseconds Interval,
                             std::function<void()> OnTick)
    : FName(Name), FInterval(Interval), FOnTick(std::move(OnTick)) {}

bool TWorkerThread::Enabled() const {
  const std::lock_guard lock(FLock);
  return FEnabled;
}

void TWorkerThread::SetEnabled(bool Enabled) {
  std::unique_lock lock(FLock);
  if (FEnabled == Enabled) return;
  FEnabled = Enabled;
  if (!Enabled || FInterval.count() <= 0) return;
  FEnabledAt = std::chrono::steady_clock::now();
  if (!FThread.joinable()) {
    FPaused = false;
    FThread = std::jthread([this](const std::stop_token& Stop) { Run(Stop); });
  } else if (FPaused) {
    FPaused = false;
    lock.unlock();
    FWake.notify_one();
  }
}

void TWorkerThread::Run(const std::stop_token& Stop) {
  // The kernel keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), FName.left(15).toUtf8().constData());
  std::unique_lock lock(FLock);
  while (!Stop.stop_requested()) {
    if (!FEnabled) {
      // A player enables its timers for each file it opens and disables them when done, often
      // before this thread has even woken. Waiting out the interval instead of pausing lets the
      // next enabling find the thread awake, without a wake-up for every file.
      const auto lingerUntil = FEnabledAt + FInterval;
      if (std::chrono::steady_clock::now() < lingerUntil) {
        FWake.wait_until(lock, Stop, lingerUntil, [] { return false; });
        continue;
      }
      FPaused = true;
      FWake.wait(lock, Stop, [this] { return !FPaused; });
      continue;
    }
    const auto due = FEnabledAt + FInterval;
    if (std::chrono::steady_clock::now() < due) {
      // Not woken by a change: the flag is looked at when the interval is over.
      FWake.wait_until(lock, Stop, due, [] { return false; });
      continue;
    }
    FEnabledAt = due;
    lock.unlock();
    FOnTick();
    lock.lock();
  }
}

TThreadTimer::TThreadTimer(const QString& TimerName, std::chrono::milliseconds Interval,
                           std::function<void()> OnTimer, bool NoDebug)
    : FName(TimerName), FOnTimer(std::move(OnTimer)), FNoDebug(NoDebug),
      FWorker(TimerName, Interval, [this] { DoTimer(); }) {}

void TThreadTimer::DoTimer() {
  try {
    FOnTimer();
  } catch (const std::exception& E) {
    if (FNoDebug) return;
    ExceptionUtil().Details(QStringLiteral("DebugTimer: ") + FName);
    ExceptionUtil().Log(E);
  } catch (...) {
    if (FNoDebug) return;
    ExceptionUtil().Details(QStringLiteral("DebugTimer: ") + FName);
    ExceptionUtil().Log(std::runtime_error("unknown error"));
  }
}

TThreadTimer& TThreadTimers::NewTimer(const QString& TimerName, std::chrono::milliseconds Interval,
                                      std::function<void()> OnTimer, bool NoDebug) {
  return *FTimers.emplace_back(std::make_unique<TThreadTimer>(TimerName, Interval, std::move(OnTimer), NoDebug));
}

void TThreadTimers::SetEnabled(bool Enabled) {
  for (const auto& timer : FTimers) timer->SetEnabled(Enabled);
}

}  // namespace tagwright
