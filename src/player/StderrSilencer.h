#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tagwright {

// Sends what the process writes to stderr to /dev/null while it lives. For libraries that write
// there themselves, with no switch to stop them (ALSA's plug-ins, the libmpg123 inside
// libsndfile). One at a time, so that overlapping scopes cannot leave stderr pointing nowhere.
class TStderrSilencer {
public:
  TStderrSilencer() : FLock(Mutex()) {
    std::fflush(stderr);
    FSaved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (FSaved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~TStderrSilencer() {
    if (FSaved < 0) return;
    std::fflush(stderr);
    dup2(FSaved, STDERR_FILENO);
    close(FSaved);
  }
  TStderrSilencer(const TStderrSilencer&) = delete;
  TStderrSilencer& operator=(const TStderrSilencer&) = delete;

  // Held while a message is written to stderr: a silencer on another thread would send it to
  // /dev/null.
  class TWriteLock {
  public:
    TWriteLock() : FLock(Mutex()) {}

  private:
    std::lock_guard<std::mutex> FLock;
  };

private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }

  std::lock_guard<std::mutex> FLock;
  int FSaved = -1;
};

}  // namespace tagwright
