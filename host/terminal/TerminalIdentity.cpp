// Whether a descriptor leads to the terminal the screen is drawn on.

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/Terminal.h"

namespace korvan::host {

bool Terminal::Shows(int fd) const {
  if (fd_.value < 0 || !IsTerminal(fd)) return false;
  if (owned_.get() >= 0) {
    // The screen was opened as /dev/tty, whose descriptor tells nothing of the device
    // behind it: fd shows the screen when it is this process's controlling terminal.
    const pid_t session = ::getsid(0);
    return session >= 0 && ::tcgetsid(fd) == session;
  }
  struct stat screen {};
  struct stat other {};
  if (::fstat(fd_.value, &screen) != 0 || ::fstat(fd, &other) != 0) return false;
  return screen.st_rdev == other.st_rdev;
}

}  // namespace korvan::host
