#include "host/system/FileLock.h"

#include <sys/file.h>

#include <cerrno>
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

}  // namespace korvan::host
