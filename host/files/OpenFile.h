#pragma once
// An open DOS handle: a host descriptor with what DOS tells of it. Its sharing lock, if
// any, lasts as long as the descriptor. Closed at destruction when Close was not called.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "host/files/HostError.h"
#include "host/system/FileLock.h"

namespace korvan::host {

enum class SeekFrom { kStart, kCurrent, kEnd };

// What DOS device information (function 44h, subfunction 00h) tells of a handle.
struct DeviceInformation {
  bool characterDevice = false;
  bool console = false;  // a terminal: the console-input and console-output attributes
  bool raw = false;      // switched to raw mode
};

class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(int descriptor, bool characterDevice, bool console);
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Up to into.size() bytes; 0 at the end of the file.
  Result<std::size_t> Read(std::span<std::uint8_t> into);
  // Up to into.size() bytes from offset, leaving the position where it was.
  Result<std::size_t> ReadAt(std::int64_t offset, std::span<std::uint8_t> into);
  // The count written, fewer than asked when the file system is full. Writing no bytes
  // cuts the file at the current position.
  Result<std::size_t> Write(std::span<const std::uint8_t> bytes);
  // The new position from the start. A character device stays at 0.
  Result<std::int64_t> Seek(std::int64_t offset, SeekFrom from);
  // The file's length as it stands now: as the open found it under its lock, when it was
  // opened to append, else as the file system tells it now.
  Result<std::int64_t> Length();
  // The open found the length while it held the file's lock: the next Length is that.
  void KnowLength(std::int64_t length) { knownLength_ = length; }
  // For a file opened to append: from now on writes land at the position, as for any
  // other open (an append that writes over bytes before the end).
  Status WriteInPlace();

  // An append kept open from one line to the next. The open allows it where the file
  // system stamps every change of a file looked at with a new change time, and a close
  // there reports nothing that the writes did not; lock: the sharing lock it took.
  void AllowKeeping(std::optional<LockKind> lock);
  // After the line's writes, under the lock: the file's status is looked at and kept, and
  // the lock is let go. The look marks the change time as seen, so that whatever changes
  // the file after it (a write, a rename, an attribute, its mode, its links) stamps it
  // anew. False, the lock still held, where the file may not be kept or does not stand
  // as length, the end the writes left, says: the caller closes it.
  bool Keep(std::int64_t length);
  // Takes the lock again, without waiting, and looks at the file: true when it stands
  // exactly as Keep saw it (the next Length is that length, without a look); false when
  // the lock is had by another or anything about the file changed since: the caller
  // closes it and opens the file by its name again.
  bool TakeBackKept();

  DeviceInformation Information() const { return information_; }
  // Raw mode (bit 20h of the device information). The host's devices take no
  // line editing from it, so it is only noted.
  Status SetRawMode();

  Status Close();

 private:
  int descriptor_ = -1;
  DeviceInformation information_;
  std::optional<std::int64_t> knownLength_;
  bool keepable_ = false;
  std::optional<LockKind> lock_;
  // What Keep saw: device, inode, links, mode, length, change and modification times.
  std::optional<std::array<std::int64_t, 9>> kept_;
};

}  // namespace korvan::host
