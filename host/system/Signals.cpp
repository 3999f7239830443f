#include "host/system/Signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <iterator>

#include "host/restore/TerminalAtStart.h"
#include "host/system/RunLockFile.h"

namespace korvan::host {

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGQUIT};
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};
// Which of kEndingSignals the run catches (RestoreBeforeSignal).
volatile sig_atomic_t caught[std::size(kEndingSignals)] = {};

bool SetHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigemptyset(&action.sa_mask);
  return ::sigaction(signal, &action, nullptr) == 0;
}

void Ignore(int signal) {
  SetHandler(signal, SIG_IGN, 0);
}

// Puts the terminal back as it was found and removes the run's lock file, then lets the
// signal end the process as it would have (the handler is reset on entry, and the signal
// stays blocked until return).
extern "C" void RestoreBeforeSignal(int signal) {
  const int saved = errno;
  PutTerminalBack();
  RemoveRunLockFile();
  ::raise(signal);
  errno = saved;
}

}  // namespace

void SetSignalDispositions(SignalScreen screen) {
  Ignore(SIGPIPE);
  Ignore(SIGXFSZ);
  if (screen != SignalScreen::kTerminal) return;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction found {};
    if (::sigaction(kEndingSignals[i], nullptr, &found) != 0 || found.sa_handler != SIG_DFL) {
      continue;
    }
    if (SetHandler(kEndingSignals[i], RestoreBeforeSignal, SA_RESETHAND)) caught[i] = 1;
  }
}

void DefaultCaughtSignals() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (caught[i]) ::sigaction(kEndingSignals[i], &byDefault, nullptr);
  }
}

struct BreakState::Found {
  struct sigaction actions[sizeof kBreakSignals / sizeof kBreakSignals[0]]{};
};

// Construct this before anything ignores the break signals, or Restore would put back the
// ignoring.
BreakState::BreakState() : found_(std::make_unique<Found>()) {
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
    ::sigaction(kBreakSignals[i], nullptr, &found_->actions[i]);
  }
}

BreakState::~BreakState() = default;

void BreakState::SwitchOff() {
  for (const int signal : kBreakSignals) Ignore(signal);
  off_ = true;
}

// Ignored signals stay ignored across an exec, so this must run before starting a child that
// should react to a break.
void BreakState::Restore() {
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
    ::sigaction(kBreakSignals[i], &found_->actions[i], nullptr);
  }
  off_ = false;
}

void LeaveSignalsToMainThread() {
  sigset_t every;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, nullptr);
}

}  // namespace korvan::host
