/*
 * Answers DOS file searches in two stages: the directory's index says which names match, then the
 * host file itself is looked at to learn its kind, attributes, date and size. A plain name goes
 * from FindFirst to FindEntry, which ends the search with one answer. A pattern has its matches
 * stored in the SearchRecord, and FindNext walks them, so a record must have been through
 * FindFirst before it reaches FindNext. FindListed stops after the first stage, and OpenListed and
 * OpenListedAt do the second for a caller that already has the name.
 */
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
  // Any hidden or system bit left after the mask refuses the entry: a file that is both is refused
  // by a search asking for hidden alone. Other attributes, such as read-only, never count here.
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
  // Zero tells the caller that the open itself succeeded and the file was turned down afterwards.
  openError = 0;
  if (descriptor.get() < 0) {
    // errno is still the open's only because the descriptor comes here straight from it; a system
    // call put in between could overwrite it.
    openError = errno;
    return std::nullopt;
  }
  const std::optional<FileStatus> info = StatusOfDescriptor(descriptor.get());
  // The kind is judged on the open file, not on its name, so status, facts and descriptor belong
  // to the same file even if the name is replaced meanwhile.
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
  // The two zeros hold the places of the date and time, which DosDateTime fills in next.
  FoundFile found{std::move(dosName), hostName, facts.attributes, 0, 0, facts.size};
  DosDateTime(facts.stamp.seconds, found.dosDate, found.dosTime);
  return found;
}

}  // namespace

// Three outcomes: a found file or an error ends the search, while nothing sends FindEntry on to
// its other ways of looking. held is written only when the file is admitted.
std::optional<Result<FoundFile>> FileSystem::FindOpened(const std::string& path,
                                                        const std::string& hostName,
                                                        const std::string& dosName,
                                                        std::uint8_t attributes, HeldFile& held) {
  constexpr Operation operation = Operation::kSearch;
  int openError = 0;
  std::optional<OpenedForSearch> opened = OpenForSearch(path, parts_->stored, openError);
  if (!opened) {
    // Only a name that is gone is final. After a refusal such as EACCES the file's status may
    // still be readable by path, and with openError zero the name turned out to be no regular
    // file, which the look by path can judge.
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

// Other threads may call this, so it must keep away from pathAtHand_, searchName_, the cache and
// the look ahead; parts_->stored is the one part it uses.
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
  // directory is not wrapped in a Descriptor here, so it stays the caller's to close.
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
  // The name is empty when the path ends in a separator and so names a directory.
  if (name.empty() || HasWildcard(name)) {
    return ErrorFromCondition(Condition::kNameNotFound, operation);
  }
  Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
  if (const HostError* error = entry.failed()) return *error;
  if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
  // regular is only what the listing said, and the file may have changed since; OpenListed checks
  // the kind again on the open file.
  return ListedFile{located.value().directory(), entry.value()->hostName,
                    located.value().index->DosNameOf(*entry.value(), name),
                    entry.value()->type == ListedType::kFile};
}

Result<FoundFile> FileSystem::FindFirst(std::string_view dosPath, std::uint8_t attributes,
                                        SearchRecord& record, HeldFile* held, Freshness asked,
                                        FoundNames names) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kSearch;
  // A located path starts the search anew; the record's storage is used again when the
  // caller keeps one.
  const auto begin = [&](const std::string& directory) {
    record.directory.assign(directory);
    // With no names left, a FindNext after a plain name's search answers kNoMoreFiles at once.
    record.names.clear();
    record.next = 0;
    record.attributes = attributes;
  };
  // A scan's probe of a plain name in a directory it has probed in before, as the search
  // below finds it there: straight to the directory's index as read.
  if (asked == Freshness::kAsRead) {
    if (const std::optional<NameResolver::Placed> placed =
            parts_->resolver.PlaceByWay(dosPath, asked, searchName_)) {
      // An empty name or a pattern falls through to the full search below, as does a path
      // PlaceByWay cannot place.
      if (!searchName_.empty() && !HasWildcard(searchName_)) {
        begin(*placed->directory);
        const IndexEntry* entry = placed->index->Find(searchName_);
        if (entry == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
        return FindEntry(*placed->directory, *placed->index, *entry, searchName_, attributes, held,
                         asked, names);
      }
    }
  }
  // Each run resets the record through begin, so a repeated run carries over no names from an
  // earlier one.
  const auto search = [&](Freshness freshness) -> Result<FoundFile> {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    const std::string& name = located.value().name;
    begin(located.value().directory());
    if (HasWildcard(name)) {
      // A plain name missing from the index hints that the index is old, but a pattern gives no
      // such sign: if a third file has joined two listed matches, the search would just return
      // two. So a pattern takes index as read only for kAsRead, and a checked one otherwise.
      Result<DirectoryIndex*> index = freshness == Freshness::kAsRead
                                          ? parts_->cache.Known(record.directory, operation)
                                          : parts_->cache.Checked(record.directory, operation);
      if (const HostError* error = index.failed()) return *error;
      record.names = index.value()->Matching(SearchForm(name));
      // held and names play no part in a pattern's search.
      return FindNext(record);
    }
    if (name.empty()) return ErrorFromCondition(Condition::kNameNotFound, operation);
    Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = entry.failed()) return *error;
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    return FindEntry(located.value().directory(), *located.value().index, *entry.value(), name,
                     attributes, held, freshness, names);
  };
  return asked == Freshness::kAsRead ? search(Freshness::kAsRead) : WithFreshIndexes(search);
}

Result<FoundFile> FileSystem::FindEntry(const std::string& directory, DirectoryIndex& index,
                                        const IndexEntry& entry, std::string_view name,
                                        std::uint8_t attributes, HeldFile* held,
                                        Freshness freshness, FoundNames names) {
  constexpr Operation operation = Operation::kSearch;
  const std::string& hostName = entry.hostName;
  const bool told = names == FoundNames::kTold;
  const std::string dosName = told ? index.DosNameOf(entry, name) : std::string();
  // With the names left out, both are the empty dosName; the paths below are still built from the
  // real hostName.
  const std::string& foundHostName = told ? hostName : dosName;
  if (held != nullptr && entry.type == ListedType::kFile) {
    if (std::optional<Result<FoundFile>> found = FindOpened(
            JoinHostPath(directory, hostName), foundHostName, dosName, attributes, *held)) {
      return std::move(*found);
    }
  }
  // A scan's probe takes what the look ahead in its directory found, if it has it.
  if (freshness == Freshness::kAsRead && entry.type == ListedType::kFile) {
    if (std::optional<FileFacts> ahead = LookedAhead(directory, index, entry)) {
      if (!AttributesAdmitted(attributes, *ahead)) {
        return ErrorFromCondition(Condition::kNameNotFound, operation);
      }
      return Found(foundHostName, dosName, *ahead);
    }
  }
  const std::string path = JoinHostPath(directory, hostName);
  Result<FileFacts> facts = FactsOfPath(path, operation, Place::kName);
  if (const HostError* error = facts.failed()) return *error;
  // Judged before the stored attributes are read, which spares that reading for an entry of the
  // wrong kind.
  if (!KindAdmitted(attributes, facts.value())) {
    return ErrorFromCondition(Condition::kNameNotFound, operation);
  }
  // Must come before the attribute test, since a hidden or system bit may be known only from the
  // stored attributes.
  AddStoredAttributes(facts.value(), path);
  if (!AttributesAdmitted(attributes, facts.value())) {
    return ErrorFromCondition(Condition::kNameNotFound, operation);
  }
  return Found(foundHostName, dosName, facts.value());
}

Result<FoundFile> FileSystem::FindNext(SearchRecord& record) {
  constexpr Operation operation = Operation::kSearch;
  while (record.next < record.names.size()) {
    // next moves on before the look, so every way out leaves the record at the following name.
    // With three names and the second deleted, the first call returns name 0 and leaves next at 1;
    // the second passes over name 1, returns name 2 and leaves 3; the third answers kNoMoreFiles,
    // as does any later one.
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

std::optional<FileFacts> FileSystem::LookedAhead(const std::string& directory,
                                                 const DirectoryIndex& index,
                                                 const IndexEntry& entry) {
  Parts& parts = *parts_;
  // Decided once a run, at the scan's first probe of a file that is there.
  if (!parts.lookedAhead) {
    // Set before the count is compared, so a first directory with too few files settles the matter
    // too: lookAhead stays null and later probes look at the files themselves.
    parts.lookedAhead = true;
    if (index.RegularFileCount() >= LookAhead::kLeastFiles) {
      parts.lookAhead = std::make_unique<LookAhead>(directory, index);
    }
  }
  if (!parts.lookAhead || !parts.lookAhead->Serves(&index)) return std::nullopt;
  return parts.lookAhead->Take(entry);
}

}  // namespace korvan::host
