/*
 * Opens files with a retry after an interrupting signal, and gives each descriptor one owner that
 * closes it. The value -1 stands for owning nothing: Release leaves it behind, and the destructor
 * and move assignment skip it.
 */
#include "host/system/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvan::host {

namespace {
constexpr int kReadWithoutWaiting = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}  // namespace

Descriptor::~Descriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test, a move onto itself would close the descriptor and then keep its stale
  // number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.Release();
  }
  return *this;
}

int Descriptor::Close() {
  // Released before the close, so the destructor does not close the number again even when this
  // close fails.
  return ::close(Release()) == 0 ? 0 : errno;
}

int OpenRetrying(const char* path, int flags, unsigned mode) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, static_cast<mode_t>(mode));
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int OpenWithoutWaiting(const std::string& path, LastLink link) {
  return OpenRetrying(path.c_str(),
                      kReadWithoutWaiting | (link == LastLink::kRefused ? O_NOFOLLOW : 0));
}

int OpenWithoutWaitingAt(int directory, const char* name) {
  int descriptor;
  do {
    descriptor = ::openat(directory, name, kReadWithoutWaiting);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

void ReadWaiting(int descriptor) {
  // Only the flags of the open are set, so none other is lost.
  ::fcntl(descriptor, F_SETFL, kReadWithoutWaiting & ~O_NONBLOCK);
}

}  // namespace korvan::host
