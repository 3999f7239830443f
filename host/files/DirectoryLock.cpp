#include <fcntl.h>

#include <cerrno>

#include "host/files/FileSystemParts.h"
#include "host/system/FileLock.h"

namespace korvan::host {

Status FileSystem::LockCurrentDirectory() {
  if (parts_->directoryLock.get() >= 0) return Done{};
  // Not closed on exec: the interpreter that carries out the run's batch file holds the
  // directory too, should the run itself end before it.
  Descriptor descriptor(OpenRetrying(".", O_RDONLY | O_DIRECTORY | O_NOCTTY));
  if (descriptor.get() < 0) return ErrorFromErrno(errno, Operation::kLock);
  if (const int error = LockWithoutWaiting(descriptor.get(), LockKind::kExclusive)) {
    return ErrorFromErrno(error, Operation::kLock);
  }
  parts_->directoryLock = std::move(descriptor);
  return Done{};
}

}  // namespace korvan::host
