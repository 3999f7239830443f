#include "host/system/FileLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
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

std::optional<FlockHolder> FindFlockHolder(int descriptor) {
  struct stat file {};
  if (::fstat(descriptor, &file) != 0) return std::nullopt;
  char where[64];
  std::snprintf(where, sizeof where, "%02x:%02x:%llu", ::major(file.st_dev), ::minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; a waiter's line has "->" after
  // the number, and a process outside this one's view has no id (0 or -1).
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, device;
    long process = 0;
    if (!(fields >> number >> kind >> advisory >> access >> process >> device)) continue;
    if (kind != "FLOCK" || device != where || process <= 0) continue;
    FlockHolder holder{process, {}};
    std::ifstream name("/proc/" + std::to_string(process) + "/comm");
    std::getline(name, holder.program);
    return holder;
  }
  return std::nullopt;
}

}  // namespace korvan::host
