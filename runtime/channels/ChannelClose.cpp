// Measuring and closing channels.

#include <limits>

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
  const host::Status closed = channel.file.Close();
  if (!closed.ok()) RaiseRefusal(closed.error(), version, channel.isDevice, where);
}

}  // namespace korvan
