#pragma once
// One open file channel: its mode, its host handle and its block buffer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/FileSystem.h"
#include "host/files/OpenFile.h"
#include "runtime/text/Text.h"

namespace korvan {

struct KeptAppend;

enum class ChannelMode : std::uint8_t { kInput = 1, kOutput = 2, kAppend = 8 };

inline constexpr std::size_t kChannelBlock = 512;
// The byte that ends the data of a file.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
// How far back from a file's end an append looks for a 1Ah.
inline constexpr std::size_t kAppendLookBack = 128;
// What an input channel on a disk file reads at a time. Reading ahead further than a
// block changes nothing that is read: a listing of a hundred thousand lines costs a
// hundred and twenty reads instead of sixteen thousand.
inline constexpr std::size_t kInputReadAhead = 64 * 1024;

struct FileChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::kInput;
  host::OpenFile file;
  bool isDevice = false;         // a character device: a buffer of one byte, 1Ah never written
  bool dataLeft = true;          // input: the end of the data has not been met
  bool truncatePending = false;  // output: the old contents are cut off at the first flush
  std::vector<std::uint8_t> buffer;
  std::size_t bufferFill = 0;  // input: valid bytes in the buffer
  std::size_t bufferPos = 0;   // input: the next byte; output: bytes collected
  Text fullPath;               // for the already-open test
  // As the open asked: the access, the sharing mode and the links it follows.
  host::Access access = host::Access::kRead;
  host::Sharing sharing = host::Sharing::kCompatibility;
  host::Links links = host::Links::kFollow;
  // Output and append on a disk file: where the next flush writes, and the bytes the
  // file held from there on when it was opened (an append overwrites them), so that a
  // short write can be undone.
  std::int64_t writePosition = 0;
  std::string overwritten;
  // The file's length as this channel has made it, for reading back what the file held
  // when the channel was opened.
  std::int64_t fileLength = 0;
  // Append: each write lands at the file's end as it stands then (the file may be
  // appended to by programs that take no lock), unless it writes over a 1Ah.
  // appendFrom: the end found at the open, then where the last write ended; before: the
  // bytes just before it (the last 128 of the file when it is written at its end).
  bool atEnd = false;
  std::int64_t appendFrom = 0;
  std::string before;
  // Append: the table's record of this file kept open between appends, where it has one.
  KeptAppend* kept = nullptr;
};

// A closed channel's record made as a new one, its buffers' storage kept for reuse.
void Recycle(FileChannel& channel);

// Where an append writes in a file whose last bytes are tail (at least its last 128, or
// all of it): over the first 1Ah among the file's last 128 bytes, else after its end. The
// offset counts from tail's start.
std::size_t AppendOffsetIn(std::string_view tail);

}  // namespace korvan
