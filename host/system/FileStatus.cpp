/*
 * Turns the answer of stat, lstat or fstat into the host's own FileStatus. The three calls differ
 * only in how they name the file; StatusOf does the conversion for all of them.
 */
#include "host/system/FileStatus.h"

#include <sys/stat.h>

namespace korvan::host {

namespace {

FileTime TimeOf(const timespec& time) {
  return FileTime{static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

FileStatus StatusOf(const struct stat& status) {
  FileStatus facts;
  // Fifos, sockets, block devices and symbolic links match no branch and keep the default kOther.
  if (S_ISREG(status.st_mode)) {
    facts.type = FileType::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    facts.type = FileType::kDirectory;
  } else if (S_ISCHR(status.st_mode)) {
    facts.type = FileType::kCharacterDevice;
  }
  // The mask drops the file type bits: mode 0100644 becomes 0644.
  facts.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
  // This is the owner's mode bit alone, not whether the current process may write.
  facts.ownerMayWrite = (status.st_mode & S_IWUSR) != 0;
  facts.device = static_cast<std::uint64_t>(status.st_dev);
  facts.inode = static_cast<std::uint64_t>(status.st_ino);
  facts.links = static_cast<std::uint64_t>(status.st_nlink);
  facts.size = static_cast<std::int64_t>(status.st_size);
  facts.accessed = TimeOf(status.st_atim);
  facts.modified = TimeOf(status.st_mtim);
  return facts;
}

}  // namespace

std::optional<FileStatus> StatusOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return StatusOf(status);
}

std::optional<FileStatus> StatusOfLink(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return StatusOf(status);
}

std::optional<FileStatus> StatusOfDescriptor(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return StatusOf(status);
}

}  // namespace korvan::host
