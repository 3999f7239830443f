// Reading: bytes through the block buffer, the end test, and lines.

#include <array>
#include <cstring>

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"

namespace korvan {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

// The bytes that end a run of plain line bytes.
constexpr auto kDecides = [] {
  std::array<bool, 256> decides{};
  for (const std::uint8_t byte : {kNul, kLineFeed, kCarriageReturn, kEndOfFile})
    decides[byte] = true;
  return decides;
}();

// The first byte from start on that needs a decision, or end. Eight bytes are looked at
// together: every byte that decides lies below 1Bh, and a word with none below it is
// passed whole.
const std::uint8_t* NextDecidingByte(const std::uint8_t* start, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  constexpr std::uint64_t kBelow = kOnes * (kEndOfFile + 1);
  const std::uint8_t* at = start;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (((word - kBelow) & ~word & kHighBits) == 0) continue;
    for (int byte = 0; byte < 8; ++byte) {
      if (kDecides[at[byte]]) return at + byte;
    }
  }
  while (at != end && !kDecides[*at]) ++at;
  return at;
}

}  // namespace

std::size_t ChannelTable::ReadChannelFileAt(int number, std::int64_t offset,
                                            std::span<std::uint8_t> into, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  RequireReadable(channel.mode, where);
  if (channel.isDevice) return 0;
  // An append holds the only writing lock, so its file ends where the channel knows it
  // ends: nothing is read past that.
  if (channel.mode == ChannelMode::kAppend && offset >= channel.fileLength) return 0;
  const host::Result<std::size_t> got = channel.file.ReadAt(offset, into);
  if (!got.ok()) RaiseRefusal(got.error(), files_.version(), false, where);
  return got.value();
}

void ChannelTable::RequireReadable(ChannelMode mode, Site where) {
  if (mode == ChannelMode::kOutput) RaiseFailure(failure::kBadFileMode, where);
}

const Text& ChannelTable::FullPathOf(int number, Site where) {
  return OpenNumbered(number, where).fullPath;
}

bool ChannelTable::HasByteAfterRead(FileChannel& channel, Site where) {
  if (!channel.dataLeft) return false;
  if (channel.bufferPos == channel.bufferFill) {
    const host::Result<std::size_t> count = channel.file.Read(channel.buffer);
    if (!count.ok()) RaiseRefusal(count.error(), files_.version(), channel.isDevice, where);
    if (count.value() == 0) {
      channel.dataLeft = false;
      return false;
    }
    channel.bufferFill = count.value();
    channel.bufferPos = 0;
  }
  if (channel.buffer[channel.bufferPos] == kEndOfFile && !channel.isDevice) {
    // Nothing from the first 1Ah of a file on is data.
    channel.dataLeft = false;
    return false;
  }
  return true;
}

std::optional<std::uint8_t> ChannelTable::ReadByte(FileChannel& channel, Site where) {
  if (!HasByte(channel, where)) return std::nullopt;
  return channel.buffer[channel.bufferPos++];
}

std::optional<std::uint8_t> ChannelTable::ReadChannelByte(int number, Site where) {
  return ReadByte(OpenNumbered(number, where), where);
}

void ChannelTable::UnreadChannelByte(int number) {
  FileChannel* const channel = Find(number);
  if (channel != nullptr && channel->bufferPos > 0) --channel->bufferPos;
}

std::int16_t ChannelTable::ChannelAtEnd(int number, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kInput) RaiseFailure(failure::kBadFileMode, where);
  return HasByte(channel, where) ? 0 : -1;
}

void ChannelTable::SelectInputChannel(int number, Site where) {
  const FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kInput) RaiseFailure(failure::kInputPastEnd, where);
  selected_ = number;
  selectedForOutput_ = false;
}

// CR ends a line, and a LF right after it belongs to that line end. A LF alone ends no
// line, and a CR right after one or more LFs is part of the line too. NUL is dropped.
// The bytes between two that need a decision (NUL, LF, CR, 1Ah) are taken from the
// buffer a run at a time; a byte is used up exactly when reading it byte by byte would
// use it up, the one that makes a line too long included.
void ChannelTable::ReadChannelLine(Text& target, Site where) {
  const std::optional<int> number = selectedInput();
  ReleaseSelection();
  if (!number) RaiseFailure(failure::kIllegalFunctionCall, where);
  FileChannel& channel = OpenNumbered(*number, where);
  if (!HasByte(channel, where)) RaiseFailure(failure::kInputPastEnd, where);
  {
    // Most lines are plain bytes up to a CR with a byte after it in the buffer: taken in
    // one piece, with nothing left that could fail.
    const std::uint8_t* const start = channel.buffer.data() + channel.bufferPos;
    const std::uint8_t* const end = channel.buffer.data() + channel.bufferFill;
    const std::uint8_t* const stop = NextDecidingByte(start, end);
    if (end - stop >= 2 && *stop == kCarriageReturn && stop - start <= kMaxLineLength) {
      target.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(stop - start));
      channel.bufferPos += static_cast<std::size_t>(stop - start) + 1;
      // A 1Ah after the CR is met by the next look for a byte.
      if (stop[1] == kLineFeed) ++channel.bufferPos;
      return;
    }
  }
  // Else the line is built apart, so that target keeps its value when the read fails;
  // the two swap their storage at the end, and both keep what they have allocated.
  Text& line = lineScratch_;
  line.clear();
  const auto append = [&](const std::uint8_t* bytes, std::size_t count) {
    const std::size_t room = static_cast<std::size_t>(kMaxLineLength) - line.size();
    if (count > room) {
      channel.bufferPos += room + 1;
      RaiseFailure(failure::kIllegalFunctionCall, where);
    }
    line.append(reinterpret_cast<const char*>(bytes), count);
    channel.bufferPos += count;
  };
  bool afterLineFeed = false;
  do {
    const std::uint8_t* const start = channel.buffer.data() + channel.bufferPos;
    const std::uint8_t* const end = channel.buffer.data() + channel.bufferFill;
    const std::uint8_t* const stop = NextDecidingByte(start, end);
    if (stop != start) {
      append(start, static_cast<std::size_t>(stop - start));
      afterLineFeed = false;
    }
    if (stop == end) continue;
    const std::uint8_t byte = *stop;
    if (byte == kNul) {
      ++channel.bufferPos;
    } else if (byte == kCarriageReturn && !afterLineFeed) {
      ++channel.bufferPos;
      if (HasByte(channel, where) && channel.buffer[channel.bufferPos] == kLineFeed) {
        ++channel.bufferPos;
      }
      break;
    } else if (byte == kEndOfFile && !channel.isDevice) {
      channel.dataLeft = false;  // the end of the data; HasByte below answers no
    } else {
      append(stop, 1);
      afterLineFeed = byte == kLineFeed;
    }
  } while (HasByte(channel, where));
  target.swap(line);
}

}  // namespace korvan
