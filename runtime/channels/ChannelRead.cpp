// Reading: bytes through the block buffer, the end test, and lines.

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"

namespace korvan {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

}  // namespace

FileChannel& ChannelTable::OpenNumbered(int number, Site where) {
  const auto found = channels_.find(number);
  if (found == channels_.end()) RaiseFailure(failure::kBadFileNameOrNumber, where);
  return found->second;
}

std::optional<std::uint8_t> ChannelTable::ReadByte(FileChannel& channel, Site where) {
  if (!channel.dataLeft) return std::nullopt;
  if (channel.bufferPos == channel.bufferFill) {
    const host::Result<std::size_t> count = channel.file.Read(channel.buffer);
    if (!count.ok()) RaiseRefusal(count.error(), files_.version(), channel.isDevice, where);
    if (count.value() == 0) {
      channel.dataLeft = false;
      return std::nullopt;
    }
    channel.bufferFill = count.value();
    channel.bufferPos = 0;
  }
  const std::uint8_t byte = channel.buffer[channel.bufferPos++];
  if (byte == kEndOfFile && !channel.isDevice) {
    // Nothing after the first 1Ah of a file is data.
    --channel.bufferPos;
    channel.dataLeft = false;
    return std::nullopt;
  }
  return byte;
}

std::optional<std::uint8_t> ChannelTable::ReadChannelByte(int number, Site where) {
  return ReadByte(OpenNumbered(number, where), where);
}

void ChannelTable::UnreadChannelByte(int number) {
  const auto found = channels_.find(number);
  if (found != channels_.end() && found->second.bufferPos > 0) --found->second.bufferPos;
}

std::int16_t ChannelTable::ChannelAtEnd(int number, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kInput) RaiseFailure(failure::kBadFileMode, where);
  if (!channel.dataLeft || !ReadByte(channel, where)) return -1;
  --channel.bufferPos;
  return 0;
}

void ChannelTable::SelectInputChannel(int number, Site where) {
  const FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kInput) RaiseFailure(failure::kInputPastEnd, where);
  selected_ = number;
  selectedForOutput_ = false;
}

std::optional<int> ChannelTable::selectedInput() const {
  if (!selected_ || selectedForOutput_) return std::nullopt;
  return selected_;
}

// CR ends a line, and a LF right after it belongs to that line end. A LF alone ends no
// line, and a CR right after one or more LFs is part of the line too. NUL is dropped.
void ChannelTable::ReadChannelLine(Text& target, Site where) {
  const std::optional<int> number = selectedInput();
  ReleaseSelection();
  if (!number) RaiseFailure(failure::kIllegalFunctionCall, where);
  FileChannel& channel = OpenNumbered(*number, where);
  std::optional<std::uint8_t> byte = ReadByte(channel, where);
  if (!byte) RaiseFailure(failure::kInputPastEnd, where);
  Text line;
  bool afterLineFeed = false;
  for (; byte; byte = ReadByte(channel, where)) {
    if (*byte == kNul) continue;
    if (*byte == kCarriageReturn && !afterLineFeed) {
      const std::optional<std::uint8_t> next = ReadByte(channel, where);
      if (next && *next != kLineFeed) --channel.bufferPos;
      break;
    }
    if (line.size() == kMaxLineLength) RaiseFailure(failure::kIllegalFunctionCall, where);
    line.push_back(static_cast<char>(*byte));
    afterLineFeed = *byte == kLineFeed;
  }
  target = std::move(line);
}

}  // namespace korvan
