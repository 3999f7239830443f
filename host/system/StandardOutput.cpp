/*
 * Collects output in memory and writes it to the descriptor once 64 KiB have gathered, or when
 * Flush is called, as the destructor does.
 */
#include "host/system/StandardOutput.h"

#include <unistd.h>

#include <cerrno>

namespace korvan::host {

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

void StandardOutput::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBlock) Flush();
}

void StandardOutput::Flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    // A signal that interrupts the write before any byte went out is no failure, so the same rest
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // ignored, as on the PC
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

}  // namespace korvan::host
