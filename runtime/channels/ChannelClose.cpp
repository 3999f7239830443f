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
  for (int number = 0; number < kNumbers && openCount_ > 0; ++number) CloseOne(number, where);
  CloseKept();
}

// The record leaves the table before anything is written, so a channel whose last
// write fails is closed all the same and is not tried again by the end of the run.
void ChannelTable::CloseOne(int number, Site where) {
  if (Find(number) == nullptr) return;
  std::unique_ptr<FileChannel> record = std::move(channels_[static_cast<std::size_t>(number)]);
  --openCount_;
  if (selected_ == number) ReleaseSelection();
  FileChannel& channel = *record;
  const host::DosVersion& version = files_.version();
  // The descriptor is this channel's alone and goes with the close, so where it was left
  // matters to no one: it is not sought to the end first.
  if (channel.mode != ChannelMode::kInput) Flush(channel, where);
  if (!KeepOpen(channel)) {
    const host::Status closed = channel.file.Close();
    if (!closed.ok()) RaiseRefusal(closed.error(), version, channel.isDevice, where);
  }
  spare_ = std::move(record);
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
  KeptAppend& kept = channel.kept != nullptr ? *channel.kept : keptByPath_[channel.fullPath];
  if (kept.open) {
    (void)kept.file.Close();
    LetGo(kept);
  }
  kept.file = std::move(channel.file);
  kept.access = channel.access;
  kept.sharing = channel.sharing;
  kept.links = channel.links;
  kept.tail.swap(channel.before);
  // First in the order of use, in a place of the list left by another if there is one.
  if (unused_.empty()) {
    kept_.push_front(&kept);
  } else {
    kept_.splice(kept_.begin(), unused_, unused_.begin());
    kept_.front() = &kept;
  }
  kept.inOrder = kept_.begin();
  kept.open = true;
  while (kept_.size() > bound) {
    KeptAppend& last = *kept_.back();
    (void)last.file.Close();
    LetGo(last);
    last.closedForBound = true;
  }
  return true;
}

KeptAppend* ChannelTable::FindKept(const Text& fullPath) {
  const auto found = keptByPath_.find(fullPath);
  return found == keptByPath_.end() ? nullptr : &found->second;
}

void ChannelTable::LetGo(KeptAppend& kept) {
  unused_.splice(unused_.begin(), kept_, kept.inOrder);
  kept.open = false;
}

bool ChannelTable::TakeBackKept(KeptAppend& kept, const OpenMode& open, host::Links links,
                                host::OpenFile& file) {
  if (!kept.open) {
    if (kept.closedForBound) ++reopenedAfterBound_;
    return false;
  }
  LetGo(kept);
  if (kept.access == open.access && kept.sharing == open.sharing && kept.links == links &&
      kept.file.TakeBackKept()) {
    ++foundKept_;
    file = std::move(kept.file);
    return true;
  }
  // Renamed, removed, cut, written to by another, its attributes or mode changed, or
  // locked by another: it is opened by its name again, as any other append is.
  (void)kept.file.Close();
  return false;
}

void ChannelTable::CloseKept() {
  while (!kept_.empty()) {
    KeptAppend& kept = *kept_.front();
    (void)kept.file.Close();
    LetGo(kept);
  }
}

}  // namespace korvan
