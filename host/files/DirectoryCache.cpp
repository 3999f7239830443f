/*
 * Answers requests for directory indexes from slots kept by host path, and decides whether a slot
 * may still be used or its directory must be read again. A request that must be current first
 * takes in the queued change notices, which mark slots, and then looks at its slot: a changed one
 * is read again, a watched one is used as it stands, an unwatched one is compared with its
 * directory's stamp. An index pointer handed out earlier dies when its slot is read again or
 * erased.
 */
#include "host/files/DirectoryCache.h"

#include <cerrno>
#include <chrono>

#include "host/system/HostPath.h"

namespace korvan::host {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kFineMargin = 100'000'000;                  // 100 ms
constexpr std::int64_t kCoarseMargin = 2 * kNanosecondsPerSecond;  // 2 s

}  // namespace

bool StampSettled(const DirectoryStamp& stamp, std::int64_t readSeconds,
                  std::int64_t readNanoseconds) {
  const std::int64_t margin = stamp.nanoseconds == 0 ? kCoarseMargin : kFineMargin;
  // The nanosecond difference may be negative and the sum still holds: a stamp of 10 s 950,000,000
  // ns read at 11 s 0 ns is 50,000,000 ns old, under the 100 ms margin, so it is not settled. A
  // read time before the stamp gives a negative age, which is not settled either.
  const std::int64_t age =
      (readSeconds - stamp.seconds) * kNanosecondsPerSecond + (readNanoseconds - stamp.nanoseconds);
  return age > margin;
}

Result<DirectoryIndex*> DirectoryCache::ReadInto(const std::string& hostPath, Operation operation) {
  // Watched before it is read, so that a change made while it is read is noticed.
  ++generation_;
  bool watched = watch_.Watch(hostPath);
  // Taken before the directory is opened, so a change made during the reading has a stamp too near
  // this time, or past it, to be trusted.
  const auto readAt = std::chrono::system_clock::now().time_since_epoch();
  Result<DirectoryIndex> read = DirectoryIndex::Read(hostPath, operation, volumes_);
  ++readings_;
  if (!read.ok()) {
    if (watched) {
      watch_.Unwatch(hostPath);
      NoLongerWatched(hostPath);
    }
    indexes_.erase(hostPath);
    return read.error();
  }
  // A failed Confirm has dropped the watches below this path too, so their slots must stop relying
  // on notices.
  if (watched && !watch_.Confirm(hostPath, read.value().stamp().device)) {
    watched = false;
    NoLongerWatched(hostPath);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(readAt);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt - seconds);
  read.value().Trust(StampSettled(read.value().stamp(), seconds.count(), nanoseconds.count()));
  Slot& slot = indexes_[hostPath];
  slot.index = std::make_unique<DirectoryIndex>(std::move(read.value()));
  slot.watched = watched;
  slot.changed = false;
  return slot.index.get();
}

void DirectoryCache::NoLongerWatched(const std::string& hostPath) {
  for (auto& [path, slot] : indexes_) {
    if (slot.watched && HostPathWithin(path, hostPath)) {
      slot.watched = false;
      slot.changed = true;
    }
  }
}

Result<DirectoryIndex*> DirectoryCache::Known(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  // A slot marked as changed is returned as it is; this lookup reads only what is missing.
  if (found != indexes_.end()) return found->second.index.get();
  return ReadInto(hostPath, operation);
}

void DirectoryCache::Refresh() {
  changes_.clear();
  const bool whole = watch_.Collect(changes_);
  if (!whole || !changes_.empty()) ++generation_;
  if (!whole) {
    // Notices were lost: nothing read so far is known to be current.
    for (auto& [path, slot] : indexes_) {
      // Unwatched slots need no mark, since their stamps are compared at the next check.
      if (slot.watched) slot.changed = true;
      slot.watched = false;
    }
    return;
  }
  for (const DirectoryWatch::Change& change : changes_) {
    // A plain change concerns the listing of one directory, whose watch goes on. A subtree change
    // means the path may lead elsewhere, so every watched slot at or below it loses its watch.
    if (!change.subtree) {
      const auto found = indexes_.find(change.path);
      if (found != indexes_.end()) found->second.changed = true;
      continue;
    }
    for (auto& [path, slot] : indexes_) {
      if (slot.watched && HostPathWithin(path, change.path)) {
        slot.changed = true;
        slot.watched = false;
      }
    }
  }
}

Result<DirectoryIndex*> DirectoryCache::Current(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  if (found == indexes_.end()) return ReadInto(hostPath, operation);
  Slot& slot = found->second;
  if (slot.changed) return ReadInto(hostPath, operation);
  if (slot.watched) return slot.index.get();
  Result<FileFacts> facts = FactsOfPath(hostPath, operation, Place::kOnTheWay);
  if (!facts.ok()) {
    indexes_.erase(found);
    ++generation_;
    return facts.error();
  }
  if (facts.value().kind != EntryKind::kDirectory) {
    indexes_.erase(found);
    ++generation_;
    return ErrorFromErrno(ENOTDIR, operation, Place::kOnTheWay);
  }
  DirectoryIndex& index = *slot.index;
  if (index.trusted() && index.stamp() == facts.value().stamp) return &index;
  return ReadInto(hostPath, operation);
}

Result<DirectoryIndex*> DirectoryCache::Checked(const std::string& hostPath, Operation operation) {
  Refresh();
  return Current(hostPath, operation);
}

}  // namespace korvan::host
