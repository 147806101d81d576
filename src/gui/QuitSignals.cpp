#include "gui/QuitSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tagwright {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

int gQuitPipe[2] = {-1, -1};
volatile sig_atomic_t gQuitSignal = 0;  // the first of them that came

extern "C" void OnQuitSignal(int Signal) {
  const int savedErrno = errno;
  if (gQuitSignal == 0) {
    gQuitSignal = Signal;
    // The window now stops its run the safe way; a Ctrl-C after this wants no waiting. A repeated
    // SIGHUP or SIGTERM is not taken that way: a closing session may send them more than once.
    ::signal(SIGINT, SIG_DFL);
  }
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(gQuitPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TQuitSignalWatcher::TQuitSignalWatcher(std::function<void(int Signal)> OnSignal) : FOnSignal(std::move(OnSignal)) {
  gQuitSignal = 0;
  if (::pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(gQuitPipe[0], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
    char byte;
    while (::read(gQuitPipe[0], &byte, 1) > 0) {
    }
    if (gQuitSignal && !FHandled) {
      FHandled = true;
      FOnSignal(gQuitSignal);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kQuitSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
  // Whoever started the program may have blocked them, and the mask passes on to every thread.
  ::pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

TQuitSignalWatcher::~TQuitSignalWatcher() {
  for (const int signal : kQuitSignals) ::signal(signal, SIG_DFL);
  FNotifier.reset();
  for (int& fd : gQuitPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace tagwright
