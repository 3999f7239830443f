#include "host/files/FileSystem.h"

namespace korvan::host {

FileSystem::FileSystem(DriveMap drives, DosVersion version)
    : drives_(std::move(drives)), version_(version), resolver_(drives_, cache_) {}

void FileSystem::AddStoredAttributes(FileFacts& facts, const std::string& hostPath) {
  if (facts.kind != EntryKind::kFile && facts.kind != EntryKind::kDirectory) return;
  facts.attributes |= stored_.Read(hostPath, facts.stamp.device);
}

}  // namespace korvan::host
