// Asking the terminal where its cursor is.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/terminal/Terminal.h"
#include "host/terminal/TerminalIo.h"

namespace korvan::host {

std::optional<std::pair<int, int>> Terminal::QueryCursor() {
  if (fd_.value < 0) return std::nullopt;
  // Without raw mode the reply would be held back until a line end, which it does not contain.
  // Each return below restores the settings.
  RawMode raw(fd_.value);
  WriteAll(fd_.value, "\x1b[6n");
  std::string reply;
  while (reply.size() < 32) {
    if (!ByteWithin(fd_.value, std::chrono::milliseconds(500))) return std::nullopt;
    char c = 0;
    if (::read(fd_.value, &c, 1) != 1) return std::nullopt;
    // Keys typed ahead of the reply are dropped until an escape byte arrives.
    if (reply.empty() && c != '\x1b') continue;
    reply += c;
    if (c == 'R') break;
  }
  int row = 0;
  int column = 0;
  // "ESC[12;40R" gives row 12 and column 40.
  if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &column) != 2) return std::nullopt;
  drawn_.sentCursorRow = row;
  drawn_.sentCursorColumn = column;
  return std::make_pair(row, column);
}

}  // namespace korvan::host
