/*
 * Compares the current directory's owner with root and reports a different owner by name, or by
 * number when the lookup fails.
 */
#include "host/system/Ownership.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace korvan::host {

std::optional<std::string> OtherOwnerOfCurrentDirectoryUnderRoot() {
  if (::geteuid() != 0) return std::nullopt;
  struct stat directory {};
  if (::stat(".", &directory) != 0 || directory.st_uid == 0) return std::nullopt;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give; an entry too big for the buffer ends in the
  // number.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(directory.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return std::string(found->pw_name);
  }
  return std::to_string(directory.st_uid);
}

}  // namespace korvan::host
