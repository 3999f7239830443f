/*
 * Builds the parts behind FileSystem and passes on to them the calls that drop or recheck
 * directory indexes.
 */
#include "host/files/FileSystem.h"

#include "host/files/FileSystemParts.h"

namespace korvan::host {

// Parts is given the member drives_, not the moved-from parameter, so drives_ must stay declared
// before parts_.
FileSystem::FileSystem(DriveMap drives, DosVersion version)
    : drives_(std::move(drives)), version_(version), parts_(std::make_unique<Parts>(drives_)) {}

FileSystem::~FileSystem() = default;

void FileSystem::ForgetDirectories() {
  // Goes before the indexes, since it was made from one of them. lookedAhead stays set, so no new
  // one is made.
  parts_->lookAhead.reset();
  parts_->cache.ForgetAll();
}

void FileSystem::ForgetDirectoriesUntilExit() {
  parts_->lookAhead.reset();
  parts_->cache.ForgetAllUntilExit();
}

void FileSystem::KeepReplacedDirectoriesUntilExit() {
  parts_->cache.KeepReplacedUntilExit();
}

void FileSystem::CheckDirectoriesAgain() {
  parts_->lookAhead.reset();
  parts_->cache.CheckAllAgain();
}

std::size_t FileSystem::directoryReadings() const {
  return parts_->cache.readings();
}

void FileSystem::AddStoredAttributes(FileFacts& facts, const std::string& hostPath) {
  if (facts.kind != EntryKind::kFile && facts.kind != EntryKind::kDirectory) return;
  facts.attributes |= parts_->stored.Read(hostPath, facts.stamp.device);
}

}  // namespace korvan::host
