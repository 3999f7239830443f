#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <thread>

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"
#include "runtime/channels/ModeWord.h"

namespace korvan {

namespace {

constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr int kLooksAtAnEnd = 4;
constexpr auto kWhileAWriteEnds = std::chrono::milliseconds(1);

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

ChannelTable::OpenPlan ChannelTable::PlanOpen(std::string_view name, int number, int recordLength,
                                              int modeWord, bool ownFile, Site where) const {
  if (AsksForSharing(modeWord) && !files_.version().AtLeast(3, 0)) {
    RaiseFailure(failure::kAdvancedFeature, where);
  }
  if (name.empty()) RaiseFailure(failure::kBadFileNameOrNumber, where);
  const bool deviceChannel = NamesDeviceChannel(name);
  Text fullPath;
  if (!deviceChannel) {
    // A name refused here is the one a failure is about, as the file an open meets is.
    files_.NoteAtHand(name);
    FullPath full = MakeFullPath(name, drives_, where);
    files_.NoteAtHand(full.path);
    if (full.isPattern) RaiseFailure(failure::kBadFileName, where);
    fullPath = std::move(full.path);
  }
  if (number == -1) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (number < 1 || number > 255) RaiseFailure(failure::kBadFileNameOrNumber, where);
  if (IsOpen(number)) RaiseFailure(failure::kFileAlreadyOpen, where);
  if (recordLength == 0 || recordLength < -1) RaiseFailure(failure::kIllegalFunctionCall, where);
  const std::optional<OpenMode> open = DecodeModeWord(modeWord);
  if (!open) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (deviceChannel) RaiseFailure(failure::kDeviceUnavailable, where);
  if (open->mode != ChannelMode::kInput && IsOpenOn(fullPath)) {
    RaiseFailure(failure::kFileAlreadyOpen, where);
  }
  // Output cuts the file it reaches, so it never reaches one through a link; the
  // program's own output file is made anew rather than cut.
  const bool ownName =
      open->mode == ChannelMode::kOutput || (ownFile && open->mode == ChannelMode::kAppend);
  const host::Links links = ownFile && open->mode == ChannelMode::kOutput ? host::Links::kAnew
                            : ownName ? host::Links::kOwnNameOnly
                                      : host::Links::kFollow;
  return OpenPlan{std::move(fullPath), *open, links};
}

ChannelMode ChannelTable::ForeseeOpenChannel(std::string_view name, int number, int recordLength,
                                             int modeWord, bool ownFile, Site where) {
  const OpenPlan plan = PlanOpen(name, number, recordLength, modeWord, ownFile, where);
  const host::DeviceInformation opened = SystemForesee(
      plan.fullPath, plan.open.mode, plan.open.access, plan.open.sharing, plan.links, where);
  return opened.characterDevice && plan.open.mode == ChannelMode::kAppend ? ChannelMode::kOutput
                                                                          : plan.open.mode;
}

void Recycle(FileChannel& channel) {
  std::vector<std::uint8_t> buffer = std::move(channel.buffer);
  Text fullPath = std::move(channel.fullPath);
  std::string overwritten = std::move(channel.overwritten);
  std::string before = std::move(channel.before);
  channel = FileChannel();
  // Only the bytes a channel has put in its buffer are ever read from it: the buffer
  // keeps its size, so that an open of the same record length sizes nothing.
  fullPath.clear();
  overwritten.clear();
  before.clear();
  channel.buffer = std::move(buffer);
  channel.fullPath = std::move(fullPath);
  channel.overwritten = std::move(overwritten);
  channel.before = std::move(before);
}

void ChannelTable::Open(std::string_view name, int number, int recordLength, int modeWord,
                        bool ownFile, Site where) {
  OpenPlan plan = PlanOpen(name, number, recordLength, modeWord, ownFile, where);
  const OpenMode& open = plan.open;
  Text& fullPath = plan.fullPath;
  const host::Links links = plan.links;

  // The record of the channel closed last, made as new, or a new one. Until it is in
  // the table, a failure closes its file with it.
  std::unique_ptr<FileChannel> record = std::move(spare_);
  if (record) {
    Recycle(*record);
  } else {
    record = std::make_unique<FileChannel>();
  }
  FileChannel& channel = *record;
  // An append to a file this run appended to before goes on through the descriptor its
  // last line left, where the file still stands as that line left it.
  std::string* tail = nullptr;
  if (open.access == host::Access::kAppend) {
    channel.kept = FindKept(fullPath);
    if (channel.kept != nullptr && TakeBackKept(*channel.kept, open, links, channel.file)) {
      tail = &channel.kept->tail;
    }
  }
  if (tail == nullptr)
    channel.file = SystemOpen(fullPath, open.mode, open.access, open.sharing, links, where);
  channel.number = number;
  channel.mode = open.mode;
  channel.atEnd = open.access == host::Access::kAppend;
  channel.access = open.access;
  channel.sharing = open.sharing;
  channel.links = links;
  channel.fullPath.swap(fullPath);
  try {
    const std::size_t block =
        recordLength == -1 ? kChannelBlock : static_cast<std::size_t>(recordLength);
    channel.buffer.resize(channel.mode == ChannelMode::kInput ? std::max(block, kInputReadAhead)
                                                              : block);
  } catch (const std::bad_alloc&) {
    RaiseFailure(failure::kOutOfMemory, where);
  }
  if (channel.file.Information().characterDevice) {
    channel.isDevice = true;
    if (!channel.file.SetRawMode().ok()) RaiseFailure(failure::kDeviceIoError, where);
    channel.buffer.resize(1);
    if (channel.mode == ChannelMode::kAppend) channel.mode = ChannelMode::kOutput;
  } else if (channel.mode == ChannelMode::kOutput) {
    channel.truncatePending = true;
  } else if (channel.mode == ChannelMode::kAppend) {
    PositionForAppend(channel, tail, where);
  }
  channels_[static_cast<std::size_t>(number)] = std::move(record);
  ++openCount_;
}

std::size_t AppendOffsetIn(std::string_view tail) {
  const std::size_t start = tail.size() > kAppendLookBack ? tail.size() - kAppendLookBack : 0;
  const std::size_t mark = tail.find(static_cast<char>(kEndOfFile), start);
  return mark == std::string_view::npos ? tail.size() : mark;
}

// The write position of an append: the first 1Ah among the file's last 128 bytes, or
// the end, found while the open holds the file's lock. Only those bytes are read, in one
// read, unless known (the file stands as this run's last line there left it); the ones
// before the position are kept for UnfinishedLine.
void ChannelTable::PositionForAppend(FileChannel& channel, std::string* known, Site where) {
  const host::DosVersion& version = files_.version();
  const host::Result<std::int64_t> length = channel.file.Length();
  if (!length.ok()) RaiseRefusal(length.error(), version, false, where);
  std::int64_t position = length.value();
  // The file's last bytes, then those before the position.
  std::string& tail = channel.before;
  tail.clear();
  if (length.value() > 0) {
    std::int64_t start = 0;
    if (known != nullptr) {
      tail.swap(*known);
      start = length.value() - static_cast<std::int64_t>(tail.size());
    } else {
      start = ReadLastBytes(channel, length.value(), tail, where);
    }
    const std::size_t mark = AppendOffsetIn(tail);
    position = start + static_cast<std::int64_t>(mark);
    if (mark != tail.size()) {
      // The 1Ah and what follows it: the appended lines will write over them.
      channel.overwritten.assign(tail, mark);
      tail.resize(mark);
      if (channel.atEnd) {
        const host::Status inPlace = channel.file.WriteInPlace();
        if (!inPlace.ok()) RaiseRefusal(inPlace.error(), version, false, where);
        channel.atEnd = false;
      }
    }
  }
  if (!channel.atEnd) {
    const host::Result<std::int64_t> placed = channel.file.Seek(position, host::SeekFrom::kStart);
    if (!placed.ok()) RaiseRefusal(placed.error(), version, false, where);
  }
  channel.appendFrom = position;
  channel.writePosition = position;
  channel.fileLength = length.value();
  channel.bufferPos = 0;
  channel.bufferFill = 0;
  channel.dataLeft = true;
}

// The last bytes of a file of length bytes, as many as an append looks back, in one read;
// where they start.
std::int64_t ChannelTable::ReadLastBytes(FileChannel& channel, std::int64_t length,
                                         std::string& into, Site where) {
  const std::int64_t start =
      std::max<std::int64_t>(0, length - static_cast<std::int64_t>(kAppendLookBack));
  into.resize(static_cast<std::size_t>(length - start));
  const host::Result<std::size_t> got = channel.file.ReadAt(
      start, std::span(reinterpret_cast<std::uint8_t*>(into.data()), into.size()));
  if (!got.ok()) RaiseRefusal(got.error(), files_.version(), false, where);
  into.resize(got.value());
  return start;
}

std::optional<std::string> ChannelTable::UnfinishedLine(int number, Site where) {
  FileChannel& channel = OpenNumbered(number, where);
  if (channel.mode != ChannelMode::kAppend || channel.isDevice) return std::nullopt;
  // Another program may be appending as this one looks: the line it is writing is not
  // one left unfinished (a write that crosses a page shows its first part a moment
  // before the rest). The end is looked at again a moment later, until it stands still.
  for (int look = 0;; ++look) {
    std::optional<std::string> line = LastLineBefore(number, channel, where);
    if (!line || !channel.atEnd || look == kLooksAtAnEnd) return line;
    std::this_thread::sleep_for(kWhileAWriteEnds);
    const host::Result<std::int64_t> length = channel.file.Length();
    if (!length.ok()) RaiseRefusal(length.error(), files_.version(), false, where);
    if (length.value() == channel.appendFrom) return line;
    const std::int64_t start = ReadLastBytes(channel, length.value(), channel.before, where);
    channel.appendFrom = start + static_cast<std::int64_t>(channel.before.size());
    channel.fileLength = channel.appendFrom;
  }
}

std::optional<std::string> ChannelTable::LastLineBefore(int number, FileChannel& channel,
                                                        Site where) {
  if (channel.appendFrom == 0) return std::nullopt;
  if (!channel.before.empty() && channel.before.back() == '\n') return std::nullopt;
  std::string line = channel.before;
  std::int64_t start = channel.appendFrom - static_cast<std::int64_t>(line.size());
  constexpr std::size_t kReadBack = 4096;
  for (;;) {
    if (!line.empty()) {
      if (line.back() == '\n') return std::nullopt;
      const std::size_t end = line.find_last_of("\r\n");
      if (end != std::string::npos) return line.substr(end + 1);
    }
    // No line is longer than a text: a line longer still is no line of this program's.
    if (start == 0 || line.size() > static_cast<std::size_t>(kMaxTextLength) + 2) return line;
    const std::int64_t from =
        std::max<std::int64_t>(0, start - static_cast<std::int64_t>(kReadBack));
    std::string chunk(static_cast<std::size_t>(start - from), '\0');
    const std::size_t got = ReadChannelFileAt(
        number, from, std::span(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size()),
        where);
    chunk.resize(got);
    if (got == 0) return line;
    line.insert(0, chunk);
    start = from;
  }
}

bool ChannelTable::IsOpenOn(std::string_view fullPath) const {
  std::size_t seen = 0;
  for (const std::unique_ptr<FileChannel>& channel : channels_) {
    if (seen == openCount_) break;
    if (!channel) continue;
    if (channel->fullPath == fullPath) return true;
    ++seen;
  }
  return false;
}

}  // namespace korvan
