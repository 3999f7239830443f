#include "host/files/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/files/ErrnoTable.h"

namespace korvan::host {

OpenFile::OpenFile(int descriptor, bool characterDevice, bool console) : descriptor_(descriptor) {
  information_.characterDevice = characterDevice;
  information_.console = console;
}

OpenFile::~OpenFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      information_(other.information_),
      knownLength_(other.knownLength_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    information_ = other.information_;
    knownLength_ = other.knownLength_;
  }
  return *this;
}

namespace {

Place PlaceOf(const DeviceInformation& information) {
  return information.characterDevice ? Place::kCharacterDevice : Place::kName;
}

}  // namespace

Result<std::size_t> OpenFile::Read(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t count = ::read(descriptor_, into.data(), into.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return ErrorFromErrno(errno, Operation::kRead, PlaceOf(information_));
  }
}

Result<std::size_t> OpenFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t count =
        ::pread(descriptor_, into.data(), into.size(), static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return ErrorFromErrno(errno, Operation::kRead, PlaceOf(information_));
  }
}

Result<std::size_t> OpenFile::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    if (information_.characterDevice) return std::size_t{0};
    const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
    if (position < 0) return ErrorFromErrno(errno, Operation::kTruncate);
    while (::ftruncate(descriptor_, position) != 0) {
      if (errno != EINTR) return ErrorFromErrno(errno, Operation::kTruncate);
    }
    return std::size_t{0};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count == 0 || EndsWriteShort(errno)) {
      break;
    } else if (errno != EINTR) {
      return ErrorFromErrno(errno, Operation::kWrite, PlaceOf(information_));
    }
  }
  return written;
}

Result<std::int64_t> OpenFile::Seek(std::int64_t offset, SeekFrom from) {
  if (information_.characterDevice) return std::int64_t{0};
  const int whence = from == SeekFrom::kStart     ? SEEK_SET
                     : from == SeekFrom::kCurrent ? SEEK_CUR
                                                  : SEEK_END;
  const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (position < 0) return ErrorFromErrno(errno, Operation::kSeek);
  return static_cast<std::int64_t>(position);
}

Result<std::int64_t> OpenFile::Length() {
  if (information_.characterDevice) return std::int64_t{0};
  if (const std::optional<std::int64_t> known = std::exchange(knownLength_, std::nullopt)) {
    return *known;
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return ErrorFromErrno(errno, Operation::kSeek);
  return static_cast<std::int64_t>(status.st_size);
}

Status OpenFile::WriteInPlace() {
  const int flags = ::fcntl(descriptor_, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_APPEND) != 0) {
    return ErrorFromErrno(errno, Operation::kSeek);
  }
  return Done{};
}

Status OpenFile::SetRawMode() {
  information_.raw = true;
  return Done{};
}

Status OpenFile::Close() {
  const int descriptor = std::exchange(descriptor_, -1);
  if (descriptor < 0) return Done{};
  // Linux releases the descriptor even when close is interrupted: no second try.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return ErrorFromErrno(errno, Operation::kClose, PlaceOf(information_));
  }
  return Done{};
}

}  // namespace korvan::host
