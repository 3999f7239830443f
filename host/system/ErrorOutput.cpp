/*
 * Sends each line to standard error with write(2) directly, going on after short writes and
 * interruptions and dropping the rest on other failures.
 */
#include "host/system/ErrorOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvan::host {

ErrorOutput ErrorOutput::StandardError(bool quiet) {
  // F_GETFD fails on a descriptor that is not open.
  if (quiet || ::fcntl(STDERR_FILENO, F_GETFD) < 0) return ErrorOutput();
  return ErrorOutput(STDERR_FILENO);
}

void ErrorOutput::WriteLine(std::string_view line) const {
  if (fd_ < 0) return;
  std::string whole(line);
  whole += '\n';
  std::string_view rest = whole;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace korvan::host
