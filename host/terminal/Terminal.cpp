/*
 * Finds the terminal that serves as the screen and does the plain input and output on it.
 * OpenControlling picks the descriptor, and text then goes through Send to WriteAll, which repeats
 * until all bytes are out or a write fails. A descriptor of -1 stands for no screen: Send and Size
 * check for it, so callers need not.
 */
#include "host/terminal/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/terminal/TerminalIo.h"

namespace korvan::host {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen is gone; nothing to report it to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool ByteWithin(int fd, std::chrono::milliseconds time) {
  // The end time is fixed once, so a wait resumed after a signal lasts only for what is left of
  // it.
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    // Poll takes a negative timeout as "wait for ever", so a deadline already passed counts as 0.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

Terminal Terminal::OpenControlling(bool utf8) {
  if (IsTerminal(STDOUT_FILENO)) return Terminal(STDOUT_FILENO, utf8, false);
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A failed open passes -1 on, which makes a terminal that owns nothing and shows nothing.
  return Terminal(fd, utf8, fd >= 0);
}

Terminal::Terminal(int fd, bool utf8, bool ownsFd)
    : fd_(fd), owned_(ownsFd ? fd : -1), utf8_(utf8) {}

std::optional<TerminalSize> Terminal::Size() const {
  if (fd_.value < 0) return std::nullopt;
  winsize size{};
  // A size of zero rows or columns counts as unknown; Present then goes by the image's own size.
  if (::ioctl(fd_.value, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

void Terminal::Send(std::string_view bytes) {
  if (fd_.value >= 0) WriteAll(fd_.value, bytes);
}

void Terminal::WriteRaw(std::string_view bytes) {
  Send(bytes);
}

void Terminal::Bell() {
  WriteRaw("\a");
}

}  // namespace korvan::host
