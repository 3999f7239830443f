#include "host/files/DirectoryIndex.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "host/files/DosName.h"

namespace korvan::host {

namespace {

ListedType TypeOf(unsigned char direntType) {
  switch (direntType) {
    case DT_REG:
      return ListedType::kFile;
    case DT_DIR:
      return ListedType::kDirectory;
    case DT_LNK:
      return ListedType::kLink;
    case DT_UNKNOWN:
      return ListedType::kUnknown;
    default:
      return ListedType::kOther;
  }
}

bool ByHostName(const IndexEntry& a, const IndexEntry& b) {
  return a.hostName < b.hostName;
}

class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* stream) : stream_(stream) {}
  ~DirectoryStream() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

}  // namespace

Result<DirectoryIndex> DirectoryIndex::Read(const std::string& hostPath, Operation operation) {
  const DirectoryStream stream(::opendir(hostPath.c_str()));
  if (stream.get() == nullptr) return ErrorFromErrno(errno, operation, Place::kOnTheWay);
  Result<FileFacts> facts = FactsOfDescriptor(::dirfd(stream.get()), operation, Place::kOnTheWay);
  if (!facts.ok()) return facts.error();
  DirectoryIndex index;
  index.stamp_ = facts.value().stamp;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    std::optional<std::string> folded = FoldedDosName(name);
    if (!folded) continue;
    index.byFolded_[std::move(*folded)].push_back(
        IndexEntry{std::string(name), TypeOf(entry->d_type)});
  }
  if (errno != 0) return ErrorFromErrno(errno, operation, Place::kOnTheWay);
  for (auto& [folded, entries] : index.byFolded_) {
    if (entries.size() > 1) std::sort(entries.begin(), entries.end(), ByHostName);
  }
  return index;
}

const std::vector<IndexEntry>* DirectoryIndex::Spellings(std::string_view component) const {
  const auto found = byFolded_.find(FoldName(component));
  return found == byFolded_.end() ? nullptr : &found->second;
}

const IndexEntry* DirectoryIndex::Find(std::string_view component) const {
  const std::vector<IndexEntry>* entries = Spellings(component);
  if (entries == nullptr) return nullptr;
  if (entries->size() > 1) {
    for (const IndexEntry& entry : *entries) {
      if (DosSpelling(entry.hostName) == component) return &entry;
    }
  }
  return &entries->front();
}

std::vector<std::string> DirectoryIndex::Matching(std::string_view searchForm) const {
  std::vector<std::string> names;
  for (const auto& [folded, entries] : byFolded_) {
    const std::optional<std::string> shortForm = ShortForm(folded);
    if (!shortForm || !MatchesSearchForm(searchForm, *shortForm)) continue;
    for (const IndexEntry& entry : entries) names.push_back(entry.hostName);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DirectoryIndex::Added(const std::string& hostName, ListedType type) {
  std::optional<std::string> folded = FoldedDosName(hostName);
  if (!folded) return;
  std::vector<IndexEntry>& entries = byFolded_[std::move(*folded)];
  const IndexEntry entry{hostName, type};
  const auto at = std::lower_bound(entries.begin(), entries.end(), entry, ByHostName);
  if (at != entries.end() && at->hostName == hostName) {
    at->type = type;
  } else {
    entries.insert(at, entry);
  }
}

void DirectoryIndex::Removed(std::string_view hostName) {
  const std::optional<std::string> folded = FoldedDosName(hostName);
  if (!folded) return;
  const auto found = byFolded_.find(*folded);
  if (found == byFolded_.end()) return;
  std::erase_if(found->second, [&](const IndexEntry& entry) { return entry.hostName == hostName; });
  if (found->second.empty()) byFolded_.erase(found);
}

}  // namespace korvan::host
