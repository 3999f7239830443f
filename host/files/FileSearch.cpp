#include "host/files/FileSystem.h"

namespace korvan::host {

namespace {

constexpr std::uint8_t kHiddenOrSystem = attribute::kHidden | attribute::kSystem;

// Regular files, and directories when asked for, whose hidden and system attributes
// the search admits.
bool Admits(std::uint8_t searchAttributes, const FileFacts& facts) {
  if ((facts.attributes & kHiddenOrSystem & ~searchAttributes) != 0) return false;
  if (facts.kind == EntryKind::kFile) return true;
  return facts.kind == EntryKind::kDirectory && (searchAttributes & attribute::kDirectory) != 0;
}

FoundFile Found(const std::string& name, const FileFacts& facts) {
  return FoundFile{name, facts.attributes, facts.dosDate, facts.dosTime, facts.size};
}

}  // namespace

Result<FoundFile> FileSystem::FindFirst(std::string_view dosPath, std::uint8_t attributes,
                                        SearchRecord& record) {
  constexpr Operation operation = Operation::kSearch;
  return WithFreshIndexes([&](Freshness freshness) -> Result<FoundFile> {
    Result<Located> located = resolver_.Locate(dosPath, freshness, operation);
    if (!located.ok()) return located.error();
    const std::string_view name = WithoutTrailingBlanks(located.value().name);
    record = SearchRecord{located.value().directory, {}, 0, attributes};
    if (HasWildcard(name)) {
      Result<DirectoryIndex*> index = cache_.Checked(record.directory, operation);
      if (!index.ok()) return index.error();
      record.names = index.value()->Matching(SearchForm(name));
      return FindNext(record);
    }
    if (name.empty()) return ErrorFromCondition(Condition::kNameNotFound, operation);
    located.value().name = name;
    Result<const IndexEntry*> entry = resolver_.FindName(located.value(), operation);
    if (!entry.ok()) return entry.error();
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    const std::string& hostName = entry.value()->hostName;
    Result<FileFacts> facts =
        FactsOfPath(JoinHostPath(record.directory, hostName), operation, Place::kName);
    if (!facts.ok()) return facts.error();
    if (!Admits(attributes, facts.value())) {
      return ErrorFromCondition(Condition::kNameNotFound, operation);
    }
    return Found(hostName, facts.value());
  });
}

Result<FoundFile> FileSystem::FindNext(SearchRecord& record) {
  constexpr Operation operation = Operation::kSearch;
  while (record.next < record.names.size()) {
    const std::string& name = record.names[record.next++];
    Result<FileFacts> facts =
        FactsOfPath(JoinHostPath(record.directory, name), operation, Place::kName);
    if (!facts.ok()) {
      // An entry gone since the search began, or one that cannot be looked at, is passed.
      if (facts.error().device) return facts.error();
      continue;
    }
    if (Admits(record.attributes, facts.value())) return Found(name, facts.value());
  }
  return ErrorFromCondition(Condition::kNoMoreFiles, operation);
}

}  // namespace korvan::host
