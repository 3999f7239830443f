#include "host/files/FileSystem.h"

#include <signal.h>

namespace korvan::host {

FileSystem::FileSystem(DriveMap drives, DosVersion version)
    : drives_(std::move(drives)), version_(version), resolver_(drives_, cache_) {
  // A write past the process's file-size limit is a short write (EFBIG), as on a full
  // disk, not the end of the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void FileSystem::AddStoredAttributes(FileFacts& facts, const std::string& hostPath) {
  if (facts.kind != EntryKind::kFile && facts.kind != EntryKind::kDirectory) return;
  facts.attributes |= stored_.Read(hostPath, facts.stamp.device);
}

}  // namespace korvan::host
