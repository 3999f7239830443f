// The terminal's settings: echo off for the run, put back at its end or before a signal
// ends it, and raw mode for a moment.

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "host/terminal/Terminal.h"
#include "host/terminal/TerminalIo.h"

namespace korvan::host {

namespace {

// The terminal's settings as the run found them, for the handler of the signals that end
// the process (SetSignalDispositions): one terminal per process. Kept is set last.
int settingsFd = -1;
termios settingsAtStart{};
volatile std::sig_atomic_t settingsKept = 0;

}  // namespace

struct RawMode::Saved {
  termios settings{};
};

RawMode::RawMode(int fd) : fd_(fd) {
  auto saved = std::make_unique<Saved>();
  if (::tcgetattr(fd_, &saved->settings) != 0) return;
  termios raw = saved->settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &raw);
  saved_ = std::move(saved);
}

RawMode::~RawMode() {
  if (saved_) ::tcsetattr(fd_, TCSANOW, &saved_->settings);
}

void PutTerminalBack() {
  if (settingsKept == 0) return;
  ::tcsetattr(settingsFd, TCSANOW, &settingsAtStart);
  constexpr char kPlainShownCursor[] = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] const ssize_t ignored =
      ::write(settingsFd, kPlainShownCursor, sizeof kPlainShownCursor - 1);
}

void Terminal::EchoOff() {
  if (fd_.value < 0) return;
  if (settingsKept == 0) {
    if (::tcgetattr(fd_.value, &settingsAtStart) != 0) return;
    settingsFd = fd_.value;
    settingsKept = 1;
  }
  termios quiet = settingsAtStart;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  ::tcsetattr(fd_.value, TCSANOW, &quiet);
}

void Terminal::RestoreSettings() {
  if (fd_.value < 0 || settingsKept == 0 || settingsFd != fd_.value) return;
  ::tcsetattr(fd_.value, TCSANOW, &settingsAtStart);
}

}  // namespace korvan::host
