#pragma once
// What the host knows of a file system entry, in DOS terms: its kind, the attributes
// its status gives (read-only when the owner may not write; directory), its size and its
// modification time. The attributes stored beside a file (StoredAttributes) are added
// where a lookup needs them.

#include <cstdint>
#include <string>

#include "host/files/ErrnoTable.h"
#include "host/files/HostError.h"
#include "host/system/FileStatus.h"

namespace korvan::host {

namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;  // the owner's write bit is clear, or stored
inline constexpr std::uint8_t kHidden = 0x02;    // stored only
inline constexpr std::uint8_t kSystem = 0x04;    // stored only
inline constexpr std::uint8_t kDirectory = 0x10;
}  // namespace attribute

enum class EntryKind : std::uint8_t { kFile, kDirectory, kCharacterDevice, kOther };

// When a directory was last changed, and which one it is.
struct DirectoryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const DirectoryStamp&) const = default;
};

struct FileFacts {
  EntryKind kind = EntryKind::kOther;
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  DirectoryStamp stamp;  // the modification time too, which DosDateTime makes a DOS date
};

// The facts that a status told.
FileFacts FactsOfStatus(const FileStatus& status);
// The facts of the entry a host path names, symbolic links followed.
Result<FileFacts> FactsOfPath(const std::string& hostPath, Operation operation, Place place);
// The facts of an open descriptor.
Result<FileFacts> FactsOfDescriptor(int descriptor, Operation operation, Place place);

// The DOS date and time of a modification time: local time, kept within the years
// 1980 to 2107 that the layout can hold.
void DosDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

}  // namespace korvan::host
