// Writing: the output selection, lines, bytes through the block buffer, and the flush.

#include <algorithm>
#include <cstring>

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"

namespace korvan {

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

FileChannel& ChannelTable::Writable(int number, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode == ChannelMode::kInput) RaiseFailure(failure::kBadFileMode, where);
  return channel;
}

void ChannelTable::SelectOutputChannel(int number, Site where) {
  Writable(number, where);
  selected_ = number;
  selectedForOutput_ = true;
}

void ChannelTable::PrintLine(std::string_view text, Site where) {
  const std::optional<int> number = outputSelected() ? selected_ : std::nullopt;
  ReleaseSelection();
  if (!number) RaiseFailure(failure::kBadFileNameOrNumber, where);
  FileChannel& channel = OpenNumbered(*number, where);
  if (channel.isDevice) {
    for (char c : text) WriteByte(channel, static_cast<std::uint8_t>(c), where);
  } else {
    // As byte by byte: the buffer is flushed whenever it is full and another byte comes.
    while (!text.empty()) {
      if (channel.bufferPos == channel.buffer.size()) Flush(channel, where);
      const std::size_t count = std::min(text.size(), channel.buffer.size() - channel.bufferPos);
      std::memcpy(channel.buffer.data() + channel.bufferPos, text.data(), count);
      channel.bufferPos += count;
      text.remove_prefix(count);
    }
  }
  WriteByte(channel, kCarriageReturn, where);
  WriteByte(channel, kLineFeed, where);
}

void ChannelTable::WriteByte(FileChannel& channel, std::uint8_t byte, Site where) {
  if (channel.isDevice && byte == kEndOfFile) return;
  if (channel.bufferPos == channel.buffer.size()) Flush(channel, where);
  channel.buffer[channel.bufferPos++] = byte;
}

void ChannelTable::Flush(FileChannel& channel, Site where) {
  const host::DosVersion& version = files_.version();
  if (channel.truncatePending) {
    channel.truncatePending = false;
    const host::Result<std::size_t> cut = channel.file.Write({});
    if (!cut.ok()) RaiseRefusal(cut.error(), version, channel.isDevice, where);
    channel.fileLength = channel.writePosition;
  }
  if (channel.bufferPos == 0) return;
  const std::size_t count = channel.bufferPos;
  const host::Result<std::size_t> written =
      channel.file.Write(std::span<const std::uint8_t>(channel.buffer.data(), count));
  if (!written.ok()) RaiseRefusal(written.error(), version, channel.isDevice, where);
  if (written.value() < count) {
    // Written at the end as it stood: the file ended where the write began, and a write
    // that put nothing there leaves nothing to take away.
    std::int64_t lengthBefore = channel.fileLength;
    if (channel.atEnd) {
      const host::Result<std::int64_t> after = channel.file.Seek(0, host::SeekFrom::kCurrent);
      lengthBefore = after.ok() && written.value() > 0
                         ? after.value() - static_cast<std::int64_t>(written.value())
                         : -1;
    }
    EndAfterShortWrite(channel, lengthBefore, where);
  }
  if (channel.mode == ChannelMode::kAppend && !channel.isDevice) {
    // What the file now holds just before where the next write goes.
    channel.before.append(reinterpret_cast<const char*>(channel.buffer.data()), count);
    if (channel.before.size() > kAppendLookBack) {
      channel.before.erase(0, channel.before.size() - kAppendLookBack);
    }
    channel.appendFrom = channel.writePosition + static_cast<std::int64_t>(count);
  }
  channel.bufferPos = 0;
  channel.writePosition += static_cast<std::int64_t>(count);
  channel.fileLength = std::max(channel.fileLength, channel.writePosition);
  channel.overwritten.erase(0, std::min(count, channel.overwritten.size()));
}

// The disk is full. What the short write put on disk is taken away again (the file is cut
// back to its length before it, and bytes it overwrote are put back), so no torn line
// stays; then the channel is closed and released, its buffer lost.
void ChannelTable::EndAfterShortWrite(FileChannel& channel, std::int64_t lengthBefore, Site where) {
  const bool device = channel.isDevice;
  if (!device) {
    if (lengthBefore >= 0 && channel.file.Seek(lengthBefore, host::SeekFrom::kStart).ok()) {
      (void)channel.file.Write({});
    }
    if (!channel.overwritten.empty() &&
        channel.file.Seek(channel.writePosition, host::SeekFrom::kStart).ok()) {
      (void)channel.file.Write(BytesOf(channel.overwritten));
    }
  }
  (void)channel.file.Close();
  const int number = channel.number;
  if (Find(number) == &channel) {
    channels_[static_cast<std::size_t>(number)].reset();
    --openCount_;
  }
  if (selected_ == number) ReleaseSelection();
  RaiseFailure(device ? failure::kDeviceIoError : failure::kDiskFull, where);
}

}  // namespace korvan
