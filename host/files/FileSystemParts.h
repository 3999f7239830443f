#pragma once
// What a FileSystem keeps behind its services; for host/files only.

#include <memory>

#include "host/files/DirectoryCache.h"
#include "host/files/DriveMap.h"
#include "host/files/LookAhead.h"
#include "host/files/NameResolver.h"
#include "host/files/StoredAttributes.h"
#include "host/system/Descriptor.h"
#include "host/system/RunLockFile.h"

namespace korvan::host {

struct FileSystemParts {
  explicit FileSystemParts(const DriveMap& drives) : resolver(drives, cache) {}

  DirectoryCache cache;
  NameResolver resolver;
  StoredAttributes stored;
  Descriptor directoryLock;  // the lock on the current directory, once taken
  // Where the current directory keeps no flock: its lock file, removed with the parts.
  RunLockFileRemoval lockFileRemoval;
  // The look ahead in the one large directory a scan probes; made at its first probe
  // there, gone before its index is.
  std::unique_ptr<LookAhead> lookAhead;
  bool lookedAhead = false;  // decided at the scan's first probe of a file that is there
};

}  // namespace korvan::host
