// What an open or a create would meet, told without doing it: for a run that only looks,
// and must tell what the real run's writes would be refused.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"
#include "host/files/SharingLock.h"
#include "host/system/FileLock.h"
#include "host/system/HostPath.h"

namespace korvan::host {

namespace {

int AccessMode(Access access) {
  switch (access) {
    case Access::kRead:
      return R_OK;
    case Access::kWrite:
      return W_OK;
    case Access::kReadWrite:
    case Access::kAppend:
      return R_OK | W_OK;
  }
  return R_OK;
}

// Terminals: /dev/tty and the console (major 5), the virtual consoles (4), the
// pseudo-terminals (136 to 143). What isatty would answer, without opening the device.
bool IsTerminal(dev_t device) {
  const unsigned kind = ::major(device);
  return kind == 4 || kind == 5 || (kind >= 136 && kind <= 143);
}

// The effective user's permission, as the kernel checks it at an open: EROFS for a
// write on a read-only mount, EACCES where the mode refuses it.
int Permission(const std::string& path, int mode, bool follow) {
  const int flags = AT_EACCESS | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return ::faccessat(AT_FDCWD, path.c_str(), mode, flags) == 0 ? 0 : errno;
}

// Whether a name may be made or removed in a directory: writing and searching it.
int DirectoryPermission(const std::string& directory) {
  return Permission(directory, W_OK | X_OK, true);
}

}  // namespace

Result<DeviceInformation> FileSystem::ForeseeOpen(std::string_view dosPath, Access access,
                                                  Sharing sharing, Links links) {
  pathAtHand_.assign(dosPath);
  foreseenGone_.clear();
  const Operation operation =
      access == Access::kRead ? Operation::kOpen : Operation::kOpenForWriting;
  return WithFreshIndexes([&](Freshness freshness) -> Result<DeviceInformation> {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    const DeviceName device = DeviceNamed(SplitDosPath(dosPath).name);
    if (device == DeviceName::kUnprovided)
      return ErrorFromCondition(Condition::kUnprovided, operation);
    if (device != DeviceName::kNone) {
      return DeviceInformation{true, device == DeviceName::kConsole, false};
    }
    if (located.value().name.empty()) return ErrorFromCondition(Condition::kNotAFile, operation);
    Result<const IndexEntry*> entry = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = entry.failed()) return *error;
    if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
    const std::string path = JoinHostPath(located.value().directory(), entry.value()->hostName);
    const bool writes = access != Access::kRead;
    const bool ownNameOnly = links != Links::kFollow && writes;

    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return ErrorFromErrno(errno, operation);
    struct stat status {};
    const bool reached = ::stat(path.c_str(), &status) == 0;
    const int reachError = errno;
    // The attributes of the file the name reaches (or of the name itself), from its mode
    // and its stored attributes; none for one gone meanwhile, which the look after tells.
    const auto attributesOf = [&](bool nameItself) -> std::uint8_t {
      const std::optional<FileStatus> named = nameItself ? StatusOfLink(path) : StatusOfPath(path);
      if (!named) return 0;
      FileFacts facts = FactsOfStatus(*named);
      AddStoredAttributes(facts, path);
      return facts.attributes;
    };
    // The open of a name kept to itself removes a link, or a file with other names, or
    // (made anew) a plain file with something in it, and then creates the file.
    if (ownNameOnly) {
      bool removed = false;
      if (S_ISLNK(link.st_mode)) {
        // What the link reaches decides: a device opens through it, and a file the
        // open could not write is refused before the link goes.
        if (reached && S_ISCHR(status.st_mode)) {
          link = status;
        } else if (reached && !S_ISREG(status.st_mode)) {
          return ErrorFromCondition(Condition::kNotAFile, operation);
        } else {
          if (reached && (attributesOf(false) & attribute::kReadOnly) != 0) {
            return ErrorFromCondition(Condition::kReadOnly, operation);
          }
          removed = true;
        }
      } else if (S_ISREG(link.st_mode)) {
        const bool anew = links == Links::kAnew && link.st_size > 0;
        if (link.st_nlink > 1 || anew) {
          if (const int error = Permission(path, AccessMode(access), false)) {
            return ErrorFromErrno(error, operation);
          }
          const std::uint8_t attributes = attributesOf(true);
          if ((attributes & attribute::kReadOnly) != 0) {
            return ErrorFromCondition(Condition::kReadOnly, operation);
          }
          constexpr std::uint8_t kKept = attribute::kHidden | attribute::kSystem;
          const bool cutInPlace = link.st_nlink <= 1 && (attributes & kKept) != 0;
          if (!cutInPlace) {
            if (anew && HeldByAnother(link.st_dev, link.st_ino, LockKind::kExclusive)) {
              return ErrorFromErrno(EWOULDBLOCK, Operation::kLock);
            }
            removed = true;
          }
        }
      }
      if (removed) {
        if (const int error = DirectoryPermission(located.value().directory())) {
          return ErrorFromErrno(error, Operation::kDelete);
        }
        foreseenGone_ = path;
        return ErrorFromCondition(Condition::kNameNotFound, operation);
      }
      status = link;
    } else if (!reached) {
      return ErrorFromErrno(reachError, operation);
    }

    // The open itself: a directory refuses writing before any permission is looked at;
    // a socket opens for nobody; a fifo without a reader refuses writing alone.
    if (S_ISDIR(status.st_mode) && writes) return ErrorFromErrno(EISDIR, operation);
    if (S_ISSOCK(status.st_mode)) return ErrorFromErrno(ENXIO, operation);
    if (const int error = Permission(path, AccessMode(access), true)) {
      return ErrorFromErrno(error, operation);
    }
    if (S_ISFIFO(status.st_mode) && access == Access::kWrite) {
      return ErrorFromErrno(ENXIO, operation);
    }
    if (S_ISCHR(status.st_mode)) return DeviceInformation{true, IsTerminal(status.st_rdev), false};
    if (!S_ISREG(status.st_mode)) return ErrorFromCondition(Condition::kNotAFile, operation);
    if (writes && (attributesOf(false) & attribute::kReadOnly) != 0) {
      return ErrorFromCondition(Condition::kReadOnly, operation);
    }
    if (const std::optional<LockKind> lock = LockFor(access, sharing); lock) {
      if (HeldByAnother(status.st_dev, status.st_ino, *lock)) {
        return ErrorFromErrno(EWOULDBLOCK, Operation::kLock);
      }
    }
    return DeviceInformation{};
  });
}

Status FileSystem::ForeseeCreate(std::string_view dosPath) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kCreate;
  return WithFreshIndexes([&](Freshness freshness) -> Status {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    const DeviceName device = DeviceNamed(SplitDosPath(dosPath).name);
    if (device == DeviceName::kUnprovided)
      return ErrorFromCondition(Condition::kUnprovided, operation);
    if (device != DeviceName::kNone) return Done{};
    const std::string& name = located.value().name;
    if (name.empty()) return ErrorFromCondition(Condition::kNotAFile, operation);
    if (!IsDosVisible(name)) return ErrorFromCondition(Condition::kNotADosName, operation);
    Result<const IndexEntry*> existing = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = existing.failed()) return *error;
    if (existing.value() != nullptr &&
        JoinHostPath(located.value().directory(), existing.value()->hostName) != foreseenGone_) {
      return ErrorFromErrno(EEXIST, operation);
    }
    if (!HostSpellingIn(name, located.value().index->rules().charset)) {
      return ErrorFromCondition(Condition::kNotADosName, operation);
    }
    if (const int error = DirectoryPermission(located.value().directory())) {
      return ErrorFromErrno(error, operation);
    }
    return Done{};
  });
}

}  // namespace korvan::host
