#include "host/files/DirectoryCache.h"

#include <cerrno>
#include <chrono>

namespace korvan::host {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kFineMargin = 100'000'000;                  // 100 ms
constexpr std::int64_t kCoarseMargin = 2 * kNanosecondsPerSecond;  // 2 s

}  // namespace

bool StampSettled(const DirectoryStamp& stamp, std::int64_t readSeconds,
                  std::int64_t readNanoseconds) {
  const std::int64_t margin = stamp.nanoseconds == 0 ? kCoarseMargin : kFineMargin;
  const std::int64_t age =
      (readSeconds - stamp.seconds) * kNanosecondsPerSecond + (readNanoseconds - stamp.nanoseconds);
  return age > margin;
}

Result<DirectoryIndex*> DirectoryCache::ReadInto(const std::string& hostPath, Operation operation) {
  ++generation_;
  const auto readAt = std::chrono::system_clock::now().time_since_epoch();
  Result<DirectoryIndex> read = DirectoryIndex::Read(hostPath, operation, volumes_);
  ++readings_;
  if (!read.ok()) {
    indexes_.erase(hostPath);
    return read.error();
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(readAt);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt - seconds);
  read.value().Trust(StampSettled(read.value().stamp(), seconds.count(), nanoseconds.count()));
  read.value().NumberReading(generation_);
  std::unique_ptr<DirectoryIndex>& slot = indexes_[hostPath];
  slot = std::make_unique<DirectoryIndex>(std::move(read.value()));
  return slot.get();
}

Result<DirectoryIndex*> DirectoryCache::Known(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  if (found != indexes_.end()) return found->second.get();
  return ReadInto(hostPath, operation);
}

Result<DirectoryIndex*> DirectoryCache::Checked(const std::string& hostPath, Operation operation) {
  const auto found = indexes_.find(hostPath);
  if (found == indexes_.end()) return ReadInto(hostPath, operation);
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
  DirectoryIndex& index = *found->second;
  if (index.trusted() && index.stamp() == facts.value().stamp) return &index;
  return ReadInto(hostPath, operation);
}

}  // namespace korvan::host
