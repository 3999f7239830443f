#include "host/move/MoveSession.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "host/files/DosName.h"
#include "host/files/SameContents.h"
#include "host/system/Descriptor.h"
#include "host/system/FileLock.h"
#include "host/system/HostPath.h"
#include "host/system/LackingCalls.h"

namespace korvan::host {

namespace {

MoveOutcome Refused(int error) {
  return MoveOutcome{false, error};
}

constexpr MoveOutcome kMoved{true, 0};

// Opens a file that a move reads, only when it is a regular file: a fifo, a socket or a
// device is never opened (the non-blocking open covers one put there meanwhile). A file
// the caller has just seen to be a regular one is not looked at again before the open;
// the open descriptor is still checked. The descriptor, or -1 with the errno in error.
int OpenRegular(const std::string& path, FileStatus& info, int& error,
                SourceSeen seen = SourceSeen::kUnseen) {
  error = 0;
  if (seen != SourceSeen::kRegularFile) {
    const std::optional<FileStatus> named = StatusOfPath(path);
    if (!named) {
      error = errno;
      return -1;
    }
    if (!named->regular()) {
      error = EISDIR;
      return -1;
    }
  }
  Descriptor descriptor(OpenWithoutWaiting(path));
  if (descriptor.get() < 0) {
    error = errno;
    return -1;
  }
  const std::optional<FileStatus> opened = StatusOfDescriptor(descriptor.get());
  if (!opened) {
    error = errno;
    return -1;
  }
  info = *opened;
  if (!info.regular()) {
    error = EISDIR;
    return -1;
  }
  return descriptor.Release();
}

}  // namespace

// The source of a move, open and held with a shared lock, so that a program writing it
// under an exclusive lock keeps it from moving and cannot start writing while it moves.
struct MoveSession::Source {
  Source(const std::string& path, SourceSeen seen)
      : descriptor(OpenRegular(path, info, error, seen)) {}
  explicit Source(HeldFile held) : info(held.info()), descriptor(held.Release()) {}
  FileStatus info;
  int error = 0;
  Descriptor descriptor;
};

namespace {

using Source = MoveSession::Source;

// Why the source cannot move, if it cannot.
std::optional<MoveOutcome> RefusalOf(const Source& source) {
  if (source.error != 0) return Refused(source.error);
  const int locked = LockWithoutWaiting(source.descriptor.get(), LockKind::kShared);
  if (locked != 0) return Refused(locked);
  return std::nullopt;
}

// A lock every interpreter takes on a directory before it puts a file there without
// RENAME_NOREPLACE: the name it found free stays free, as far as its own kind goes, until
// the file has it. Another interpreter holds it only for a moment; one that is still held
// after kLockPatience is held by something else (a korvan run holds its own current
// directory for its whole life, and waits for its interpreter; an administrator may hold
// an area), and the move is refused rather than waiting for ever. Such a directory is
// noted in `held`, so that the later moves into it are refused without waiting again. A
// directory on a file system without locks is used without one.
class DirectoryTurn {
 public:
  DirectoryTurn(const std::string& directory, MoveSession::Directories& held)
      : descriptor_(OpenRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_.get() < 0) return;  // the name check that follows says what is wrong
    constexpr auto kLockPatience = std::chrono::seconds(10);
    error_ = LockWaiting(descriptor_.get(), LockKind::kExclusive, kLockPatience);
    if (error_ != EWOULDBLOCK) return;
    if (const std::optional<FileStatus> status = StatusOfDescriptor(descriptor_.get())) {
      held.emplace(status->device, status->inode);
    }
  }
  // 0 when the lock is held or the file system keeps none, else the errno.
  int error() const { return error_; }

 private:
  Descriptor descriptor_;
  int error_ = 0;
};

// Whether a host entry in the directory already has the DOS name of `name`, in any
// spelling that FAT, exFAT and NTFS take for one name (their case folds every case pair
// of code page 437); the errno of a directory that cannot be read, EEXIST for a name in
// use, else 0. The directory is read as it is now, not from any index.
int NameInUse(const std::string& directory, const std::string& name) {
  const std::optional<std::string> wanted = DosSpelling(name);
  const std::string folded = FoldCodePageCase(wanted ? *wanted : name);
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return errno;
  int found = 0;
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view host(entry->d_name);
    if (host == "." || host == "..") continue;
    const std::optional<std::string> dos = DosSpelling(host);
    if (host == name || (dos && FoldCodePageCase(*dos) == folded)) {
      found = EEXIST;
      break;
    }
  }
  if (found == 0 && errno != 0) found = errno;
  ::closedir(listing);
  return found;
}

// The length of a host name in the UTF-16 units that FAT, exFAT and NTFS keep long names
// in (a name that is not UTF-8 counted by its bytes).
std::size_t Utf16Length(std::string_view name) {
  std::size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;  // outside the basic plane: two units
  }
  return units;
}

// The directory entries of a FAT volume that a long name takes (13 UTF-16 units each).
// fusefat spoils a rename onto a name of fewer entries: it clears the entries left over
// with a write that, when they lie past the directory's first cluster, lands in the
// cluster after that first one, in the data of whatever file has it, while the real
// entries keep the old short name on the renamed file's clusters. A rename between names
// of as many entries rewrites them in place, and a rename into another directory makes
// new ones; so a move never renames onto fewer entries within one directory.
constexpr std::size_t kUnitsPerEntry = 13;
std::size_t FatEntries(std::size_t units) {
  return (units + kUnitsPerEntry - 1) / kUnitsPerEntry;
}

// The rename that cannot replace alone: renameat2 RENAME_NOREPLACE; 0, or the errno.
int RenameExclusively(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

// What RenameNoReplace does on a file system without RENAME_NOREPLACE.
int RenameWithoutNoReplace(const std::string& from, const std::string& to,
                           MoveSession::Directories& held);

// A rename that fails when the destination exists: renameat2 RENAME_NOREPLACE. Where the
// file system lacks it, the destination directory is locked against the other
// interpreters and seen, as it is now, to hold no entry of the new name's DOS name in any
// spelling (such a volume may fold more than the file system's own calls tell); then a
// hard link, which cannot replace either, and the removal of the old name once the new
// one stands; where there are no hard links, a plain rename, which shows the whole file
// at once. An empty or partial file never stands under a real name. `held`: as for
// DirectoryTurn.
int RenameNoReplace(const std::string& from, const std::string& to,
                    MoveSession::Directories& held) {
  const int error = RenameExclusively(from, to);
  if (error == 0 || !LacksNoReplace(error)) return error;
  return RenameWithoutNoReplace(from, to, held);
}

int RenameWithoutNoReplace(const std::string& from, const std::string& to,
                           MoveSession::Directories& held) {
  const std::string directory = HostParent(to);
  const DirectoryTurn turn(directory, held);
  if (turn.error() != 0) return turn.error();
  if (const int error = NameInUse(directory, HostBaseName(to)); error != 0) return error;
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(to.c_str());  // the file stays where it was, and only there
    return error;
  }
  if (!LacksHardLinks(errno)) return errno;
  // A rename within one directory onto a name of fewer FAT entries (FatEntries above):
  // the file is copied instead, as across file systems.
  if (HostParent(from) == directory &&
      FatEntries(Utf16Length(HostBaseName(to))) < FatEntries(Utf16Length(HostBaseName(from)))) {
    return EXDEV;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The length of a temporary copy's name: as many FAT entries as the name it is renamed to
// (FatEntries above), and no more than the longest name a host takes.
std::size_t TemporaryLength(const std::string& finalName) {
  constexpr std::size_t kLongestName = 255;
  const std::size_t prefix = std::strlen(kMoveTemporaryPrefix);
  const std::size_t units = std::max(Utf16Length(finalName), prefix + 1);
  return std::min(FatEntries(units) * kUnitsPerEntry, std::max(units, kLongestName));
}

// Creates the temporary copy of a move into `directory` that will be renamed to
// `finalName`, its letters picked by random; its descriptor, or -1 with errno. `path`
// gets its name.
int CreateTemporary(const std::string& directory, const std::string& finalName, std::string& path,
                    std::mt19937& random) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t free = TemporaryLength(finalName) - std::strlen(kMoveTemporaryPrefix);
  // A single letter has few choices (FAT names know no case): each is tried in turn.
  const std::size_t tries = free == 1 ? kLetters.size() : 100;
  const std::size_t start = random() % kLetters.size();
  for (std::size_t attempt = 0; attempt < tries; ++attempt) {
    std::string name = kMoveTemporaryPrefix;
    for (std::size_t i = 0; i < free; ++i) {
      const std::size_t pick = free == 1 ? start + attempt : random();
      name += kLetters[pick % kLetters.size()];
    }
    path = JoinHostPath(directory, name);
    const int descriptor = OpenRetrying(
        path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
}

// The errors by which a file system says it keeps no Unix modes (FAT through fusefat);
// there a copy has the modes the mount gives every file.
bool LacksModes(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

void SyncDirectory(const std::string& directory) {
  Descriptor descriptor(OpenRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() >= 0) ::fsync(descriptor.get());
}

int CopyContents(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return ENOSPC;
      done += put;
    }
  }
}

MoveOutcome CopyAcross(const Source& source, const std::string& sourcePath,
                       const std::string& destination, MoveSession::Directories& held,
                       std::mt19937& random) {
  struct stat existing {};
  if (::lstat(destination.c_str(), &existing) == 0) return Refused(EEXIST);

  const std::string directory = HostParent(destination);
  std::string temporary;
  Descriptor out(CreateTemporary(directory, HostBaseName(destination), temporary, random));
  if (out.get() < 0) return Refused(errno);
  // Held until the copy has its final name: a sweep of another run leaves it alone.
  int error = LockWithoutWaiting(out.get(), LockKind::kExclusive);
  const int in = source.descriptor.get();
  ReadWaiting(in);
  if (error == 0 && ::lseek(in, 0, SEEK_SET) != 0) error = errno;
  if (error == 0) error = CopyContents(in, out.get());
  if (error == 0 && ::fchmod(out.get(), source.info.permissions) != 0 && !LacksModes(errno)) {
    error = errno;
  }
  const timespec times[2] = {
      {static_cast<time_t>(source.info.accessed.seconds), source.info.accessed.nanoseconds},
      {static_cast<time_t>(source.info.modified.seconds), source.info.modified.nanoseconds}};
  if (error == 0 && ::futimens(out.get(), times) != 0) error = errno;
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  if (error == 0) error = RenameNoReplace(temporary, destination, held);
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Refused(error);
  }
  error = out.Close();
  SyncDirectory(directory);
  if (error == 0 && ::unlink(sourcePath.c_str()) != 0) error = errno;
  if (error != 0) {
    // The move cannot be finished: take the copy back, so the file stands in one place.
    ::unlink(destination.c_str());
    SyncDirectory(directory);
    return Refused(error);
  }
  SyncDirectory(HostParent(sourcePath));
  return kMoved;
}

// Removes one temporary when no running move holds it, and only when the name still
// names the file that was locked.
void RemoveIfUnheld(const std::string& path) {
  Descriptor descriptor(OpenWithoutWaiting(path, LastLink::kRefused));
  if (descriptor.get() < 0) return;
  struct stat held {};
  if (::fstat(descriptor.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  // Only a lock really taken tells that no move holds it.
  if (LockWithoutWaiting(descriptor.get(), LockKind::kExclusive, WithoutLocks::kRefuse) != 0) {
    return;
  }
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return;
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return;
  // Closed first: a FUSE file system keeps a file removed while it is open under a
  // hidden name of its own (.fuse_hidden...), which could then stay behind. No move opens
  // a temporary of another's, so nothing takes it meanwhile.
  descriptor.Close();
  ::unlink(path.c_str());
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& directory) {
  // The entries straight from the kernel: the directory stream of the C library would
  // look at the directory once more as it opens it.
  std::vector<std::string> found;
  {
    const Descriptor listing(
        OpenRetrying(directory.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0) return;
    alignas(struct dirent64) char block[32768];
    for (;;) {
      const ssize_t count = ::getdents64(listing.get(), block, sizeof block);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      for (ssize_t at = 0; at < count;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(block + at);
        at += entry->d_reclen;
        if (IsMoveTemporaryName(entry->d_name)) found.emplace_back(entry->d_name);
      }
    }
  }
  for (const std::string& name : found) RemoveIfUnheld(JoinHostPath(directory, name));
}

std::mt19937& MoveSession::TemporaryNames() {
  if (!temporaryNames_) temporaryNames_.emplace(std::random_device{}());
  return *temporaryNames_;
}

void MoveSession::SweepOnce(const std::string& directory) {
  if (!swept_.insert(directory).second) return;
  if (mayHoldTemporaries_ && !mayHoldTemporaries_(directory)) return;
  RemoveLeftoverTemporaries(directory);
}

MoveOutcome MoveSession::FinishInterruptedMove(const std::string& source,
                                               const std::string& destination, SourceSeen seen) {
  return FinishOpened(source, destination, Source(source, seen));
}

MoveOutcome MoveSession::FinishInterruptedMove(const std::string& source,
                                               const std::string& destination, HeldFile held) {
  return FinishOpened(source, destination, Source(std::move(held)));
}

namespace {

// Whether two paths name one directory entry: the same name in the same directory.
bool SameEntry(const std::string& first, const std::string& second) {
  if (HostBaseName(first) != HostBaseName(second)) return false;
  struct stat a {};
  struct stat b {};
  if (::stat(HostParent(first).c_str(), &a) != 0 || ::stat(HostParent(second).c_str(), &b) != 0) {
    return true;  // not known to be two: nothing may be removed
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

MoveOutcome MoveSession::FinishOpened(const std::string& source, const std::string& destination,
                                      const Source& from) {
  SweepOnce(HostParent(destination));
  const MoveOutcome exists = Refused(EEXIST);
  if (const std::optional<MoveOutcome> refusal = RefusalOf(from)) {
    // Only another holder's lock is told as such; anything else leaves the name taken.
    return refusal->error == EWOULDBLOCK ? *refusal : exists;
  }
  // A file moved into its own directory finds itself there: that is no interrupted move.
  if (SameEntry(source, destination)) return exists;
  FileStatus b;
  int error = 0;
  const Descriptor to(OpenRegular(destination, b, error));
  if (error != 0) return exists;
  const FileStatus& a = from.info;
  // A second hard link is what a move stopped between its link and its unlink leaves;
  // a file of one link reached under both names is the one entry, never removed.
  const bool sameFile = a.SameFileAs(b);
  if (sameFile && b.links < 2) return exists;
  if (!sameFile) {
    // A copy whose source was not yet removed: the very bytes, whatever its times.
    if (a.size != b.size) return exists;
    ReadWaiting(from.descriptor.get());
    ReadWaiting(to.get());
    if (::lseek(from.descriptor.get(), 0, SEEK_SET) != 0 || ::lseek(to.get(), 0, SEEK_SET) != 0 ||
        !SameBytes(from.descriptor.get(), to.get())) {
      return exists;
    }
  }
  if (::unlink(source.c_str()) != 0) {
    // The source cannot go: the other name does, so the file stands in one place only.
    error = errno;
    ::unlink(destination.c_str());
    SyncDirectory(HostParent(destination));
    return Refused(error);
  }
  SyncDirectory(HostParent(source));
  return kMoved;
}

MoveOutcome MoveSession::MoveWithoutReplacing(const std::string& source,
                                              const std::string& destination, SourceSeen seen) {
  return MoveOpened(source, destination, Source(source, seen));
}

MoveOutcome MoveSession::MoveWithoutReplacing(const std::string& source,
                                              const std::string& destination, HeldFile held) {
  return MoveOpened(source, destination, Source(std::move(held)));
}

MoveOutcome MoveSession::MoveOpened(const std::string& source, const std::string& destination,
                                    const Source& from) {
  const std::string directory = HostParent(destination);
  SweepOnce(directory);
  if (const std::optional<MoveOutcome> refusal = RefusalOf(from)) return *refusal;
  if (!heldDirectories_.empty()) {
    // A directory held by something else costs one wait, not one a move.
    const std::optional<FileStatus> there = StatusOfPath(directory);
    if (there && heldDirectories_.contains({there->device, there->inode})) {
      return Refused(EWOULDBLOCK);
    }
  }
  int error = RenameExclusively(source, destination);
  if (error == 0) {
    renamingDevices_.insert(from.info.device);
    return kMoved;
  }
  if (LacksNoReplace(error)) error = RenameWithoutNoReplace(source, destination, heldDirectories_);
  if (error == 0) return kMoved;
  if (error != EXDEV) return Refused(error);
  return CopyAcross(from, source, destination, heldDirectories_, TemporaryNames());
}

RenameAttempt MoveSession::RenameHeldSource(EntryAt source, EntryAt destination, HeldFile held) {
  RenameAttempt attempt;
  Source from(std::move(held));
  if (const std::optional<MoveOutcome> refusal = RefusalOf(from)) {
    attempt.outcome = *refusal;
    return attempt;
  }
  const auto at = [](const EntryAt& entry) {
    return entry.directory < 0 ? AT_FDCWD : entry.directory;
  };
  const int error =
      ::renameat2(at(source), source.name, at(destination), destination.name, RENAME_NOREPLACE) == 0
          ? 0
          : errno;
  if (error == 0 || !(LacksNoReplace(error) || error == EXDEV)) {
    attempt.outcome = error == 0 ? kMoved : Refused(error);
    return attempt;  // the source is closed as the move ends
  }
  // Not one rename after all: nothing was done, and the usual move takes the source on.
  attempt.otherWay = true;
  attempt.held = HeldFile(from.descriptor.Release(), from.info);
  return attempt;
}

}  // namespace korvan::host
