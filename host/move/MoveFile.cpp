/*
 * Moves a file by the cheapest way that cannot overwrite: a rename first, and a copy only when the
 * rename reports EXDEV. The helpers hand back 0 or an errno, which becomes a MoveOutcome at the
 * point where a move gives up. The copy path keeps the source until a finished copy has its final
 * name, so a stop midway can leave both files. The recovery function recognises that state by the
 * facts the copy path preserves, so the two must change together.
 */
#include "host/move/MoveFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/system/Descriptor.h"

namespace korvan::host {

// The errno itself stays in MoveOutcome::error, so this grouping loses no detail: EDQUOT, for
// example, gives kDiskFull with EDQUOT beside it.
MoveRefusal MoveRefusalOf(int error) {
  switch (error) {
    case 0:
      return MoveRefusal::kNone;
    case EEXIST:
    case ENOTEMPTY:
      return MoveRefusal::kExists;
    case ENOENT:
    case ENOTDIR:
      return MoveRefusal::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return MoveRefusal::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MoveRefusal::kDiskFull;
    default:
      return MoveRefusal::kOther;
  }
}

namespace {

MoveOutcome Refused(int error) {
  return MoveOutcome{false, MoveRefusalOf(error), error};
}

// Purely textual: "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A rename that fails when the destination exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors are final, EXDEV among them, which MoveWithoutReplacing needs unchanged to choose
  // the copy.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

int CopyContents(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // A write may take less than asked: if 40000 of 65536 bytes go out, the next round writes the
    // remaining 25536.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      // Without this, a write that takes nothing would repeat for ever.
      if (put == 0) return ENOSPC;
      done += put;
    }
  }
}

MoveOutcome CopyAcross(const std::string& source, const std::string& destination) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Refused(errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return Refused(errno);
  struct stat existing {};
  // lstat also sees a dangling symbolic link as an existing name. This check only spares a useless
  // copy; the later rename still decides.
  if (::lstat(destination.c_str(), &existing) == 0) return Refused(EEXIST);

  const std::string directory = DirectoryOf(destination);
  std::string temporary = directory + "/" + kMoveTemporaryPrefix + "XXXXXX";
  // mkstemp writes the chosen letters into the string, so from here on it holds the real name.
  // Being in the destination's directory keeps the final rename within one directory.
  Descriptor out(::mkstemp(temporary.data()));
  if (out.get() < 0) return Refused(errno);
  int error = CopyContents(in.get(), out.get());
  // The mask drops the file type bits: 0100644 becomes 0644.
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 07777) != 0) error = errno;
  const timespec times[2] = {info.st_atim, info.st_mtim};
  // Set after the contents, because writing changes the modification time, which
  // FinishInterruptedMove compares.
  if (error == 0 && ::futimens(out.get(), times) != 0) error = errno;
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  if (error == 0) error = out.Close();
  if (error == 0) error = RenameNoReplace(temporary, destination);
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Refused(error);
  }
  SyncDirectory(directory);
  if (::unlink(source.c_str()) != 0) {
    // The source cannot go: take the copy back, so the file stands in one place only.
    const int refused = errno;
    ::unlink(destination.c_str());
    SyncDirectory(directory);
    // The errno saved from the source's unlink, since the clean-up calls may have changed it.
    return Refused(refused);
  }
  SyncDirectory(DirectoryOf(source));
  return MoveOutcome{true, MoveRefusal::kNone, 0};
}

// Reads from the current offsets and fills the second buffer to the length of the first read, so
// short reads do not count as differences. A read error gives false, which keeps the source.
bool SameBytes(int first, int second) {
  std::vector<char> a(1 << 16);
  std::vector<char> b(1 << 16);
  for (;;) {
    const ssize_t got = ::read(first, a.data(), a.size());
    if (got < 0) return false;
    std::size_t have = 0;
    while (have < static_cast<std::size_t>(got)) {
      const ssize_t more = ::read(second, b.data() + have, static_cast<std::size_t>(got) - have);
      if (more <= 0) return false;
      have += static_cast<std::size_t>(more);
    }
    // The first file has ended; one more byte in the second would make it longer.
    if (got == 0) return ::read(second, b.data(), 1) == 0;
    if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
}

}  // namespace

MoveOutcome FinishInterruptedMove(const std::string& source, const std::string& destination) {
  const MoveOutcome exists = Refused(EEXIST);
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor to(::open(destination.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0 || to.get() < 0) return exists;
  struct stat a {};
  struct stat b {};
  if (::fstat(from.get(), &a) != 0 || ::fstat(to.get(), &b) != 0) return exists;
  // Different devices rule out two hard links to one file. These cheap checks come before any
  // contents are read.
  const bool sameFacts = S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev != b.st_dev &&
                         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
                         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
  if (!sameFacts || !SameBytes(from.get(), to.get())) return exists;
  if (::unlink(source.c_str()) != 0) return Refused(errno);
  SyncDirectory(DirectoryOf(source));
  return MoveOutcome{true, MoveRefusal::kNone, 0};
}

MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& destination) {
  const int error = RenameNoReplace(source, destination);
  if (error == 0) return MoveOutcome{true, MoveRefusal::kNone, 0};
  if (error != EXDEV) return Refused(error);
  return CopyAcross(source, destination);
}

}  // namespace korvan::host
