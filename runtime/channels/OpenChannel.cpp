/*
 * Opens a numbered channel on a file and works out where its output begins. Both public entry
 * points pass through one private routine, which checks the arguments in a fixed order, makes the
 * system open, sizes the buffer and then prepares the channel for its mode. The channel joins the
 * table as the last step, so a failure raised earlier leaves the number free. Each refusal is
 * thrown with the caller's site.
 */
#include <algorithm>
#include <array>
#include <new>

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"
#include "runtime/channels/ModeWord.h"

namespace korvan {

namespace {

constexpr std::size_t kAppendLookBack = 128;
constexpr std::uint8_t kEndOfFile = 0x1A;

// KYBD:, SCRN:, CONS:, COM1:, COM2:, LPT1: to LPT3: and PIPE: name device channels,
// which are not provided.
bool NamesDeviceChannel(std::string_view name) {
  constexpr std::array<std::string_view, 9> kDevices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                        "LPT1", "LPT2", "LPT3", "PIPE"};
  // The colon must be the fifth character: COM1:9600 names a device, while plain COM1 goes on as a
  // file name.
  if (name.size() < 5 || name[4] != ':') return false;
  const Text device = UpperText(name.substr(0, 4));
  return std::find(kDevices.begin(), kDevices.end(), device) != kDevices.end();
}

}  // namespace

ChannelTable::ChannelTable(host::FileSystem& files, const DriveQuery& drives)
    : files_(files), drives_(drives) {}

void ChannelTable::OpenChannel(std::string_view name, int number, int recordLength, int modeWord,
                               Site where) {
  Open(name, number, recordLength, modeWord, false, where);
}

void ChannelTable::OpenOwnChannel(std::string_view name, int number, int recordLength, int modeWord,
                                  Site where) {
  Open(name, number, recordLength, modeWord, true, where);
}

void ChannelTable::Open(std::string_view name, int number, int recordLength, int modeWord,
                        bool ownFile, Site where) {
  // The order of these checks decides which failure is reported when several apply, so moving one
  // changes what the user sees.
  if (AsksForSharing(modeWord) && !files_.version().AtLeast(3, 0)) {
    RaiseFailure(failure::kAdvancedFeature, where);
  }
  if (name.empty()) RaiseFailure(failure::kBadFileNameOrNumber, where);
  const bool deviceChannel = NamesDeviceChannel(name);
  Text fullPath(name);
  if (!deviceChannel) {
    // Device names skip this step and keep the name as given; a file name must become one full
    // path without wildcards.
    FullPath full = MakeFullPath(name, drives_, where);
    if (full.isPattern) RaiseFailure(failure::kBadFileName, where);
    fullPath = std::move(full.path);
  }
  // -1 gives failure 5, while other numbers outside 1 to 255, such as 0 or 256, give 52.
  if (number == -1) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (number < 1 || number > 255) RaiseFailure(failure::kBadFileNameOrNumber, where);
  if (IsOpen(number)) RaiseFailure(failure::kFileAlreadyOpen, where);
  // -1 asks for the default block size. What else passes is positive, which the cast to size_t
  // below relies on.
  if (recordLength == 0 || recordLength < -1) RaiseFailure(failure::kIllegalFunctionCall, where);
  const std::optional<OpenMode> open = DecodeModeWord(modeWord);
  if (!open) RaiseFailure(failure::kIllegalFunctionCall, where);
  // Raised only after the other arguments have passed: SCRN: with record length 0 gives 5, not 68.
  if (deviceChannel) RaiseFailure(failure::kDeviceUnavailable, where);
  // An input open may share a path with open channels; output and the other modes may not,
  // whatever mode the earlier channel has.
  if (open->mode != ChannelMode::kInput && IsOpenOn(fullPath)) {
    RaiseFailure(failure::kFileAlreadyOpen, where);
  }

  FileChannel channel;
  // Output cuts the file it reaches, so it never reaches one through a link; the
  // program's own output file is made anew rather than cut.
  const bool ownName =
      open->mode == ChannelMode::kOutput || (ownFile && open->mode == ChannelMode::kAppend);
  // Three cases: the program's own output gets kAnew, other output and the program's own append
  // get kOwnNameOnly, and the rest get kFollow.
  const host::Links links = ownFile && open->mode == ChannelMode::kOutput ? host::Links::kAnew
                            : ownName ? host::Links::kOwnNameOnly
                                      : host::Links::kFollow;
  channel.file = SystemOpen(fullPath, open->mode, open->access, open->sharing, links, where);
  channel.number = number;
  channel.mode = open->mode;
  // Moved only now, because SystemOpen above still reads the path.
  channel.fullPath = std::move(fullPath);
  try {
    const std::size_t block =
        recordLength == -1 ? kChannelBlock : static_cast<std::size_t>(recordLength);
    // For input the record length can enlarge the buffer but not bring it below kInputReadAhead.
    channel.buffer.resize(channel.mode == ChannelMode::kInput ? std::max(block, kInputReadAhead)
                                                              : block);
  } catch (const std::bad_alloc&) {
    RaiseFailure(failure::kOutOfMemory, where);
  }
  // A character device has no end to look for or old contents to cut, so it takes one-byte
  // buffering and append turns into plain output.
  if (channel.file.Information().characterDevice) {
    channel.isDevice = true;
    if (!channel.file.SetRawMode().ok()) RaiseFailure(failure::kDeviceIoError, where);
    channel.buffer.resize(1);
    if (channel.mode == ChannelMode::kAppend) channel.mode = ChannelMode::kOutput;
  } else if (channel.mode == ChannelMode::kOutput) {
    // Only noted here; the open itself returns with the cut still to be made.
    channel.truncatePending = true;
  } else if (channel.mode == ChannelMode::kAppend) {
    PositionForAppend(channel, where);
  }
  channels_.emplace(number, std::move(channel));
}

// The write position of an append: the first 1Ah among the file's last 128 bytes, or
// the end. Only those bytes are read, in one read.
void ChannelTable::PositionForAppend(FileChannel& channel, Site where) {
  const host::DosVersion& version = files_.version();
  // This seek gives the length and also leaves the file at its end, so a file without a mark needs
  // no second seek.
  const host::Result<std::int64_t> length = channel.file.Seek(0, host::SeekFrom::kEnd);
  if (!length.ok()) RaiseRefusal(length.error(), version, false, where);
  std::int64_t position = length.value();
  if (length.value() > 0) {
    // A file of 300 bytes is read from offset 172; one of 50 bytes is read whole from 0.
    const std::int64_t start =
        std::max<std::int64_t>(0, length.value() - static_cast<std::int64_t>(kAppendLookBack));
    std::array<std::uint8_t, kAppendLookBack> tail{};
    const std::size_t wanted = static_cast<std::size_t>(length.value() - start);
    const host::Result<std::size_t> got =
        channel.file.ReadAt(start, std::span<std::uint8_t>(tail.data(), wanted));
    if (!got.ok()) RaiseRefusal(got.error(), version, false, where);
    // A read may return less than was wanted, so the search and the saved bytes stop at what
    // arrived.
    const auto end = tail.begin() + static_cast<std::ptrdiff_t>(got.value());
    const auto mark = std::find(tail.begin(), end, kEndOfFile);
    if (mark != end) {
      // With start 172 and the mark at index 28, the position is 200 and 100 bytes are kept as
      // overwritten.
      position = start + (mark - tail.begin());
      // The 1Ah and what follows it: the appended lines will write over them.
      channel.overwritten.assign(mark, end);
      const host::Result<std::int64_t> placed = channel.file.Seek(position, host::SeekFrom::kStart);
      if (!placed.ok()) RaiseRefusal(placed.error(), version, false, where);
    }
  }
  channel.writePosition = position;
  // The full length, even when the write position lies before it.
  channel.fileLength = length.value();
  channel.bufferPos = 0;
  channel.bufferFill = 0;
  channel.dataLeft = true;
}

bool ChannelTable::IsOpenOn(std::string_view fullPath) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [&](const auto& entry) { return entry.second.fullPath == fullPath; });
}

}  // namespace korvan
