#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/files/FileSystem.h"
#include "host/files/FileSystemParts.h"
#include "host/files/SharingLock.h"
#include "host/system/Descriptor.h"
#include "host/system/FileLock.h"

namespace korvan::host {

namespace {

constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY;

int AccessFlags(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kWrite:
      return O_WRONLY;
    case Access::kReadWrite:
      return O_RDWR;
    case Access::kAppend:
      return O_RDWR | O_APPEND;
  }
  return O_RDONLY;
}

Operation OpenOperation(Access access) {
  return access == Access::kRead ? Operation::kOpen : Operation::kOpenForWriting;
}

// Where the file system keeps no locks, the sharing modes are not kept there.
Status TakeLock(int descriptor, std::optional<LockKind> lock) {
  if (!lock) return Done{};
  if (const int error = LockWithoutWaiting(descriptor, *lock)) {
    return ErrorFromErrno(error, Operation::kLock);
  }
  return Done{};
}

void ClearNonBlocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

Result<OpenFile> FileSystem::OpenDevice(std::string_view dosPath, DeviceName device, Access access,
                                        Operation operation) {
  // The device is there only in a directory that is.
  Result<Located> located = WithFreshIndexes(
      [&](Freshness freshness) { return parts_->resolver.Locate(dosPath, freshness, operation); });
  if (const HostError* error = located.failed()) return *error;
  if (device == DeviceName::kUnprovided)
    return ErrorFromCondition(Condition::kUnprovided, operation);
  const char* hostDevice = device == DeviceName::kConsole ? "/dev/tty" : "/dev/null";
  const int descriptor = OpenRetrying(hostDevice, AccessFlags(access) | kCommonFlags);
  if (descriptor < 0) return ErrorFromErrno(errno, operation, Place::kCharacterDevice);
  return OpenFile(descriptor, true, device == DeviceName::kConsole);
}

Result<bool> FileSystem::RemovedWhenLinked(Located& located, const std::string& hostName,
                                           int descriptor, Access access, Links links,
                                           Operation operation, std::optional<FileFacts>& seen) {
  const std::string path = JoinHostPath(located.directory(), hostName);
  if (descriptor < 0) {
    // A symbolic link: what it reaches decides as it did for a followed open.
    Result<FileFacts> target = FactsOfPath(path, operation, Place::kName);
    if (target.ok()) {
      if (target.value().kind == EntryKind::kCharacterDevice) return false;
      if (target.value().kind != EntryKind::kFile) {
        return ErrorFromCondition(Condition::kNotAFile, operation);
      }
      AddStoredAttributes(target.value(), path);
      if ((target.value().attributes & attribute::kReadOnly) != 0) {
        return ErrorFromCondition(Condition::kReadOnly, operation);
      }
    }
  } else {
    const std::optional<FileStatus> status = StatusOfDescriptor(descriptor);
    if (!status) return ErrorFromErrno(errno, operation);
    seen = FactsOfStatus(*status);
    // An empty file has nothing to cut: it opens as it is.
    const bool anew = links == Links::kAnew && status->size > 0;
    if (!status->regular() || (status->links <= 1 && !anew)) return false;
    FileFacts facts = *seen;
    facts.attributes |= parts_->stored.ReadOpen(descriptor, facts.stamp.device);
    if (access != Access::kRead && (facts.attributes & attribute::kReadOnly) != 0) {
      return ErrorFromCondition(Condition::kReadOnly, operation);
    }
    // A hidden or system file of the name is met as DOS meets it, cut in place: what
    // follows it (a delete that does not find it) is the caller's to see.
    constexpr std::uint8_t kKept = attribute::kHidden | attribute::kSystem;
    if (anew && status->links <= 1 && (facts.attributes & kKept) != 0) return false;
    // A file another program holds is not taken from it.
    if (anew && takesLocks_) {
      if (const int error = LockWithoutWaiting(descriptor, LockKind::kExclusive)) {
        return ErrorFromErrno(error, Operation::kLock);
      }
    }
  }
  if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno, Operation::kDelete);
  located.index->Removed(hostName);
  return true;
}

Result<OpenFile> FileSystem::OpenLocated(Located& located, Access access, Sharing sharing,
                                         Links links, Operation operation) {
  if (located.name.empty()) return ErrorFromCondition(Condition::kNotAFile, operation);
  Result<const IndexEntry*> entry = parts_->resolver.FindName(located, operation);
  if (const HostError* error = entry.failed()) return *error;
  if (entry.value() == nullptr) return ErrorFromCondition(Condition::kNameNotFound, operation);
  const std::string hostName = entry.value()->hostName;
  const std::string path = JoinHostPath(located.directory(), hostName);
  // An entry the directory lists as a regular file opens as it is; anything else might
  // be a fifo, whose open would wait for a writer, so it is opened without waiting.
  const bool listedAsFile = entry.value()->type == ListedType::kFile;
  const int flags = AccessFlags(access) | kCommonFlags | (listedAsFile ? 0 : O_NONBLOCK);
  const bool ownNameOnly = links != Links::kFollow && access != Access::kRead;
  // A file made anew must be made under its own name: where another spelling of it
  // stands beside it, the new one could not be created, and it is cut in place instead.
  if (links == Links::kAnew) {
    const std::vector<IndexEntry>* spellings = located.index->Spellings(located.name);
    if (spellings != nullptr && spellings->size() > 1) links = Links::kOwnNameOnly;
  }
  int opened = OpenRetrying(path.c_str(), flags | (ownNameOnly ? O_NOFOLLOW : 0));
  int openError = errno;
  std::optional<FileFacts> seen;  // what the look for other links saw of the open file
  if (ownNameOnly && (opened >= 0 || openError == ELOOP)) {
    Descriptor first(opened);
    Result<bool> removed =
        RemovedWhenLinked(located, hostName, first.get(), access, links, operation, seen);
    if (const HostError* error = removed.failed()) return *error;
    if (removed.value()) return ErrorFromCondition(Condition::kNameNotFound, operation);
    opened = first.Release();
    // A link to a character device opens as before.
    if (opened < 0) {
      opened = OpenRetrying(path.c_str(), flags);
      openError = errno;
    }
  }
  Descriptor descriptor(opened);
  if (descriptor.get() < 0) return ErrorFromErrno(openError, operation);
  // An append takes its lock before it looks at the file, so that the length it finds
  // is the file's end under the lock, where the append writes. A lock that cannot be had
  // is told after the checks all the same, as for any other open.
  const std::optional<LockKind> lock = takesLocks_ ? LockFor(access, sharing) : std::nullopt;
  const bool lockFirst = access == Access::kAppend && listedAsFile;
  Status lockedFirst = Done{};
  if (lockFirst) lockedFirst = TakeLock(descriptor.get(), lock);
  // Taken before the lock, the look for other links is not the look under it.
  Result<FileFacts> facts = seen && !(lockFirst && lock)
                                ? Result<FileFacts>(*seen)
                                : FactsOfDescriptor(descriptor.get(), operation, Place::kName);
  if (const HostError* error = facts.failed()) return *error;
  if (!listedAsFile) ClearNonBlocking(descriptor.get());
  switch (facts.value().kind) {
    case EntryKind::kCharacterDevice: {
      const bool console = ::isatty(descriptor.get()) == 1;
      return OpenFile(descriptor.Release(), true, console);
    }
    case EntryKind::kFile:
      break;
    case EntryKind::kDirectory:
    case EntryKind::kOther:
      return ErrorFromCondition(Condition::kNotAFile, operation);
  }
  if (access != Access::kRead) {
    facts.value().attributes |=
        parts_->stored.ReadOpen(descriptor.get(), facts.value().stamp.device);
    if ((facts.value().attributes & attribute::kReadOnly) != 0) {
      return ErrorFromCondition(Condition::kReadOnly, operation);
    }
  }
  const Status locked = lockFirst ? lockedFirst : TakeLock(descriptor.get(), lock);
  if (const HostError* error = locked.failed()) return *error;
  OpenFile file(descriptor.Release(), false, false);
  if (lockFirst) file.KnowLength(facts.value().size);
  if (lockFirst && parts_->stored.MayKeepOpen(facts.value().stamp.device)) {
    file.AllowKeeping(lock);
  }
  return file;
}

Result<OpenFile> FileSystem::Open(std::string_view dosPath, Access access, Sharing sharing,
                                  Links links) {
  pathAtHand_.assign(dosPath);
  const Operation operation = OpenOperation(access);
  const DeviceName device = DeviceNamed(SplitDosPath(dosPath).name);
  if (device != DeviceName::kNone) return OpenDevice(dosPath, device, access, operation);
  return WithFreshIndexes([&](Freshness freshness) -> Result<OpenFile> {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    return OpenLocated(located.value(), access, sharing, links, operation);
  });
}

Result<OpenFile> FileSystem::Create(std::string_view dosPath) {
  pathAtHand_.assign(dosPath);
  constexpr Operation operation = Operation::kCreate;
  const DeviceName device = DeviceNamed(SplitDosPath(dosPath).name);
  if (device != DeviceName::kNone) {
    return OpenDevice(dosPath, device, Access::kReadWrite, operation);
  }
  return WithFreshIndexes([&](Freshness freshness) -> Result<OpenFile> {
    Result<Located> located = parts_->resolver.Locate(dosPath, freshness, operation);
    if (const HostError* error = located.failed()) return *error;
    const std::string& name = located.value().name;
    if (name.empty()) return ErrorFromCondition(Condition::kNotAFile, operation);
    if (!IsDosVisible(name)) return ErrorFromCondition(Condition::kNotADosName, operation);
    // A name DOS already sees, in any spelling, is not made a second time.
    Result<const IndexEntry*> existing = parts_->resolver.FindName(located.value(), operation);
    if (const HostError* error = existing.failed()) return *error;
    if (existing.value() != nullptr) return ErrorFromErrno(EEXIST, operation);
    // Bytes from 80h up are created as their characters in the volume's character set:
    // UTF-8, as Linux spells the names of most volumes, or a FAT mount's own.
    const std::optional<std::string> spelled =
        HostSpellingIn(name, located.value().index->rules().charset);
    if (!spelled) return ErrorFromCondition(Condition::kNotADosName, operation);
    const std::string& hostName = *spelled;
    const std::string path = JoinHostPath(located.value().directory(), hostName);
    Descriptor descriptor(
        OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kCommonFlags, 0666));
    if (descriptor.get() < 0) return ErrorFromErrno(errno, operation);
    located.value().index->Added(hostName, ListedType::kFile);
    const Status locked = TakeLock(descriptor.get(), LockKind::kExclusive);
    if (const HostError* error = locked.failed()) return *error;
    return OpenFile(descriptor.Release(), false, false);
  });
}

}  // namespace korvan::host
