#pragma once
// Resolving a DOS path on the host, one component at a time from the drive's host
// directory, through the directory indexes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/files/DirectoryCache.h"
#include "host/files/DriveMap.h"
#include "host/files/ErrnoTable.h"
#include "host/files/Freshness.h"
#include "host/system/HostPath.h"

namespace korvan::host {

struct Located {
  // The host directory that holds the last component. Shared with the remembered way
  // that led there, so that a path in a known directory costs no copy of it.
  std::shared_ptr<const std::string> directoryPath;
  const std::string& directory() const { return *directoryPath; }
  DirectoryIndex* index = nullptr;  // its index
  std::string name;  // the last component in its LookupForm; empty when the path names a directory
  Freshness freshness = Freshness::kKnown;
};

class NameResolver {
 public:
  NameResolver(const DriveMap& drives, DirectoryCache& cache) : drives_(drives), cache_(cache) {}

  // Resolves every component but the last. An unmapped drive: path not found; a drive
  // whose directory is missing: not ready; a directory on the way that is missing or is
  // not one: path not found.
  Result<Located> Locate(std::string_view dosPath, Freshness freshness, Operation operation);
  // Where Locate finds a path's last component without walking the path, when a way
  // remembered from an earlier path leads to its directory: that directory and its
  // index, and the component's LookupForm in name. Nothing where Locate would walk it.
  // The directory stands until the next Locate; nothing is shared or copied.
  struct Placed {
    const std::string* directory = nullptr;
    DirectoryIndex* index = nullptr;
  };
  std::optional<Placed> PlaceByWay(std::string_view dosPath, Freshness freshness,
                                   std::string& name);
  // The entry of the last component. A name that a known index lacks is looked for
  // again in the checked index (not so for one as read). Nothing when the directory
  // holds no such entry.
  Result<const IndexEntry*> FindName(Located& located, Operation operation);

 private:
  Result<DirectoryIndex*> Index(const std::string& hostPath, Freshness freshness,
                                Operation operation);
  Result<Located> LocateAnew(std::string_view dosPath, Freshness freshness, Operation operation);

  // Where the directory parts of the last paths located led (a path up to its last
  // separator): paths in the same directories, as a scan asks for them, take it from here
  // as long as the indexes it passed through are unchanged. A checked path is walked
  // anew, each directory on it checked.
  struct LastWay {
    std::shared_ptr<const std::string> directory;
    DirectoryIndex* index = nullptr;
    std::vector<std::pair<const DirectoryIndex*, std::uint64_t>> passed;  // with versions
    std::uint64_t generation = 0;
    bool known = false;
  };
  const LastWay* StandingWay(std::string_view dosDirectory, Freshness freshness);
  // The standing way to a path's directory, its last component's LookupForm in name;
  // null where the path must be walked.
  const LastWay* WayTo(std::string_view dosPath, Freshness freshness, std::string& name);
  // As many as a board has areas, and then some; all forgotten when there are more.
  static constexpr std::size_t kWays = 4096;

  const DriveMap& drives_;
  DirectoryCache& cache_;
  std::unordered_map<std::string, LastWay> ways_;  // by the path's directory part
  std::string wayKey_;                             // the key looked for, kept from lookup to lookup
  // The way found last, looked at first: a scan asks for one directory line after line,
  // and for a waiting upload's area between two of them, which the way before takes.
  const std::pair<const std::string, LastWay>* lastWay_ = nullptr;
  const std::pair<const std::string, LastWay>* wayBefore_ = nullptr;
};

// Whether a failure may come from an index out of date.
bool MayBeStale(const HostError& error);

// Runs attempt with known indexes and, when its failure may come from one out of date,
// once more with checked ones.
template <typename Attempt>
auto WithFreshIndexes(Attempt&& attempt) -> decltype(attempt(Freshness::kKnown)) {
  auto result = attempt(Freshness::kKnown);
  if (result.ok() || !MayBeStale(result.error())) return result;
  return attempt(Freshness::kChecked);
}

}  // namespace korvan::host
