/*
 * Writes notes to standard error as whole lines, each with a priority mark when that descriptor is
 * the journal's stream. StandardError settles once whether to write and whether to mark, and the
 * object keeps both answers. WriteLine builds its line with AddLine and passes it to WriteLines; a
 * caller with several lines can use those two directly.
 */
#include "host/system/ErrorOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

namespace korvan::host {

namespace {

// Whether the setting names the device and inode of the open descriptor.
bool NamesDescriptor(std::string_view setting, int fd) {
  const std::size_t colon = setting.find(':');
  if (colon == std::string_view::npos) return false;
  const auto number = [](std::string_view digits, std::uintmax_t& value) {
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // from_chars stops at the first character that is no digit, so stop == end refuses trailing
    // text: "8:12x" matches nothing.
    return !digits.empty() && error == std::errc() && stop == end;
  };
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  if (!number(setting.substr(0, colon), device) || !number(setting.substr(colon + 1), inode)) {
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return static_cast<std::uintmax_t>(status.st_dev) == device &&
         static_cast<std::uintmax_t>(status.st_ino) == inode;
}

}  // namespace

ErrorOutput ErrorOutput::StandardError(bool quiet,
                                       const std::optional<std::string>& journalStream) {
  // F_GETFD changes nothing and fails on a descriptor that is not open.
  if (quiet || ::fcntl(STDERR_FILENO, F_GETFD) < 0) return ErrorOutput();
  return ErrorOutput(STDERR_FILENO,
                     journalStream && NamesDescriptor(*journalStream, STDERR_FILENO));
}

void ErrorOutput::WriteLine(std::string_view line, NotePriority priority) const {
  if (fd_ < 0) return;
  std::string whole;
  AddLine(whole, line, priority);
  WriteLines(whole);
}

void ErrorOutput::AddLine(std::string& lines, std::string_view line, NotePriority priority) const {
  if (journal_) {
    lines += '<';
    // One digit holds every priority: a kWarning note "low" becomes "<4>low".
    lines += static_cast<char>('0' + static_cast<int>(priority));
    lines += '>';
  }
  lines += line;
  lines += '\n';
}

void ErrorOutput::WriteLines(std::string_view lines) const {
  if (fd_ < 0) return;
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // Any other failure, or a write that takes nothing, drops the rest instead of looping on it.
    if (n <= 0) return;
    // A short write is carried on: 10 bytes taken of 30 leave 20 for the next turn.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace korvan::host
