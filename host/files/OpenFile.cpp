/*
 * Wraps one host descriptor with the answers a DOS handle gives: an empty write sets the file's
 * length, and a character device has position and length 0. A file can also be kept open between
 * uses: AllowKeeping permits it, Keep stamps the file and lets its lock go, and TakeBackKept takes
 * the lock again and accepts the file only if the stamp still fits. The length seen then is left
 * for the next Length call.
 */
#include "host/files/OpenFile.h"

#include <fcntl.h>
#include <sys/file.h>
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

// The source is left with -1, so only one of the two objects closes the descriptor.
OpenFile::OpenFile(OpenFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      information_(other.information_),
      knownLength_(other.knownLength_),
      keepable_(other.keepable_),
      lock_(other.lock_),
      kept_(other.kept_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    information_ = other.information_;
    knownLength_ = other.knownLength_;
    keepable_ = other.keepable_;
    lock_ = other.lock_;
    kept_ = other.kept_;
  }
  return *this;
}

namespace {

Place PlaceOf(const DeviceInformation& information) {
  return information.characterDevice ? Place::kCharacterDevice : Place::kName;
}

// All that a look tells of a file and that anything done to it changes.
std::array<std::int64_t, 9> Stamp(const struct stat& status) {
  // The access time is left out, as a mere read may move it. The change time is there for a
  // rewrite of the same length whose modification time was set back.
  return {static_cast<std::int64_t>(status.st_dev),
          static_cast<std::int64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_nlink),
          static_cast<std::int64_t>(status.st_mode),
          static_cast<std::int64_t>(status.st_size),
          status.st_ctim.tv_sec,
          status.st_ctim.tv_nsec,
          status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec};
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
    // The file position stays where it was, so a following Read or Write is not disturbed.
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
    // A file of 100 bytes with its position at 40 is cut to 40; with its position at 150 it grows
    // to 150, the new bytes reading as zero.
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
      // What was written stands: if 600 of 1000 bytes were taken and the next call ends here, the
      // answer is 600 and no error.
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
  // The exchange empties the noted length, so it answers one call and later ones ask the host.
  if (const std::optional<std::int64_t> known = std::exchange(knownLength_, std::nullopt)) {
    return *known;
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return ErrorFromErrno(errno, Operation::kSeek);
  return static_cast<std::int64_t>(status.st_size);
}

Status OpenFile::WriteInPlace() {
  const int flags = ::fcntl(descriptor_, F_GETFL);
  // While O_APPEND is set, a write goes to the end of the file whatever the position. F_SETFL sets
  // the status flags as a whole, so the present ones are read first and passed back without it.
  if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_APPEND) != 0) {
    return ErrorFromErrno(errno, Operation::kSeek);
  }
  return Done{};
}

void OpenFile::AllowKeeping(std::optional<LockKind> lock) {
  keepable_ = true;
  lock_ = lock;
}

bool OpenFile::Keep(std::int64_t length) {
  kept_.reset();
  if (!keepable_ || descriptor_ < 0) return false;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return false;
  // A file no name reaches any more, or one another program wrote to meanwhile, is
  // closed as it would be without keeping.
  if (!S_ISREG(status.st_mode) || status.st_nlink == 0 || status.st_size != length) return false;
  // The status was read while the lock was still held, so a change another program makes once it
  // is released differs from the stamp.
  if (lock_ && ::flock(descriptor_, LOCK_UN) != 0) return false;
  kept_ = Stamp(status);
  return true;
}

bool OpenFile::TakeBackKept() {
  const std::optional<std::array<std::int64_t, 9>> kept = std::exchange(kept_, std::nullopt);
  if (!kept || descriptor_ < 0) return false;
  // The lock comes before the look, so that a program honouring it cannot change the file in
  // between. If 20 bytes were added to a file kept at 500, the size is now 520 and the file is
  // refused.
  if (lock_ && LockWithoutWaiting(descriptor_, *lock_) != 0) return false;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || Stamp(status) != *kept) return false;
  knownLength_ = static_cast<std::int64_t>(status.st_size);
  return true;
}

Status OpenFile::SetRawMode() {
  information_.raw = true;
  return Done{};
}

Status OpenFile::Close() {
  // Cleared before the close, whatever its outcome: the number may soon belong to another file,
  // which the destructor or a second Close must not close.
  const int descriptor = std::exchange(descriptor_, -1);
  if (descriptor < 0) return Done{};
  // Linux releases the descriptor even when close is interrupted: no second try.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return ErrorFromErrno(errno, Operation::kClose, PlaceOf(information_));
  }
  return Done{};
}

}  // namespace korvan::host
