#include <unistd.h>

#include <cerrno>

#include "host/files/FileSystem.h"

namespace korvan::host {

Status FileSystem::Delete(std::string_view dosPath) {
  constexpr Operation operation = Operation::kDelete;
  return WithFreshIndexes([&](Freshness freshness) -> Status {
    Result<Located> located = resolver_.Locate(dosPath, freshness, operation);
    if (!located.ok()) return located.error();
    if (located.value().name.empty() || DeviceNamed(located.value().name) != DeviceName::kNone) {
      return ErrorFromCondition(Condition::kNotAFile, operation);
    }
    Result<const IndexEntry*> entry = resolver_.FindName(located.value(), operation);
    if (!entry.ok()) return entry.error();
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    const std::string hostName = entry.value()->hostName;
    const std::string path = JoinHostPath(located.value().directory, hostName);
    Result<FileFacts> facts = FactsOfPath(path, operation, Place::kName);
    if (!facts.ok()) return facts.error();
    if (facts.value().kind != EntryKind::kFile) {
      return ErrorFromCondition(Condition::kNotAFile, operation);
    }
    // The attribute decides, not the kernel: root is refused as well.
    if ((facts.value().attributes & attribute::kReadOnly) != 0) {
      return ErrorFromCondition(Condition::kReadOnly, operation);
    }
    if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno, operation);
    located.value().index->Removed(hostName);
    return Done{};
  });
}

}  // namespace korvan::host
