/*
 * Takes flocks on open descriptors and tells who holds one. LockWaiting repeats LockWithoutWaiting
 * until it gets an answer other than "held" or patience runs out. FindFlockHolder and
 * HeldByAnother take no lock: they read /proc/locks through FlocksOn, so their answer may be out
 * of date as soon as it is given.
 */
#include "host/system/FileLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvan::host {

bool KeepsNoLocks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

int LockWithoutWaiting(int descriptor, LockKind kind, WithoutLocks without) {
  const int how = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(descriptor, how) != 0) {
    if (errno == EINTR) continue;
    // With kGoOn, a file system that keeps no locks gives 0 although nothing is locked;
    // EWOULDBLOCK is passed on either way.
    return without == WithoutLocks::kGoOn && KeepsNoLocks(errno) ? 0 : errno;
  }
  return 0;
}

int LockWaiting(int descriptor, LockKind kind, std::chrono::milliseconds patience) {
  constexpr auto kPause = std::chrono::milliseconds(5);
  const auto until = std::chrono::steady_clock::now() + patience;
  int error;
  // The lock is tried before the clock is read, so a patience of 0 still makes one attempt.
  while ((error = LockWithoutWaiting(descriptor, kind)) == EWOULDBLOCK &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kPause);
  }
  return error;
}

namespace {

struct FlockEntry {
  long process = 0;  // 0 or -1 for a process outside this one's view
  bool write = false;
};

// The flocks held on one file, from lines as "1: FLOCK  ADVISORY  WRITE 4242 08:01:5678
// 0 EOF"; a waiter's line has "->" after its number, and holds nothing yet.
std::vector<FlockEntry> FlocksOn(std::uint64_t device, std::uint64_t inode) {
  char where[64];
  // Device numbers stand in the list in hex and the inode in decimal: major 8, minor 1, inode 5678
  // give "08:01:5678".
  std::snprintf(where, sizeof where, "%02x:%02x:%llu", ::major(device), ::minor(device),
                static_cast<unsigned long long>(inode));
  std::vector<FlockEntry> held;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, file;
    long process = 0;
    // A waiter's "->" shifts the fields by one, so process is read from "WRITE" or "READ", fails,
    // and the line is skipped.
    if (!(fields >> number >> kind >> advisory >> access >> process >> file)) continue;
    if (kind != "FLOCK" || file != where) continue;
    held.push_back({process, access == "WRITE"});
  }
  return held;
}

}  // namespace

std::optional<FlockHolder> FindFlockHolder(int descriptor) {
  struct stat file {};
  if (::fstat(descriptor, &file) != 0) return std::nullopt;
  for (const FlockEntry& entry : FlocksOn(file.st_dev, file.st_ino)) {
    if (entry.process <= 0) continue;
    FlockHolder holder{entry.process, {}};
    std::ifstream name("/proc/" + std::to_string(entry.process) + "/comm");
    // If the process has ended by now, the name stays empty and its number is still returned.
    std::getline(name, holder.program);
    return holder;
  }
  return std::nullopt;
}

bool HeldByAnother(std::uint64_t device, std::uint64_t inode, LockKind kind) {
  for (const FlockEntry& entry : FlocksOn(device, inode)) {
    // An exclusive lock conflicts with any flock, a shared one only with a write flock.
    if (kind == LockKind::kExclusive || entry.write) return true;
  }
  return false;
}

}  // namespace korvan::host
