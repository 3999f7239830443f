#pragma once
// Numbered file channels (1 to 255): a file opened for input, output or append, read
// or written in 512-byte blocks, a line at a time with the DOS text conventions (CR or
// CR LF ends a line, 1Ah ends the data, NUL is dropped on reading, every written line
// ends with CR LF). No operation returns an error: every failure is raised.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/files/FileSystem.h"
#include "runtime/channels/FileChannel.h"
#include "runtime/channels/ModeWord.h"
#include "runtime/failure/Failure.h"
#include "runtime/names/FullPath.h"
#include "runtime/text/Text.h"

namespace korvan {

inline constexpr int kMaxLineLength = 32766;

// An append channel's file kept open when the channel closed, its lock let go, so that
// the next append there neither opens it by name nor reads its last bytes again, as
// long as the file stands as the last line left it. The areas of a listing come in any
// order: the files appended to longest ago are closed first, beyond a bound. One record
// for each full path kept in this run, made at its first keep; it holds a file only
// while open is set.
struct KeptAppend {
  host::OpenFile file;
  host::Access access = host::Access::kAppend;
  host::Sharing sharing = host::Sharing::kCompatibility;
  host::Links links = host::Links::kFollow;
  std::string tail;  // the file's last bytes, up to 128
  bool open = false;
  // Closed for the bound once: an append that opens it by name again counts against
  // keeping files.
  bool closedForBound = false;
  std::list<KeptAppend*>::iterator inOrder;  // in the order of use, while open
};

class ChannelTable {
 public:
  ChannelTable(host::FileSystem& files, const DriveQuery& drives);

  // Opens name on the channel. modeWord: the low byte is the mode (1 input, 2 output,
  // 8 append); the high byte an access request in its low nibble (0: by the mode) and
  // the sharing mode in its high nibble (0 compatibility, 40h deny none). recordLength
  // -1 is the 512-byte default. Output cuts the file at the first flush; append writes
  // over a 1Ah in the file's last 128 bytes, or after its end.
  void OpenChannel(std::string_view name, int number, int recordLength, int modeWord,
                   Site where = Site::current());
  // The same for a file that is the program's own: an append (like every output channel)
  // never writes through a symbolic link or into a file that other hard links name; such
  // a name is removed and the file created anew.
  void OpenOwnChannel(std::string_view name, int number, int recordLength, int modeWord,
                      Site where = Site::current());
  // What OpenChannel (ownFile: OpenOwnChannel) would meet, told without opening,
  // creating, removing or locking anything: the failure that open would raise is raised
  // here. Answers the mode the channel would have (an append to a character device
  // writes only).
  ChannelMode ForeseeOpenChannel(std::string_view name, int number, int recordLength, int modeWord,
                                 bool ownFile, Site where = Site::current());
  // Raises the failure ReadChannelFileAt would raise on a channel of that mode.
  static void RequireReadable(ChannelMode mode, Site where = Site::current());

  // Closes each listed channel that is open (an empty list: all), writing what their
  // buffers hold.
  void CloseChannels(std::span<const int> numbers, Site where = Site::current());
  void CloseChannels(std::initializer_list<int> numbers, Site where = Site::current()) {
    CloseChannels(std::span<const int>(numbers.begin(), numbers.size()), where);
  }
  void CloseAll(Site where = Site::current()) { CloseChannels(std::span<const int>(), where); }

  // -1 when no more data can be read from the input channel, else 0.
  std::int16_t ChannelAtEnd(int number, Site where = Site::current());
  // The file's length in bytes, buffered output written first.
  std::int32_t ChannelLength(int number, Site where = Site::current());

  void SelectInputChannel(int number, Site where = Site::current());
  void SelectOutputChannel(int number, Site where = Site::current());
  bool outputSelected() const { return selected_ && selectedForOutput_; }
  std::optional<int> selectedInput() const {
    if (!selected_ || selectedForOutput_) return std::nullopt;
    return selected_;
  }
  // Ends the statement's selection.
  void ReleaseSelection() { selected_.reset(); }

  // One line from the selected input channel into target; the selection is released.
  void ReadChannelLine(Text& target, Site where = Site::current());
  // The text and CR LF to the selected output channel; the selection is released.
  void PrintLine(std::string_view text, Site where = Site::current());

  // The next byte of an input channel, or nothing at the end of its data.
  std::optional<std::uint8_t> ReadChannelByte(int number, Site where = Site::current());
  // Only right after a ReadChannelByte that gave a byte: the next read gives it again.
  void UnreadChannelByte(int number);

  // Up to into.size() bytes of an input or append channel's disk file from offset, read
  // in place: neither the channel's buffer nor an append's write position moves. 0 at the
  // end of the file (for an append, as the channel knows it), and for a character
  // device, which holds nothing to read back.
  std::size_t ReadChannelFileAt(int number, std::int64_t offset, std::span<std::uint8_t> into,
                                Site where = Site::current());
  // For an append channel on a disk file whose data (up to where the append writes) does
  // not end with LF: the bytes of its last line from the last CR or LF on (empty when a
  // CR is last), read back as far as a line can be. Nothing when the data ends with LF or
  // the file is empty.
  std::optional<std::string> UnfinishedLine(int number, Site where = Site::current());
  // The full path the channel was opened on.
  const Text& FullPathOf(int number, Site where = Site::current());

  // Whether a channel of any mode is open on exactly this full path.
  bool IsOpenOn(std::string_view fullPath) const;
  bool IsOpen(int number) const { return Find(number) != nullptr; }

 private:
  // The open channel of the number, or null.
  FileChannel* Find(int number) const {
    return number >= 0 && number < kNumbers ? channels_[static_cast<std::size_t>(number)].get()
                                            : nullptr;
  }
  FileChannel& OpenNumbered(int number, Site where) {
    FileChannel* const channel = Find(number);
    if (channel == nullptr) RaiseFailure(failure::kBadFileNameOrNumber, where);
    return *channel;
  }
  FileChannel& Writable(int number, Site where);
  // The full path, mode and links of an open, checked as the open checks them.
  struct OpenPlan {
    Text fullPath;
    OpenMode open;
    host::Links links;
  };
  OpenPlan PlanOpen(std::string_view name, int number, int recordLength, int modeWord, bool ownFile,
                    Site where) const;
  void Open(std::string_view name, int number, int recordLength, int modeWord, bool ownFile,
            Site where);
  host::DeviceInformation SystemForesee(const Text& fullPath, ChannelMode mode, host::Access access,
                                        host::Sharing sharing, host::Links links, Site where);
  host::OpenFile SystemOpen(const Text& fullPath, ChannelMode mode, host::Access access,
                            host::Sharing sharing, host::Links links, Site where);
  // known: the file's last bytes, as this run's last line there left them; taken from.
  void PositionForAppend(FileChannel& channel, std::string* known, Site where);
  std::int64_t ReadLastBytes(FileChannel& channel, std::int64_t length, std::string& into,
                             Site where);
  // The bytes of the last line before the append position, when the data there does not
  // end with LF.
  std::optional<std::string> LastLineBefore(int number, FileChannel& channel, Site where);
  // Whether the input channel has a byte of data at bufferPos (a block read when the
  // buffer is used up); at the end of the data dataLeft is cleared.
  bool HasByte(FileChannel& channel, Site where) {
    if (channel.bufferPos < channel.bufferFill && channel.dataLeft &&
        channel.buffer[channel.bufferPos] != kEndOfFileMark) {
      return true;
    }
    return HasByteAfterRead(channel, where);
  }
  // The same where the buffer is used up, holds a 1Ah next or the data has ended.
  bool HasByteAfterRead(FileChannel& channel, Site where);
  std::optional<std::uint8_t> ReadByte(FileChannel& channel, Site where);
  void WriteByte(FileChannel& channel, std::uint8_t byte, Site where);
  void Flush(FileChannel& channel, Site where);
  [[noreturn]] void EndAfterShortWrite(FileChannel& channel, std::int64_t lengthBefore, Site where);
  void CloseOne(int number, Site where);

  // Keeps the closing channel's file open where it may be; false where it is to be closed.
  bool KeepOpen(FileChannel& channel);
  // The record of files kept for appends on fullPath, or null when none was kept yet.
  KeptAppend* FindKept(const Text& fullPath);
  // The file the record keeps, locked again and standing as it was left, moved to file:
  // false when it keeps none, or it changed (it is closed then).
  bool TakeBackKept(KeptAppend& kept, const OpenMode& open, host::Links links,
                    host::OpenFile& file);
  // The record no longer keeps its file (the caller has it, or closes it).
  void LetGo(KeptAppend& kept);
  void CloseKept();

  host::FileSystem& files_;
  const DriveQuery& drives_;
  // The open channels by number. A closed channel's record is kept in spare_, its
  // buffers' storage with it, for the next open.
  static constexpr int kNumbers = 256;
  std::array<std::unique_ptr<FileChannel>, kNumbers> channels_;
  std::size_t openCount_ = 0;
  std::unique_ptr<FileChannel> spare_;
  std::optional<int> selected_;
  bool selectedForOutput_ = false;
  Text lineScratch_;  // the line ReadChannelLine builds
  std::unordered_map<Text, KeptAppend> keptByPath_;
  std::list<KeptAppend*> kept_;    // the open ones, the one appended to last first
  std::list<KeptAppend*> unused_;  // places in that list not in use now
  // Where a run meets more areas than files are kept, in no order that the bound serves,
  // a kept file costs more than it saves: the appends to files closed for the bound that
  // are opened by name again, against those that found their file kept. While the
  // former are the more, no further file is kept.
  std::size_t foundKept_ = 0;
  std::size_t reopenedAfterBound_ = 0;
};

}  // namespace korvan
