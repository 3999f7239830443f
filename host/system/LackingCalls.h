#pragma once
// The errors by which a file system says that it lacks a call the programs would use.

#include <cerrno>

namespace korvan::host {

// No renameat2 RENAME_NOREPLACE (FUSE file systems, NFS).
inline bool LacksNoReplace(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// No hard links (FAT, many FUSE and network file systems).
inline bool LacksHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

}  // namespace korvan::host
