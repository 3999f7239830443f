#pragma once
// What a FileSystem keeps behind its services; for host/files only.

#include "host/files/DirectoryCache.h"
#include "host/files/FileSystem.h"
#include "host/files/NameResolver.h"
#include "host/files/StoredAttributes.h"
#include "host/system/Descriptor.h"

namespace korvan::host {

struct FileSystem::Parts {
  explicit Parts(const DriveMap& drives) : resolver(drives, cache) {}

  DirectoryCache cache;
  NameResolver resolver;
  StoredAttributes stored;
  Descriptor directoryLock;  // the lock on the current directory, once taken
};

}  // namespace korvan::host
