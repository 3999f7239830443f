/*
 * A single process-wide copy of a terminal's settings, taken by the first successful
 * EchoOffKeepingSettings, is what both restoring functions write back.
 */
#include "host/restore/TerminalAtStart.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace korvan::host {

namespace {

// Kept is set last: a signal handler reads the others only once it is set.
int settingsFd = -1;
termios settingsAtStart{};
volatile std::sig_atomic_t settingsKept = 0;

}  // namespace

void EchoOffKeepingSettings(int fd) {
  if (settingsKept == 0) {
    if (::tcgetattr(fd, &settingsAtStart) != 0) return;
    settingsFd = fd;
    settingsKept = 1;
  }
  // A later call starts from the kept copy too, so an echo already off is never taken for the
  // original state.
  termios quiet = settingsAtStart;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  ::tcsetattr(fd, TCSANOW, &quiet);
}

void PutSettingsBack(int fd) {
  if (settingsKept == 0 || settingsFd != fd) return;
  ::tcsetattr(fd, TCSANOW, &settingsAtStart);
}

void PutTerminalBack() {
  if (settingsKept == 0) return;
  ::tcsetattr(settingsFd, TCSANOW, &settingsAtStart);
  constexpr char kPlainShownCursor[] = "\x1b[0m\x1b[?25h";
  // sizeof counts the closing NUL, which the - 1 keeps off the terminal.
  [[maybe_unused]] const ssize_t ignored =
      ::write(settingsFd, kPlainShownCursor, sizeof kPlainShownCursor - 1);
}

}  // namespace korvan::host
