#include "support/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tagwright {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gFirstCtrlCInterrupts = 0;
volatile sig_atomic_t gInterrupted = 0;  // a first Ctrl-C came, taken as an interruption
volatile sig_atomic_t gStopSignal = 0;   // the signal that asked for a stop at once

extern "C" void OnStopSignal(int Signal) {
  const int savedErrno = errno;
  if (Signal == SIGINT && gFirstCtrlCInterrupts && !gInterrupted) {
    gInterrupted = 1;
  } else if (gStopSignal == 0) {
    gStopSignal = Signal;
    ::signal(SIGINT, SIG_DFL);
  }
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TStopSignalWatcher::TStopSignalWatcher(TFirstCtrlC FirstCtrlC, std::function<void()> OnInterrupt,
                                       std::function<void(int Signal)> OnStopNow)
    : FOnInterrupt(std::move(OnInterrupt)), FOnStopNow(std::move(OnStopNow)) {
  gFirstCtrlCInterrupts = FirstCtrlC == TFirstCtrlC::Interrupts;
  gInterrupted = 0;
  gStopSignal = 0;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
    char byte;
    while (::read(gSignalPipe[0], &byte, 1) > 0) {
    }
    if (gInterrupted && !FInterruptHandled) {
      FInterruptHandled = true;
      if (FOnInterrupt) FOnInterrupt();
    }
    if (gStopSignal && !FStopHandled) {
      FStopHandled = true;
      if (FOnStopNow) FOnStopNow(gStopSignal);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
  // A blocked signal would never be heard; the mask is inherited from whoever started us (a
  // program that blocks SIGPIPE for itself passes that on), and from here to the run's threads.
  ::pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

TStopSignalWatcher::~TStopSignalWatcher() {
  for (const int signal : kStopSignals) ::signal(signal, SIG_DFL);
  FNotifier.reset();
  for (int& fd : gSignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int TStopSignalWatcher::ExitStatus() const {
  if (gStopSignal) return 128 + gStopSignal;
  return gInterrupted ? 128 + SIGINT : 0;
}

}  // namespace tagwright
