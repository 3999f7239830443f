#pragma once
// An open DOS handle: a host descriptor with what DOS tells of it. Its sharing lock, if
// any, lasts as long as the descriptor. Closed at destruction when Close was not called.

#include <cstdint>
#include <optional>
#include <span>

#include "host/files/HostError.h"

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

  DeviceInformation Information() const { return information_; }
  // Raw mode (bit 20h of the device information). The host's devices take no
  // line editing from it, so it is only noted.
  Status SetRawMode();

  Status Close();

 private:
  int descriptor_ = -1;
  DeviceInformation information_;
  std::optional<std::int64_t> knownLength_;
};

}  // namespace korvan::host
