/*
 * Turns a DOS path into the host directory holding its last component, that directory's index and
 * the component's lookup form. Locate first tries a way remembered under the path's directory
 * text; where none stands, LocateAnew settles the dots, walks the components through the cache's
 * indexes and remembers where it came out. FindName then looks the last component up in the index
 * Locate gave. Ways hold plain pointers to the cache's indexes, so they count only while the
 * cache's generation and the versions of the indexes passed are unchanged.
 */
#include "host/files/NameResolver.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "host/files/DosName.h"

namespace korvan::host {

namespace {

// The components of the drive's current directory, "\"-separated.
void AppendComponents(std::string_view directory, std::vector<std::string>& into) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= directory.size(); ++at) {
    if (at < directory.size() && directory[at] != '\\') continue;
    if (at > start) into.emplace_back(directory.substr(start, at - start));
    start = at + 1;
  }
}

// Applies one component to the path from the root; false when ".." would leave the root.
bool Step(std::vector<std::string>& path, std::string component) {
  if (component == ".") return true;
  if (component == "..") {
    if (path.empty()) return false;
    path.pop_back();
    return true;
  }
  path.push_back(std::move(component));
  return true;
}

}  // namespace

bool MayBeStale(const HostError& error) {
  // A condition of the host's own has errno 0 and so is not taken for stale.
  return error.errorNumber == ENOENT || error.errorNumber == ENOTDIR;
}

Result<DirectoryIndex*> NameResolver::Index(const std::string& hostPath, Freshness freshness,
                                            Operation operation) {
  return freshness == Freshness::kChecked ? cache_.Checked(hostPath, operation)
                                          : cache_.Known(hostPath, operation);
}

const NameResolver::LastWay* NameResolver::StandingWay(std::string_view dosDirectory,
                                                       Freshness freshness) {
  // The two pointers save a hash while a caller stays in one directory or alternates between two.
  // They outlive insertions, since an unordered_map does not move its elements, but not a clearing
  // of the map.
  if (lastWay_ == nullptr || lastWay_->first != dosDirectory) {
    if (wayBefore_ != nullptr && wayBefore_->first == dosDirectory) {
      std::swap(lastWay_, wayBefore_);
    } else {
      wayKey_.assign(dosDirectory);
      const auto found = ways_.find(wayKey_);
      if (found == ways_.end()) return nullptr;
      wayBefore_ = lastWay_;
      lastWay_ = &*found;
    }
  }
  const LastWay& way = lastWay_->second;
  // The generation comes first, as the passed pointers may be followed only while it stays. The
  // versions then tell whether a directory on the way changed. The last directory's own index is
  // not among them, so its version does not end the way.
  if (!way.known || way.generation != cache_.generation()) return nullptr;
  if (freshness == Freshness::kChecked) return nullptr;
  const bool unchanged = std::all_of(way.passed.begin(), way.passed.end(), [](const auto& passed) {
    return passed.first->version() == passed.second;
  });
  return unchanged ? &way : nullptr;
}

const NameResolver::LastWay* NameResolver::WayTo(std::string_view dosPath, Freshness freshness,
                                                 std::string& name) {
  const std::size_t cut = DosDirectoryPart(dosPath).size();
  const LastWay* way = StandingWay(dosPath.substr(0, cut), freshness);
  if (way == nullptr) return nullptr;
  LookupFormInto(dosPath.substr(cut), name);
  return name != "." && name != ".." ? way : nullptr;
}

std::optional<NameResolver::Placed> NameResolver::PlaceByWay(std::string_view dosPath,
                                                             Freshness freshness,
                                                             std::string& name) {
  const LastWay* way = WayTo(dosPath, freshness, name);
  if (way == nullptr) return std::nullopt;
  return Placed{way->directory.get(), way->index};
}

Result<Located> NameResolver::Locate(std::string_view dosPath, Freshness freshness,
                                     Operation operation) {
  Located located;
  if (const LastWay* way = WayTo(dosPath, freshness, located.name)) {
    located.freshness = freshness;
    located.directoryPath = way->directory;
    located.index = way->index;
    return located;
  }
  return LocateAnew(dosPath, freshness, operation);
}

Result<Located> NameResolver::LocateAnew(std::string_view dosPath, Freshness freshness,
                                         Operation operation) {
  const DosPath split = SplitDosPath(dosPath);
  if (!split.driveValid) return ErrorFromCondition(Condition::kNoSuchDrive, operation);
  const int drive = split.drive ? *split.drive : drives_.currentDrive().value_or(2);
  const std::optional<std::string>& root = drives_.Root(drive);
  if (!root) return ErrorFromCondition(Condition::kNoSuchDrive, operation);

  std::string currentDirectory;
  std::vector<std::string> components;
  if (!split.fromRoot) {
    currentDirectory = drives_.CurrentDirectory(drive).value_or("");
    AppendComponents(currentDirectory, components);
  }
  for (std::string_view component : split.directories) {
    // Dots are settled before any directory is looked at, so a name that .. takes back need not
    // exist. With the current directory A\B, the path ..\C\F.TXT starts as A, B, loses B and gains
    // C.
    if (!Step(components, LookupForm(component)))
      return ErrorFromCondition(Condition::kPathNotFound, operation);
  }
  Located located;
  located.freshness = freshness;
  located.name = LookupForm(split.name);
  if (located.name == "." || located.name == "..") {
    if (!Step(components, located.name)) {
      return ErrorFromCondition(Condition::kPathNotFound, operation);
    }
    located.name.clear();
  }

  std::string directory = *root;
  const std::uint64_t generation = cache_.generation();
  std::vector<std::pair<const DirectoryIndex*, std::uint64_t>> passed;
  Result<DirectoryIndex*> index = static_cast<DirectoryIndex*>(nullptr);
  // Reads the index of directory; the drive's own directory missing: not ready.
  const auto readIndex = [&]() -> std::optional<HostError> {
    index = Index(directory, freshness, operation);
    if (index.ok()) return std::nullopt;
    if (directory == *root && MayBeStale(index.error())) {
      return ErrorFromCondition(Condition::kDriveNotReady, operation);
    }
    return index.error();
  };
  // The directories of the current directory are reached by their own host spellings, so
  // a path through it lands there even where another spelling of the same DOS name stands
  // beside one of them. No name is looked up in the directories passed so: their indexes
  // are read only where the path leaves the current directory's way, or ends.
  const std::vector<DriveMap::CurrentComponent>* current =
      drives_.currentDrive() == drive ? &drives_.currentComponents() : nullptr;
  bool unread = true;  // directory's index not read yet: the drive's own, or one on the way
  for (std::size_t depth = 0; depth < components.size(); ++depth) {
    const std::string& component = components[depth];
    if (current != nullptr && depth < current->size() &&
        FoldName(component) == (*current)[depth].folded) {
      directory = JoinHostPath(directory, (*current)[depth].hostName);
      unread = true;
      continue;
    }
    // One differing component ends the match for good: with the current directory A\B\C, the path
    // \A\X\C must not take the host spelling of that C, which has another parent.
    current = nullptr;
    if (unread) {
      if (std::optional<HostError> failed = readIndex()) return *failed;
      unread = false;
    }
    const IndexEntry* entry = index.value()->Find(component);
    // A directory made since the index was read is missing from it, so a known index is checked
    // before the name is given up. With kAsRead the name simply counts as missing.
    if (entry == nullptr && freshness == Freshness::kKnown) {
      index = cache_.Checked(directory, operation);
      if (const HostError* error = index.failed()) return *error;
      entry = index.value()->Find(component);
    }
    if (entry == nullptr) return ErrorFromCondition(Condition::kPathNotFound, operation);
    if (entry->type == ListedType::kFile || entry->type == ListedType::kOther) {
      return ErrorFromErrno(ENOTDIR, operation, Place::kOnTheWay);
    }
    // The version is the one this lookup was made against, so a later change here, which might
    // make the component lead elsewhere, shows in StandingWay.
    passed.emplace_back(index.value(), index.value()->version());
    directory = JoinHostPath(directory, entry->hostName);
    index = Index(directory, freshness, operation);
    if (const HostError* error = index.failed()) return *error;
  }
  // Still unread when there are no components, or when the path ends on the current directory's
  // way.
  if (unread) {
    if (std::optional<HostError> failed = readIndex()) return *failed;
  }
  located.directoryPath = std::make_shared<const std::string>(std::move(directory));
  located.index = index.value();
  // Kept only when nothing was read or found changed on the way, so that every index
  // passed is still the current one while the generation stays.
  if (!located.name.empty() && cache_.generation() == generation) {
    // The pointers lead into the map, so they must go with it. Forgetting the ways costs later
    // paths a new walk and nothing else.
    if (ways_.size() >= kWays) {
      ways_.clear();
      lastWay_ = nullptr;
      wayBefore_ = nullptr;
    }
    LastWay* way = &ways_[std::string(dosPath.substr(0, DosDirectoryPart(dosPath).size()))];
    way->directory = located.directoryPath;
    way->index = located.index;
    way->passed = std::move(passed);
    way->generation = generation;
    way->known = true;
  }
  return located;
}

Result<const IndexEntry*> NameResolver::FindName(Located& located, Operation operation) {
  const IndexEntry* entry = located.index->Find(located.name);
  if (entry == nullptr && located.freshness == Freshness::kKnown) {
    const std::uint64_t generation = cache_.generation();
    Result<DirectoryIndex*> index = cache_.Checked(located.directory(), operation);
    if (const HostError* error = index.failed()) return *error;
    // The same index, unchanged: the name is still missing.
    if (index.value() == located.index && cache_.generation() == generation) return entry;
    // The caller's Located is moved to the checked index too, so that what it does next uses the
    // index the entry came from.
    located.index = index.value();
    entry = located.index->Find(located.name);
  }
  return entry;
}

}  // namespace korvan::host
