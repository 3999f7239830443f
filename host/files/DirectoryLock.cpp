#include <fcntl.h>

#include <cerrno>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"
#include "host/system/FileLock.h"

namespace korvan::host {

Result<DirectoryHold> FileSystem::LockCurrentDirectory() {
  if (parts_->directoryLock.get() >= 0) return DirectoryHold{};
  // A refusal is about the current directory itself.
  if (const std::optional<int> drive = drives_.currentDrive()) {
    pathAtHand_ = std::string(1, static_cast<char>('A' + *drive)) + ":\\" +
                  drives_.CurrentDirectory(*drive).value_or("");
  }
  // Not closed on exec: the interpreter that carries out the run's batch file holds the
  // directory too, should the run itself end before it.
  Descriptor descriptor(OpenRetrying(".", O_RDONLY | O_DIRECTORY | O_NOCTTY));
  if (descriptor.get() < 0) return ErrorFromErrno(errno, Operation::kLock);
  const int error =
      LockWithoutWaiting(descriptor.get(), LockKind::kExclusive, WithoutLocks::kRefuse);
  if (error == EWOULDBLOCK) {
    DirectoryHold held;
    held.locked = true;
    held.lockedBy = FindFlockHolder(descriptor.get());
    return held;
  }
  if (error != 0 && !KeepsNoLocks(error)) return ErrorFromErrno(error, Operation::kLock);
  DirectoryHold hold;
  if (error != 0) {
    const LockFileTaken taken = TakeRunLockFile(descriptor.get());
    if (taken.error != 0) return ErrorFromErrno(taken.error, Operation::kCreate);
    if (taken.heldBy) {
      hold.heldBy = taken.heldBy;
      return hold;
    }
    hold.takenOver = taken.takenOver;
  }
  parts_->directoryLock = std::move(descriptor);
  // Under the flock no other run changes the directory; a lock file is no such promise
  // of the directory, and is itself an entry of it the index has not seen.
  if (error == 0) {
    const std::optional<int> drive = drives_.currentDrive();
    if (drive && drives_.Root(*drive)) {
      std::string current = *drives_.Root(*drive);
      for (const DriveMap::CurrentComponent& part : drives_.currentComponents()) {
        current = JoinHostPath(current, part.hostName);
      }
      parts_->cache.Hold(std::move(current));
    }
  }
  return hold;
}

}  // namespace korvan::host
