#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/files/FileSystem.h"
#include "host/system/FileLock.h"

namespace korvan::host {

FileSystem::~FileSystem() {
  if (directoryLock_ >= 0) ::close(directoryLock_);
}

Status FileSystem::LockCurrentDirectory() {
  if (directoryLock_ >= 0) return Done{};
  // Not closed on exec: the interpreter that carries out the run's batch file holds the
  // directory too, should the run itself end before it.
  int descriptor;
  do {
    descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return ErrorFromErrno(errno, Operation::kLock);
  if (const int error = LockWithoutWaiting(descriptor, LockKind::kExclusive)) {
    ::close(descriptor);
    return ErrorFromErrno(error, Operation::kLock);
  }
  directoryLock_ = descriptor;
  return Done{};
}

}  // namespace korvan::host
