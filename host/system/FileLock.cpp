#include "host/system/FileLock.h"

#include <sys/file.h>

#include <cerrno>

namespace korvan::host {

namespace {

bool KeepsNoLocks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

}  // namespace

int LockWithoutWaiting(int descriptor, LockKind kind) {
  const int how = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(descriptor, how) != 0) {
    if (errno == EINTR) continue;
    return KeepsNoLocks(errno) ? 0 : errno;
  }
  return 0;
}

}  // namespace korvan::host
