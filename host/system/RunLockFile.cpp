#include "host/system/RunLockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>

#include "host/system/LackingCalls.h"

namespace korvan::host {

namespace {

// How long a lock file may name no run before it counts as left by one that was killed
// while it made the file. Only where the file system has neither hard links nor
// RENAME_NOREPLACE is a lock file ever seen before it is whole: it is then created
// empty and written at once with one call, so a run that reads it a moment later sees
// it whole.
constexpr auto kUnnamedPatience = std::chrono::seconds(2);
constexpr auto kUnnamedPause = std::chrono::milliseconds(20);
// Rounds of finding the name taken, judging its holder and trying again, before the
// run gives up as if a live run held it: other runs that come and go all the while.
constexpr int kRounds = 50;

// The lock file this run holds, for RemoveRunLockFile: written before `held` is set, so
// that a signal handler that sees it set finds the rest.
struct Kept {
  volatile sig_atomic_t held = 0;
  int directory = -1;
  dev_t device = 0;
  ino_t inode = 0;
  pid_t owner = 0;
};
Kept kept;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(int directory, const char* name) {
  struct stat status {};
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

int WriteWhole(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int OpenNew(int directory, const char* name) {
  for (;;) {
    const int descriptor =
        ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

// Creates the file with the bytes: 0, or the errno. Where it has already been made
// (`identity`), the file is removed again when it cannot be written whole.
int CreateWith(int directory, const char* name, std::string_view bytes,
               std::optional<Identity>* identity = nullptr) {
  const int descriptor = OpenNew(directory, name);
  if (descriptor < 0) return errno;
  struct stat status {};
  if (identity != nullptr && ::fstat(descriptor, &status) == 0) {
    *identity = Identity{status.st_dev, status.st_ino};
  }
  int error = WriteWhole(descriptor, bytes);
  // On a network file system the bytes reach the server at the latest at the close.
  if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) ::unlinkat(directory, name, 0);
  return error;
}

enum class Placing { kPlaced, kNameTaken, kFailed };

struct Placed {
  Placing how = Placing::kFailed;
  int error = 0;
  std::optional<Identity> identity;  // the file now under the lock file's name
};

Placed NameTaken() {
  return Placed{Placing::kNameTaken, 0, std::nullopt};
}
Placed PlaceFailed(int error) {
  return Placed{Placing::kFailed, error, std::nullopt};
}
Placed PlacedAs(const std::optional<Identity>& identity) {
  return Placed{Placing::kPlaced, 0, identity};
}

// Puts the file `from` (which holds `bytes`) under the lock file's name, when that name
// is free, so that the name never shows less than the whole file: a hard link, else a
// rename that cannot replace, else (a file system with neither) a file created
// exclusively and written at once. `from` is gone afterwards either way but kNameTaken.
Placed Place(int directory, const char* from, std::string_view bytes) {
  const std::optional<Identity> source = IdentityOf(directory, from);
  if (::linkat(directory, from, directory, kRunLockFileName, 0) == 0) {
    ::unlinkat(directory, from, 0);
    return PlacedAs(source);
  }
  int error = errno;
  // A link over NFS whose answer was lost is told apart by the link count it made.
  struct stat status {};
  if (error != EEXIST && ::fstatat(directory, from, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_nlink >= 2) {
    ::unlinkat(directory, from, 0);
    return PlacedAs(source);
  }
  if (error == EEXIST) return NameTaken();
  if (!LacksHardLinks(error)) return PlaceFailed(error);
  if (::renameat2(directory, from, directory, kRunLockFileName, RENAME_NOREPLACE) == 0) {
    return PlacedAs(source);
  }
  error = errno;
  if (error == EEXIST) return NameTaken();
  if (!LacksNoReplace(error)) return PlaceFailed(error);
  std::optional<Identity> created;
  error = CreateWith(directory, kRunLockFileName, bytes, &created);
  if (error == EEXIST) return NameTaken();
  if (error != 0) return PlaceFailed(error);
  ::unlinkat(directory, from, 0);
  return PlacedAs(created);
}

// What a lock file under a name holds, as read at one moment.
struct Found {
  bool there = false;  // false: the name is free
  int error = 0;       // the errno of an open or read that failed
  std::string bytes;
  std::optional<Identity> identity;
};

Found ReadLockFile(int directory, const char* name) {
  Found found;
  int descriptor;
  do {
    descriptor = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // A symbolic link of the name is no lock file of a run.
    if (errno == ELOOP) return Found{true, 0, "", IdentityOf(directory, name)};
    if (errno != ENOENT) found.error = errno;
    found.there = errno != ENOENT;
    return found;
  }
  found.there = true;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0) found.identity = Identity{status.st_dev, status.st_ino};
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) found.error = errno;
    if (got <= 0 || found.bytes.size() > 4096) break;
    found.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return found;
}

bool Lives(long process) {
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Whether the holder is a run that is gone from this host (or names no run at all).
bool IsGone(const LockHolder& holder, const LockHolder& self) {
  if (!holder.named()) return true;
  if (holder.hostName != self.hostName) return false;
  // This very process cannot have made the file: an earlier one of the same number did.
  return holder.process == self.process || !Lives(holder.process);
}

// Reads the lock file until it names a run, for a while; what it names then, or a
// holder that is not named.
Found ReadNamed(int directory, LockHolder& holder) {
  const auto until = std::chrono::steady_clock::now() + kUnnamedPatience;
  for (;;) {
    Found found = ReadLockFile(directory, kRunLockFileName);
    holder = ReadLockFileText(found.bytes);
    if (!found.there || found.error != 0 || holder.named() ||
        std::chrono::steady_clock::now() >= until) {
      return found;
    }
    std::this_thread::sleep_for(kUnnamedPause);
  }
}

std::string UniqueName(std::string_view kind, const LockHolder& self) {
  return "korvan+" + std::string(kind) + "." + self.hostName + "." + std::to_string(self.process);
}

LockFileTaken TakeFailed(int error) {
  return LockFileTaken{error, std::nullopt, std::nullopt};
}
LockFileTaken HeldBy(const LockHolder& holder) {
  return LockFileTaken{0, holder, std::nullopt};
}

void Keep(int directory, const Identity& identity) {
  kept.directory = directory;
  kept.device = identity.device;
  kept.inode = identity.inode;
  kept.owner = ::getpid();
  kept.held = 1;
}

}  // namespace

std::string LockFileText(const LockHolder& holder) {
  return "process " + std::to_string(holder.process) + "\nhost " + holder.hostName + "\n";
}

LockHolder ReadLockFileText(const std::string& text) {
  constexpr std::string_view kProcess = "process ";
  constexpr std::string_view kHost = "\nhost ";
  std::string_view rest = text;
  if (!rest.starts_with(kProcess)) return {};
  rest.remove_prefix(kProcess.size());
  long process = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), process);
  if (error != std::errc() || process <= 0) return {};
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (!rest.starts_with(kHost)) return {};
  rest.remove_prefix(kHost.size());
  const std::size_t lineEnd = rest.find('\n');
  if (lineEnd == 0 || lineEnd == std::string_view::npos || lineEnd + 1 != rest.size()) return {};
  return LockHolder{process, std::string(rest.substr(0, lineEnd))};
}

LockHolder ThisRun() {
  struct utsname names {};
  LockHolder self{static_cast<long>(::getpid()), "localhost"};
  if (::uname(&names) == 0 && names.nodename[0] != '\0') self.hostName = names.nodename;
  return self;
}

// Every step either leaves the name to the file whole or not at all, so two runs that
// meet meet at one name: the one whose link (or exclusive create) comes first holds it.
// The file of a run that is gone is taken over by renaming it away to a name of this
// run's own and making this run's file anew under the name: of two runs that both found
// it, only one rename finds it, and the other finds the name free or taken again. What a
// rename took away is read again: where it is not the file judged gone (a run came in
// between and put its own there), it is put back as it was.
LockFileTaken TakeRunLockFile(int directory) {
  const LockHolder self = ThisRun();
  const std::string text = LockFileText(self);
  const std::string own = UniqueName("lock", self);
  const std::string aside = UniqueName("stale", self);
  LockFileTaken taken;
  // A file of this run's own name can only be left by an earlier process of its number.
  int error = CreateWith(directory, own.c_str(), text);
  if (error == EEXIST) {
    ::unlinkat(directory, own.c_str(), 0);
    error = CreateWith(directory, own.c_str(), text);
  }
  if (error != 0) return TakeFailed(error);
  const auto giveUp = [&](LockFileTaken answer) {
    ::unlinkat(directory, own.c_str(), 0);
    return answer;
  };
  LockHolder holder;
  for (int round = 0; round < kRounds; ++round) {
    const Placed placed = Place(directory, own.c_str(), text);
    if (placed.how == Placing::kFailed) return giveUp(TakeFailed(placed.error));
    if (placed.how == Placing::kPlaced) {
      // Created and written as two steps, the file may have been judged unnamed and
      // taken over meanwhile: it holds only while the name is still this file's.
      if (placed.identity && IdentityOf(directory, kRunLockFileName) == placed.identity) {
        Keep(directory, *placed.identity);
        return taken;
      }
      error = CreateWith(directory, own.c_str(), text);
      if (error != 0) return TakeFailed(error);
      continue;
    }
    const Found found = ReadNamed(directory, holder);
    if (found.error != 0) return giveUp(TakeFailed(found.error));
    if (!found.there) continue;
    if (!IsGone(holder, self)) return giveUp(HeldBy(holder));
    if (::renameat(directory, kRunLockFileName, directory, aside.c_str()) != 0) {
      if (errno == ENOENT) continue;
      return giveUp(TakeFailed(errno));
    }
    const Found moved = ReadLockFile(directory, aside.c_str());
    const LockHolder movedHolder = ReadLockFileText(moved.bytes);
    if (moved.identity == found.identity && IsGone(movedHolder, self)) {
      ::unlinkat(directory, aside.c_str(), 0);
      taken.takenOver = holder;
      continue;
    }
    // Another run's file, put there since the look: back under the name, unless yet
    // another run has taken the name meanwhile.
    if (Place(directory, aside.c_str(), moved.bytes).how != Placing::kPlaced) {
      ::unlinkat(directory, aside.c_str(), 0);
    }
  }
  return giveUp(HeldBy(holder));
}

RunLockFileRemoval::~RunLockFileRemoval() {
  RemoveRunLockFile();
}

void RemoveRunLockFile() {
  if (kept.held == 0 || kept.owner != ::getpid()) return;
  kept.held = 0;
  struct stat status {};
  if (::fstatat(kept.directory, kRunLockFileName, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (status.st_dev != kept.device || status.st_ino != kept.inode) return;
  ::unlinkat(kept.directory, kRunLockFileName, 0);
}

}  // namespace korvan::host
