// The terminal's settings: echo off for the run, put back at its end (the settings found
// are kept below, where a signal that ends the process finds them too), and raw mode for
// a moment.

#include <termios.h>

#include "host/restore/TerminalAtStart.h"
#include "host/terminal/Terminal.h"
#include "host/terminal/TerminalIo.h"

namespace korvan::host {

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

void Terminal::EchoOff() {
  if (fd_.value >= 0) EchoOffKeepingSettings(fd_.value);
}

void Terminal::RestoreSettings() {
  if (fd_.value >= 0) PutSettingsBack(fd_.value);
}

}  // namespace korvan::host
