#pragma once
// The flock that a DOS sharing mode takes for an open: compatibility mode a shared one
// for reading and an exclusive one for writing, deny none none, deny write a shared one,
// deny read and deny all an exclusive one. For host/files only.

#include <optional>

#include "host/files/FileSystem.h"
#include "host/system/FileLock.h"

namespace korvan::host {

inline std::optional<LockKind> LockFor(Access access, Sharing sharing) {
  switch (sharing) {
    case Sharing::kCompatibility:
      return access == Access::kRead ? LockKind::kShared : LockKind::kExclusive;
    case Sharing::kDenyNone:
      return std::nullopt;
    case Sharing::kDenyWrite:
      return LockKind::kShared;
    case Sharing::kDenyAll:
    case Sharing::kDenyRead:
      return LockKind::kExclusive;
  }
  return std::nullopt;
}

}  // namespace korvan::host
