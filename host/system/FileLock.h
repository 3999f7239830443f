#pragma once
// Whole-file advisory locks (flock): taken without waiting, or waiting a while for
// another holder to let go. A signal does not cut an attempt short.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvan::host {

enum class LockKind { kShared, kExclusive };

// What a file system that keeps no locks at all means for the caller: it answers
// ENOLCK, EOPNOTSUPP, EINVAL or ENOSYS, as NFS without a lock manager does.
enum class WithoutLocks {
  kGoOn,    // no other program can hold one there either: taken as held
  kRefuse,  // the caller must know that nobody holds the file: the errno
};

// Whether a refused flock says that the file system keeps no locks at all.
bool KeepsNoLocks(int error);

// 0 when the lock is held (or, with kGoOn, when the file system keeps no locks);
// otherwise the errno, EWOULDBLOCK when another holder has it.
int LockWithoutWaiting(int descriptor, LockKind kind, WithoutLocks without = WithoutLocks::kGoOn);

// The same, but while another holder has it the lock is tried again, for up to patience;
// EWOULDBLOCK when it is still held then.
int LockWaiting(int descriptor, LockKind kind, std::chrono::milliseconds patience);

// A process that holds a flock: its id and its program's name (empty when it cannot be
// read).
struct FlockHolder {
  long process = 0;
  std::string program;
};

// Who holds a flock on the file open as descriptor, as the kernel's table of locks tells
// it (/proc/locks, by the file's device and inode); nothing where it cannot be told.
std::optional<FlockHolder> FindFlockHolder(int descriptor);

// Whether another holder has a flock on the file (device and inode, as stat gives them)
// that a lock of kind could not be had beside, as the same table tells it: a look that
// takes no lock, never waits and changes nothing, where a lock taken and let go at once
// would be a real lock for that instant, refusing another program. False when the table
// cannot be read.
bool HeldByAnother(std::uint64_t device, std::uint64_t inode, LockKind kind);

}  // namespace korvan::host
