/*
 * Checks TThreadTimers, whose timers tick on threads of their own. TTickCounter counts ticks under
 * a mutex and wakes waiting threads through a condition variable, so a test can wait for a given
 * number of ticks without a fixed sleep. One test switches all timers on and off through the
 * owning TThreadTimers. The other checks that an exception thrown by a tick is written to the
 * error log under the timer's name, unless the timer was made with the last argument set to true.
 */
#include "player/ThreadTimers.h"

#include "common/TestSupport.h"
#include "support/ExceptionUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tagwright {
namespace {

using namespace std::chrono_literals;

// Counts ticks and lets the test wait for the next one.
class TTickCounter {
public:
  void Tick() {
    {
      const std::lock_guard lock(FLock);
      ++FTicks;
    }
    // Notifies after the lock is released, so a woken waiter can take the lock at once.
    FChanged.notify_all();
  }
  bool WaitForTicks(int Count) {
    std::unique_lock lock(FLock);
    // Times out after 10 s and returns false, so a timer that never ticks fails the test instead
    // of hanging it.
    return FChanged.wait_for(lock, 10s, [&] { return FTicks >= Count; });
  }
  int Ticks() {
    const std::lock_guard lock(FLock);
    return FTicks;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FTicks = 0;
};

TEST(ThreadTimers, TicksOnlyWhileEnabled) {
  TTickCounter counter;
  TThreadTimers timers;
  TThreadTimer& timer = timers.NewTimer("Test.Timer", 5ms, [&] { counter.Tick(); }, false);
  EXPECT_FALSE(timer.Enabled());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(counter.Ticks(), 0) << "a timer starts disabled";

  timers.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  ASSERT_TRUE(counter.WaitForTicks(3));

  timers.SetEnabled(false);
  // A tick already under way may still end; after it none may start.
  std::this_thread::sleep_for(30ms);
  const int stopped = counter.Ticks();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(counter.Ticks(), stopped);

  timers.SetEnabled(true);
  EXPECT_TRUE(counter.WaitForTicks(stopped + 2)) << "a paused timer starts again";
}

TEST(ThreadTimers, ErrorsOfATickGoToTheErrorLogWithTheTimerName) {
  QTemporaryDir folder;
  ExceptionUtil().SetLogFolder(folder.path());
  const QString logFile = ExceptionUtil().LogFileName();
  TTickCounter counter;
  {
    TThreadTimers timers;
    timers.NewTimer("Test.Failing", 5ms, [&] { counter.Tick(); throw std::runtime_error("tick failed"); }, false);
    timers.NewTimer("Test.Quiet", 5ms, [&] { counter.Tick(); throw std::runtime_error("dropped"); }, true);
    timers.SetEnabled(true);
    // Each tick throws right after counting, so the count also shows that a throwing tick does not
    // stop the timer.
    ASSERT_TRUE(counter.WaitForTicks(4));
  }  // the timers' threads end here
  // Resets the log folder, because ExceptionUtil's setting is shared and would otherwise outlive
  // the temporary folder.
  ExceptionUtil().SetLogFolder({});

  ASSERT_TRUE(logFile.startsWith(folder.path()));
  const QString log = QString::fromUtf8(testing::ReadFile(logFile));
  EXPECT_TRUE(log.contains("[std::runtime_error]\ntick failed\n\nDETAILS:\nDebugTimer: Test.Failing\n")) << log.toStdString();
  // A line of 80 "=" characters is also expected in the log entry.
  EXPECT_TRUE(log.contains(QString(80, u'='))) << log.toStdString();
  EXPECT_FALSE(log.contains("dropped")) << "a timer made with NoDebug drops its errors";
}

}  // namespace
}  // namespace tagwright
