#include "host/files/FileSystem.h"

namespace korvan::host {

std::string HostEntry::HostPath() const {
  if (name.empty()) return directory;
  return JoinHostPath(directory, hostName ? *hostName : name);
}

Result<HostEntry> FileSystem::Lookup(std::string_view dosPath) {
  constexpr Operation operation = Operation::kSearch;
  Result<Located> located = resolver_.Locate(dosPath, Freshness::kChecked, operation);
  if (!located.ok()) return located.error();
  HostEntry entry;
  entry.directory = located.value().directory;
  const std::string_view name = WithoutTrailingBlanks(located.value().name);
  entry.name = std::string(name);
  if (name.empty()) {
    entry.kind = EntryKind::kDirectory;
    return entry;
  }
  located.value().name = name;
  Result<const IndexEntry*> found = resolver_.FindName(located.value(), operation);
  if (!found.ok()) return found.error();
  if (found.value() == nullptr) return entry;
  entry.hostName = found.value()->hostName;
  Result<FileFacts> facts = FactsOfPath(entry.HostPath(), operation, Place::kName);
  if (!facts.ok()) return facts.error();
  entry.kind = facts.value().kind;
  return entry;
}

}  // namespace korvan::host
