#pragma once
// What a status call (stat, lstat, fstat) tells of a file, in the parts the host uses.

#include <cstdint>
#include <optional>
#include <string>

namespace korvan::host {

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

enum class FileType : std::uint8_t { kRegular, kDirectory, kCharacterDevice, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  bool ownerMayWrite = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;
  FileTime accessed;
  FileTime modified;

  bool regular() const { return type == FileType::kRegular; }
  // The same file: one device, one inode.
  bool SameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The status of the file a path names, symbolic links followed; nothing, with errno
// set, when it cannot be had.
std::optional<FileStatus> StatusOfPath(const std::string& path);
// The same for a symbolic link itself.
std::optional<FileStatus> StatusOfLink(const std::string& path);
// The status of an open descriptor.
std::optional<FileStatus> StatusOfDescriptor(int descriptor);

}  // namespace korvan::host
