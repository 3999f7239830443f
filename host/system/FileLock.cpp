#include "host/system/FileLock.h"

#include <sys/file.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace korvan::host {

bool KeepsNoLocks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

int LockWithoutWaiting(int descriptor, LockKind kind, WithoutLocks without) {
  const int how = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(descriptor, how) != 0) {
    if (errno == EINTR) continue;
    return without == WithoutLocks::kGoOn && KeepsNoLocks(errno) ? 0 : errno;
  }
  return 0;
}

int LockWaiting(int descriptor, LockKind kind, std::chrono::milliseconds patience) {
  constexpr auto kPause = std::chrono::milliseconds(5);
  const auto until = std::chrono::steady_clock::now() + patience;
  int error;
  while ((error = LockWithoutWaiting(descriptor, kind)) == EWOULDBLOCK &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kPause);
  }
  return error;
}

// Lines as "1: FLOCK  ADVISORY  WRITE 4242 08:01:5678 0 EOF"; a waiter's line has "->"
// after its number, and holds nothing yet.
bool HeldByAnother(std::uint64_t device, std::uint64_t inode, LockKind kind) {
  std::ifstream list("/proc/locks");
  std::ostringstream wanted;
  wanted << std::hex << ::major(device) << ':' << ::minor(device) << ':' << std::dec << inode;
  std::ostringstream padded;
  padded << std::hex;
  padded.width(2);
  padded.fill('0');
  padded << ::major(device) << ':';
  padded.width(2);
  padded << ::minor(device) << ':' << std::dec << inode;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    std::string number, type, advisory, access, process, file;
    words >> number >> type;
    if (type != "FLOCK") continue;
    words >> advisory >> access >> process >> file;
    if (file != wanted.str() && file != padded.str()) continue;
    if (kind == LockKind::kExclusive || access == "WRITE") return true;
  }
  return false;
}

}  // namespace korvan::host
