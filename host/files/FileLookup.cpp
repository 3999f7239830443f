#include <algorithm>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"

namespace korvan::host {

std::string HostEntry::HostPath() const {
  if (name.empty()) return directory;
  if (hostName) return JoinHostPath(directory, *hostName);
  return JoinHostPath(directory, HostSpellingIn(name, rules.charset).value_or(HostSpelling(name)));
}

Result<HostEntry> FileSystem::Lookup(std::string_view dosPath, Freshness freshness) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kSearch;
  Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
  if (const HostError* error = located.failed()) return *error;
  HostEntry entry;
  entry.directory = located.value().directory();
  entry.name = located.value().name;
  entry.rules = located.value().index->rules();
  if (entry.name.empty()) {
    entry.kind = EntryKind::kDirectory;
    return entry;
  }
  const IndexEntry* found = located.value().index->Find(entry.name);
  if (found == nullptr && freshness == Freshness::kChecked) {
    Result<const IndexEntry*> checked = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = checked.failed()) return *error;
    found = checked.value();
  }
  if (found == nullptr) return entry;
  entry.hostName = found->hostName;
  // What the listing told is taken as it is for a known index; links and the rest are
  // looked at.
  if (freshness != Freshness::kChecked && found->type == ListedType::kDirectory) {
    entry.kind = EntryKind::kDirectory;
    return entry;
  }
  Result<FileFacts> facts = FactsOfPath(entry.HostPath(), operation, Place::kName);
  if (const HostError* error = facts.failed()) return *error;
  entry.kind = facts.value().kind;
  return entry;
}

void FileSystem::NoteMoved(const std::string& fromDirectory, std::string_view fromName,
                           const std::string& toDirectory, const std::string& toName) {
  if (DirectoryIndex* from = parts_->cache.IfRead(fromDirectory)) from->Removed(fromName);
  if (DirectoryIndex* to = parts_->cache.IfRead(toDirectory)) to->Added(toName, ListedType::kFile);
}

std::optional<DirectoryStamp> FileSystem::IndexStamp(const std::string& hostDirectory) const {
  if (const DirectoryIndex* index = parts_->cache.IfRead(hostDirectory)) return index->stamp();
  return std::nullopt;
}
void FileSystem::KeepDirectoryDescriptors(std::size_t most) {
  parts_->cache.KeepDescriptors(most);
}

std::uint64_t FileSystem::IndexGeneration() const {
  return parts_->cache.generation();
}

Descriptor FileSystem::TakeDirectoryDescriptor(const std::string& hostDirectory) {
  return parts_->cache.TakeDescriptor(hostDirectory);
}

bool FileSystem::MayHoldMoveTemporaries(const std::string& hostDirectory) const {
  const DirectoryIndex* index = parts_->cache.IfRead(hostDirectory);
  return index == nullptr || index->holdsMoveTemporaries();
}

bool FileSystem::IsListed(std::string_view dosPath, Freshness freshness) {
  constexpr Operation operation = Operation::kSearch;
  Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
  if (!located.ok() || located.value().name.empty()) return false;
  const Result<const IndexEntry*> found = parts_->resolver.FindName(located.value(), operation);
  return found.ok() && found.value() != nullptr;
}

std::vector<bool> FileSystem::AreListedAsRead(std::string_view dosDirectory,
                                              const std::vector<std::string_view>& names) {
  constexpr Operation operation = Operation::kSearch;
  constexpr Freshness freshness = Freshness::kAsRead;
  std::vector<bool> listed(names.size());
  std::string path;
  // The directory as the first plain name found it: as read, no index changes until the
  // last name, and each later plain name would be found there too.
  std::optional<Located> directory;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    const bool plain = std::none_of(name.begin(), name.end(), IsDosSeparator);
    if (plain && directory) {
      directory->name = LookupForm(name);
      if (directory->name != "." && directory->name != "..") {
        const Result<const IndexEntry*> found = parts_->resolver.FindName(*directory, operation);
        listed[i] = found.ok() && found.value() != nullptr;
        continue;
      }
    }
    path.assign(dosDirectory);
    path += '\\';
    path += name;
    if (!plain) {  // a name with a separator of its own
      listed[i] = IsListed(path, freshness);
      continue;
    }
    Result<Located> located = parts_->resolver.Locate(path, freshness, operation);
    if (!located.ok() || located.value().name.empty()) continue;
    const Result<const IndexEntry*> found = parts_->resolver.FindName(located.value(), operation);
    listed[i] = found.ok() && found.value() != nullptr;
    if (!directory) directory = std::move(located.value());
  }
  return listed;
}

std::optional<std::string> FileSystem::DescribeHostPath(std::string_view dosPath) {
  // The entry's name as its directory lists it: what stands there is not looked at.
  Result<Located> located =
      parts_->resolver.Locate(dosPath, Freshness::kChecked, Operation::kSearch);
  if (located.ok()) {
    HostEntry entry;
    entry.directory = located.value().directory();
    entry.name = located.value().name;
    entry.rules = located.value().index->rules();
    if (!entry.name.empty()) {
      if (const IndexEntry* found = located.value().index->Find(entry.name)) {
        entry.hostName = found->hostName;
      }
    }
    return entry.HostPath();
  }
  const DosPath split = SplitDosPath(dosPath);
  const std::optional<int> drive = split.drive ? split.drive : drives_.currentDrive();
  if (!split.driveValid || !drive || !drives_.Root(*drive)) return std::nullopt;
  std::string path = *drives_.Root(*drive);
  // Every drive's current directory but the current drive's is its root.
  if (!split.fromRoot && drive == drives_.currentDrive()) {
    for (const DriveMap::CurrentComponent& part : drives_.currentComponents()) {
      path = JoinHostPath(path, part.hostName);
    }
  }
  for (const std::string_view part : split.directories) path = JoinHostPath(path, part);
  if (!split.name.empty()) path = JoinHostPath(path, split.name);
  return path;
}

}  // namespace korvan::host
