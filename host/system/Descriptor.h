#pragma once
// A host file descriptor owned by one scope: closed on every way out but the ones that
// close it on purpose (Close, which says whether the close succeeded) or hand it on
// (Release).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvan::host {

class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (descriptor_ >= 0) ::close(descriptor_);
      descriptor_ = other.Release();
    }
    return *this;
  }

  int get() const { return descriptor_; }
  int Release() { return std::exchange(descriptor_, -1); }
  // 0, or the errno of a failed close.
  int Close() { return ::close(Release()) == 0 ? 0 : errno; }

 private:
  int descriptor_;
};

// How a file that a move reads is opened: read-only, and without waiting, should a fifo
// stand where a file was.
inline constexpr int kReadWithoutWaiting = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A regular file held open for reading (opened with kReadWithoutWaiting), with what
// fstat told of it when it was opened: a file that a search has opened for the caller
// who reads it next.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(int descriptor, const struct stat& info) : descriptor_(descriptor), info_(info) {}

  bool held() const { return descriptor_.get() >= 0; }
  const struct stat& info() const { return info_; }
  int Release() { return descriptor_.Release(); }

 private:
  Descriptor descriptor_;
  struct stat info_ {};
};

// open(2), made again while a signal interrupts it: the descriptor, or -1 with errno.
inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace korvan::host
