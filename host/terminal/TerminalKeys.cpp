// Waiting for a key, and reading all the bytes the terminal sends for it.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/terminal/Terminal.h"
#include "host/terminal/TerminalIo.h"

namespace korvan::host {

namespace {

// A byte that follows within a moment, when the terminal sends several for one key.
bool ReadFollowingByte(int fd, unsigned char& byte) {
  constexpr int kWithinMilliseconds = 50;
  if (!ByteWithin(fd, std::chrono::milliseconds(kWithinMilliseconds))) return false;
  return ::read(fd, &byte, 1) == 1;
}

// The bytes that belong to the key whose first byte was read: the rest of an escape
// sequence (CSI parameters up to the final byte, SS3 and its letter, Alt and its key) or
// of a UTF-8 character.
void ReadRestOfKey(int fd, unsigned char first) {
  unsigned char byte = 0;
  if (first == 0x1b) {
    if (!ReadFollowingByte(fd, byte)) return;  // Escape by itself
    if (byte == '[') {
      constexpr int kLongestSequence = 32;
      for (int i = 0; i < kLongestSequence; ++i) {
        if (!ReadFollowingByte(fd, byte) || (byte >= 0x40 && byte <= 0x7e)) return;
      }
    } else if (byte == 'O') {
      ReadFollowingByte(fd, byte);
    }
    return;
  }
  int following = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : first >= 0xc0 ? 1 : 0;
  while (following-- > 0 && ReadFollowingByte(fd, byte)) {
  }
}

}  // namespace

void WaitForKey(int fd) {
  RawMode raw(fd);
  // A short pause first; whatever is typed before or during it is thrown away.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ::tcflush(fd, TCIFLUSH);
  unsigned char key = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, &key, 1)) < 0 && errno == EINTR) {
  }
  if (got == 1) ReadRestOfKey(fd, key);
}

}  // namespace korvan::host
