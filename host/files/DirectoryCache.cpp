#include "host/files/DirectoryCache.h"

#include <cerrno>
#include <chrono>

namespace korvan::host {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kFineMargin = 100'000'000;                  // 100 ms
constexpr std::int64_t kCoarseMargin = 2 * kNanosecondsPerSecond;  // 2 s

// The indexes left in memory until the process ends: still reachable, so that a leak
// check tells them from memory lost.
struct LeftUntilExit {
  std::vector<std::unordered_map<std::string, std::unique_ptr<DirectoryIndex>>> all;
  std::vector<std::unique_ptr<DirectoryIndex>> replaced;
};

LeftUntilExit& Left() {
  static auto* const left = new LeftUntilExit;
  return *left;
}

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

Result<DirectoryIndex*> DirectoryCache::ReadInto(const std::string& hostPath, Operation operation,
                                                 const FileFacts* looked) {
  ++generation_;
  const auto readAt = std::chrono::system_clock::now().time_since_epoch();
  Descriptor kept;
  Result<DirectoryIndex> read = DirectoryIndex::Read(hostPath, operation, volumes_, looked,
                                                     keptCount_ < keepMost_ ? &kept : nullptr);
  ++readings_;
  // A descriptor of an earlier reading is never taken for this one's.
  if (!kept_.empty() || kept.get() >= 0) kept_.erase(hostPath);
  if (!read.ok()) {
    indexes_.erase(hostPath);
    return read.error();
  }
  if (kept.get() >= 0) {
    ++keptCount_;
    kept_.emplace(hostPath, std::move(kept));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(readAt);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt - seconds);
  read.value().Trust(StampSettled(read.value().stamp(), seconds.count(), nanoseconds.count()));
  read.value().NumberReading(generation_);
  // Read under the lock, the held directory's index is as current as a check makes it.
  if (hostPath == held_) heldChecked_ = true;
  std::unique_ptr<DirectoryIndex>& slot = indexes_[hostPath];
  if (keepReplaced_ && slot) Left().replaced.push_back(std::move(slot));
  slot = std::make_unique<DirectoryIndex>(std::move(read.value()));
  return slot.get();
}

void DirectoryCache::ForgetAllUntilExit() {
  Left().all.push_back(std::move(indexes_));
  indexes_.clear();
  kept_.clear();
  ++generation_;
}

Result<DirectoryIndex*> DirectoryCache::Known(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  if (found == indexes_.end()) return ReadInto(hostPath, operation);
  if (found->second->mustBeChecked()) return Checked(hostPath, operation);
  return found->second.get();
}

Result<DirectoryIndex*> DirectoryCache::Checked(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  if (found == indexes_.end()) return ReadInto(hostPath, operation);
  DirectoryIndex& index = *found->second;
  if (index.mustBeChecked()) {
    // A child may have changed the directory. Where the program changed it before, its
    // stamp has moved by its own hand too; where stamps are whole seconds, a change in the
    // same second keeps it: only a reading tells.
    if (index.ChangedSinceStamp() || index.stamp().nanoseconds == 0) {
      return ReadInto(hostPath, operation);
    }
  } else if (HeldAndChecked(hostPath)) {
    return &index;
  }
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
  if (index.trusted() && index.stamp() == facts.value().stamp) {
    index.StampConfirmed();
    if (hostPath == held_) heldChecked_ = true;
    return &index;
  }
  return ReadInto(hostPath, operation, &facts.value());
}

}  // namespace korvan::host
