// Measuring and closing channels.

#include <algorithm>
#include <limits>

#include "host/system/DescriptorLimit.h"
#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"

namespace korvan {

std::int32_t ChannelTable::ChannelLength(int number, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kInput) Flush(channel, where);
  const host::DosVersion& version = files_.version();
  const host::Result<std::int64_t> position = channel.file.Seek(0, host::SeekFrom::kCurrent);
  if (!position.ok()) RaiseRefusal(position.error(), version, channel.isDevice, where);
  const host::Result<std::int64_t> length = channel.file.Seek(0, host::SeekFrom::kEnd);
  if (!length.ok()) RaiseRefusal(length.error(), version, channel.isDevice, where);
  const host::Result<std::int64_t> back =
      channel.file.Seek(position.value(), host::SeekFrom::kStart);
  if (!back.ok()) RaiseRefusal(back.error(), version, channel.isDevice, where);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(length.value(), std::numeric_limits<std::int32_t>::max()));
}

void ChannelTable::CloseChannels(std::span<const int> numbers, Site where) {
  if (!numbers.empty()) {
    for (int number : numbers) CloseOne(number, where);
    return;
  }
  while (!channels_.empty()) CloseOne(channels_.begin()->first, where);
  CloseKept();
}

// The record leaves the table before anything is written, so a channel whose last
// write fails is closed all the same and is not tried again by the end of the run.
void ChannelTable::CloseOne(int number, Site where) {
  auto node = channels_.extract(number);
  if (node.empty()) return;
  if (selected_ == number) ReleaseSelection();
  FileChannel& channel = node.mapped();
  const host::DosVersion& version = files_.version();
  // The descriptor is this channel's alone and goes with the close, so where it was left
  // matters to no one: it is not sought to the end first.
  if (channel.mode != ChannelMode::kInput) Flush(channel, where);
  if (KeepOpen(channel)) return;
  const host::Status closed = channel.file.Close();
  if (!closed.ok()) RaiseRefusal(closed.error(), version, channel.isDevice, where);
}

namespace {

// More than the areas of most boards, and few beside the descriptors a run may hold.
constexpr std::size_t kKeptAppends = 4096;

}  // namespace

bool ChannelTable::KeepOpen(FileChannel& channel) {
  // Only an append written at the file's end, whose last bytes it knows.
  if (channel.mode != ChannelMode::kAppend || channel.isDevice || !channel.atEnd) return false;
  const std::size_t lookBack = static_cast<std::size_t>(
      std::min<std::int64_t>(channel.fileLength, static_cast<std::int64_t>(kAppendLookBack)));
  if (channel.appendFrom != channel.fileLength || channel.before.size() != lookBack) return false;
  const std::size_t bound = std::min(kKeptAppends, host::DescriptorsToKeep());
  if (bound == 0 || reopenedAfterBound_ > foundKept_ + kKeptAppends / 4) return false;
  if (!channel.file.Keep(channel.fileLength)) return false;
  if (const auto found = keptByPath_.find(channel.fullPath); found != keptByPath_.end()) {
    (void)found->second->file.Close();
    kept_.erase(found->second);
    keptByPath_.erase(found);
  }
  kept_.push_front(KeptAppend{channel.fullPath, std::move(channel.file), channel.access,
                              channel.sharing, channel.links, std::move(channel.before)});
  keptByPath_[kept_.front().fullPath] = kept_.begin();
  while (kept_.size() > bound) {
    (void)kept_.back().file.Close();
    keptByPath_.erase(kept_.back().fullPath);
    closedForBound_.insert(kept_.back().fullPath);
    kept_.pop_back();
  }
  return true;
}

std::optional<ChannelTable::KeptAppend> ChannelTable::TakeBackKept(const Text& fullPath,
                                                                   const OpenMode& open,
                                                                   host::Links links) {
  const auto found = keptByPath_.find(fullPath);
  if (found == keptByPath_.end()) {
    if (closedForBound_.contains(fullPath)) ++reopenedAfterBound_;
    return std::nullopt;
  }
  KeptAppend kept = std::move(*found->second);
  kept_.erase(found->second);
  keptByPath_.erase(found);
  if (kept.access == open.access && kept.sharing == open.sharing && kept.links == links &&
      kept.file.TakeBackKept()) {
    ++foundKept_;
    return kept;
  }
  // Renamed, removed, cut, written to by another, its attributes or mode changed, or
  // locked by another: it is opened by its name again, as any other append is.
  (void)kept.file.Close();
  return std::nullopt;
}

void ChannelTable::CloseKept() {
  for (KeptAppend& kept : kept_) (void)kept.file.Close();
  kept_.clear();
  keptByPath_.clear();
}

}  // namespace korvan
