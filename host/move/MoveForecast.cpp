// What a move would meet, told without moving, opening or locking anything: for a run
// that only looks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/move/MoveSession.h"
#include "host/system/FileLock.h"
#include "host/system/HostPath.h"

namespace korvan::host {

namespace {

// The effective user's leave, as the kernel checks it: EROFS for a write on a read-only
// mount, EACCES where the mode refuses it.
int Permission(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

MoveOutcome ForeseeMove(const std::string& source, const std::string& destinationDirectory) {
  // The source as the move opens it: a regular file, read-only, share-locked.
  struct stat status {};
  if (::stat(source.c_str(), &status) != 0) return MoveOutcome{false, errno};
  if (!S_ISREG(status.st_mode)) return MoveOutcome{false, EISDIR};
  if (const int error = Permission(source, R_OK)) return MoveOutcome{false, error};
  if (HeldByAnother(status.st_dev, status.st_ino, LockKind::kShared)) {
    return MoveOutcome{false, EWOULDBLOCK};
  }
  // Its name goes from one directory and comes into the other.
  const std::size_t slash = source.find_last_of('/');
  const std::string sourceDirectory = slash == 0 ? "/" : source.substr(0, slash);
  for (const std::string& directory : {sourceDirectory, destinationDirectory}) {
    if (const int error = Permission(directory, W_OK | X_OK)) return MoveOutcome{false, error};
  }
  return MoveOutcome{true, 0};
}

std::string_view MoveRefusalText(const MoveOutcome& outcome) {
  if (outcome.moved) return "ok";
  const HostError error = outcome.Refusal();
  switch (error.extended) {
    case extended::kFileExists:
      return "File exists";
    case extended::kSharingViolation:
      return "Sharing violation";
    case extended::kDiskFull:
      return "Disk full";
    default:
      break;
  }
  if (error.device) return "Cannot move";
  switch (error.reason) {
    case reason::kFileNotFound:
    case reason::kPathNotFound:
      return "File not found";
    case reason::kAccessDenied:
      return "Access denied";
    default:
      return "Cannot move";
  }
}

}  // namespace korvan::host
