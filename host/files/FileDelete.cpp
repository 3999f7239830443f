#include <unistd.h>

#include <cerrno>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"

namespace korvan::host {

Status FileSystem::Delete(std::string_view dosPath) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kDelete;
  return WithFreshIndexes([&](Freshness freshness) -> Status {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    if (located.value().name.empty() || DeviceNamed(located.value().name) != DeviceName::kNone) {
      return ErrorFromCondition(Condition::kNotAFile, operation);
    }
    Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = entry.failed()) return *error;
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    const std::string& directory = located.value().directory();
    DirectoryIndex& index = *located.value().index;
    // The entry the name reaches decides what the delete is; every other regular file
    // of the same DOS name goes with it, so that no spelling of the name is left.
    std::vector<std::string> doomed{entry.value()->hostName};
    for (const IndexEntry& other : *index.Spellings(located.value().name)) {
      if (other.hostName != doomed.front()) doomed.push_back(other.hostName);
    }
    for (std::size_t at = 0; at < doomed.size();) {
      const std::string path = JoinHostPath(directory, doomed[at]);
      Result<FileFacts> facts = FactsOfPath(path, operation, Place::kName);
      if (!facts.ok() && at > 0 && facts.error().errorNumber == ENOENT) {
        doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(at));
        continue;
      }
      if (const HostError* error = facts.failed()) return *error;
      if (facts.value().kind != EntryKind::kFile) {
        if (at == 0) return ErrorFromCondition(Condition::kNotAFile, operation);
        doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(at));
        continue;
      }
      // The attribute decides, not the kernel: root is refused as well.
      AddStoredAttributes(facts.value(), path);
      if ((facts.value().attributes & attribute::kReadOnly) != 0) {
        return ErrorFromCondition(Condition::kReadOnly, operation);
      }
      ++at;
    }
    for (std::size_t at = 0; at < doomed.size(); ++at) {
      const std::string path = JoinHostPath(directory, doomed[at]);
      if (::unlink(path.c_str()) != 0 && (at == 0 || errno != ENOENT)) {
        return ErrorFromErrno(errno, operation);
      }
      index.Removed(doomed[at]);
    }
    return Done{};
  });
}

}  // namespace korvan::host
