#include <cerrno>
#include <optional>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"

namespace korvan::host {

namespace {

constexpr std::uint8_t kHiddenOrSystem = attribute::kHidden | attribute::kSystem;

// Regular files, and directories when asked for: the kinds a search may find.
bool KindAdmitted(std::uint8_t searchAttributes, const FileFacts& facts) {
  if (facts.kind == EntryKind::kFile) return true;
  return facts.kind == EntryKind::kDirectory && (searchAttributes & attribute::kDirectory) != 0;
}

// Whether the search admits the entry's hidden and system attributes.
bool AttributesAdmitted(std::uint8_t searchAttributes, const FileFacts& facts) {
  return (facts.attributes & kHiddenOrSystem & ~searchAttributes) == 0;
}

// A regular file opened and looked at as a search holds it: its descriptor, its status,
// and its facts with its stored attributes.
struct OpenedForSearch {
  Descriptor descriptor;
  FileStatus info;
  FileFacts facts;
};

// Nothing where the file cannot be opened without waiting (openError then holds the
// errno) or is no regular file.
std::optional<OpenedForSearch> LookAtOpened(Descriptor descriptor, StoredAttributes& stored,
                                            int& openError) {
  openError = 0;
  if (descriptor.get() < 0) {
    openError = errno;
    return std::nullopt;
  }
  const std::optional<FileStatus> info = StatusOfDescriptor(descriptor.get());
  if (!info || !info->regular()) return std::nullopt;
  FileFacts facts = FactsOfStatus(*info);
  facts.attributes |= stored.ReadOpen(descriptor.get(), facts.stamp.device);
  return OpenedForSearch{std::move(descriptor), *info, facts};
}

std::optional<OpenedForSearch> OpenForSearch(const std::string& path, StoredAttributes& stored,
                                             int& openError) {
  return LookAtOpened(Descriptor(OpenWithoutWaiting(path)), stored, openError);
}

FoundFile Found(const std::string& hostName, std::string dosName, const FileFacts& facts) {
  FoundFile found{std::move(dosName), hostName, facts.attributes, 0, 0, facts.size};
  DosDateTime(facts.stamp.seconds, found.dosDate, found.dosTime);
  return found;
}

}  // namespace

std::optional<Result<FoundFile>> FileSystem::FindOpened(const std::string& path,
                                                        const std::string& hostName,
                                                        const std::string& dosName,
                                                        std::uint8_t attributes, HeldFile& held) {
  constexpr Operation operation = Operation::kSearch;
  int openError = 0;
  std::optional<OpenedForSearch> opened = OpenForSearch(path, parts_->stored, openError);
  if (!opened) {
    if (openError == ENOENT || openError == ENOTDIR) {
      return ErrorFromErrno(openError, operation, Place::kName);
    }
    return std::nullopt;
  }
  if (!AttributesAdmitted(attributes, opened->facts)) {
    return ErrorFromCondition(Condition::kNameNotFound, operation);
  }
  held = HeldFile(opened->descriptor.Release(), opened->info);
  return Found(hostName, dosName, opened->facts);
}

std::optional<HeldFile> FileSystem::OpenListed(const std::string& hostPath,
                                               std::uint8_t attributes) {
  int openError = 0;
  std::optional<OpenedForSearch> opened = OpenForSearch(hostPath, parts_->stored, openError);
  if (!opened || !AttributesAdmitted(attributes, opened->facts)) return std::nullopt;
  return HeldFile(opened->descriptor.Release(), opened->info);
}

std::optional<HeldFile> FileSystem::OpenListedAt(int directory, const char* hostName,
                                                 std::uint8_t attributes) {
  int openError = 0;
  std::optional<OpenedForSearch> opened = LookAtOpened(
      Descriptor(OpenWithoutWaitingAt(directory, hostName)), parts_->stored, openError);
  if (!opened || !AttributesAdmitted(attributes, opened->facts)) return std::nullopt;
  return HeldFile(opened->descriptor.Release(), opened->info);
}

Result<ListedFile> FileSystem::FindListed(std::string_view dosPath) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kSearch;
  Result<Located> located = parts_->resolver.Locate(dosPath, Freshness::kKnown, operation);
  if (const HostError* error = located.failed()) return *error;
  const std::string& name = located.value().name;
  if (name.empty() || HasWildcard(name)) {
    return ErrorFromCondition(Condition::kNameNotFound, operation);
  }
  Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
  if (const HostError* error = entry.failed()) return *error;
  if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
  return ListedFile{located.value().directory(), entry.value()->hostName,
                    located.value().index->DosNameOf(*entry.value(), name),
                    entry.value()->type == ListedType::kFile};
}

Result<FoundFile> FileSystem::FindFirst(std::string_view dosPath, std::uint8_t attributes,
                                        SearchRecord& record, HeldFile* held, Freshness asked) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kSearch;
  const auto search = [&](Freshness freshness) -> Result<FoundFile> {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    const std::string& name = located.value().name;
    // The record's storage is used again when the caller keeps one.
    record.directory.assign(located.value().directory());
    record.names.clear();
    record.next = 0;
    record.attributes = attributes;
    if (HasWildcard(name)) {
      Result<DirectoryIndex*> index = freshness == Freshness::kAsRead
                                          ? parts_->cache.Known(record.directory, operation)
                                          : parts_->cache.Checked(record.directory, operation);
      if (const HostError* error = index.failed()) return *error;
      record.names = index.value()->Matching(SearchForm(name));
      return FindNext(record);
    }
    if (name.empty()) return ErrorFromCondition(Condition::kNameNotFound, operation);
    Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = entry.failed()) return *error;
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    const std::string& hostName = entry.value()->hostName;
    const std::string dosName = located.value().index->DosNameOf(*entry.value(), name);
    const std::string path = JoinHostPath(record.directory, hostName);
    if (held != nullptr && entry.value()->type == ListedType::kFile) {
      if (std::optional<Result<FoundFile>> found =
              FindOpened(path, hostName, dosName, attributes, *held)) {
        return std::move(*found);
      }
    }
    // A scan's probe takes what the look ahead in its directory found, if it has it.
    if (freshness == Freshness::kAsRead && entry.value()->type == ListedType::kFile) {
      if (std::optional<FileFacts> ahead = LookedAhead(located.value(), hostName)) {
        if (!AttributesAdmitted(attributes, *ahead)) {
          return ErrorFromCondition(Condition::kNameNotFound, operation);
        }
        return Found(hostName, dosName, *ahead);
      }
    }
    Result<FileFacts> facts = FactsOfPath(path, operation, Place::kName);
    if (const HostError* error = facts.failed()) return *error;
    if (!KindAdmitted(attributes, facts.value())) {
      return ErrorFromCondition(Condition::kNameNotFound, operation);
    }
    AddStoredAttributes(facts.value(), path);
    if (!AttributesAdmitted(attributes, facts.value())) {
      return ErrorFromCondition(Condition::kNameNotFound, operation);
    }
    return Found(hostName, dosName, facts.value());
  };
  return asked == Freshness::kAsRead ? search(Freshness::kAsRead) : WithFreshIndexes(search);
}

Result<FoundFile> FileSystem::FindNext(SearchRecord& record) {
  constexpr Operation operation = Operation::kSearch;
  while (record.next < record.names.size()) {
    const MatchedName& name = record.names[record.next++];
    const std::string path = JoinHostPath(record.directory, name.hostName);
    Result<FileFacts> facts = FactsOfPath(path, operation, Place::kName);
    if (!facts.ok()) {
      // An entry gone since the search began, or one that cannot be looked at, is passed.
      if (facts.error().device) return facts.error();
      continue;
    }
    if (!KindAdmitted(record.attributes, facts.value())) continue;
    AddStoredAttributes(facts.value(), path);
    if (AttributesAdmitted(record.attributes, facts.value())) {
      return Found(name.hostName, name.dosName, facts.value());
    }
  }
  return ErrorFromCondition(Condition::kNoMoreFiles, operation);
}

std::optional<FileFacts> FileSystem::LookedAhead(const Located& located,
                                                 const std::string& hostName) {
  Parts& parts = *parts_;
  // Decided once a run, at the scan's first probe of a file that is there.
  if (!parts.lookedAhead) {
    parts.lookedAhead = true;
    std::vector<std::string> names = located.index->RegularFileNames();
    if (names.size() >= LookAhead::kLeastFiles) {
      parts.lookAhead =
          std::make_unique<LookAhead>(located.directory(), *located.index, std::move(names));
    }
  }
  if (!parts.lookAhead || !parts.lookAhead->Serves(located.index)) return std::nullopt;
  return parts.lookAhead->Take(hostName);
}

}  // namespace korvan::host
