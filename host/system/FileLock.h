#pragma once
// Whole-file advisory locks (flock), taken without waiting.

namespace korvan::host {

enum class LockKind { kShared, kExclusive };

// 0 when the lock is held, or when the file system keeps no locks at all (it answers
// ENOLCK, EOPNOTSUPP, EINVAL or ENOSYS, as NFS without a lock manager does): there no
// other program can hold one either, so the caller goes on without. Otherwise the errno;
// EWOULDBLOCK when another holder has it. A signal does not cut the attempt short.
int LockWithoutWaiting(int descriptor, LockKind kind);

}  // namespace korvan::host
