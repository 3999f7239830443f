#include "host/files/DirectoryWatch.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/system/HostPath.h"
#include "host/system/Signals.h"

namespace korvan::host {

struct SignalledQueue {
  volatile std::sig_atomic_t queue = -1;
  volatile std::sig_atomic_t signalled = 0;
};

namespace {

// The changes that alter what a directory lists or where its path leads.
constexpr std::uint32_t kNoticed =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// File systems whose every change is made through this kernel, and so noticed.
bool NoticesEveryChange(const std::string& path) {
  struct statfs facts {};
  if (::statfs(path.c_str(), &facts) != 0) return false;
  switch (static_cast<std::uint64_t>(facts.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x4D44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x7366746E:  // ntfs3
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

// The queues that signal their first notice. The signal marks every queue as signalled
// and stops their signals, so that a burst of changes costs one signal; a look at a
// queue signals again before it reads, so that no notice can fall between the two.
constexpr std::size_t kSignalledQueues = 8;
std::array<SignalledQueue, kSignalledQueues> signalledQueues;

bool SignalOnNotice(int queue) {
  return ::fcntl(queue, F_SETFL, O_NONBLOCK | O_ASYNC) == 0;
}

// A slot among the signalled queues for queue, or nothing when it must be read at every
// look.
SignalledQueue* SignalFor(int queue) {
  if (!ChangeNoticesSignalled()) return nullptr;
  for (SignalledQueue& entry : signalledQueues) {
    if (entry.queue >= 0) continue;
    if (::fcntl(queue, F_SETOWN, ::getpid()) != 0) return nullptr;
    entry.signalled = 1;  // read at the first look, which starts the signals
    entry.queue = queue;
    return &entry;
  }
  return nullptr;
}

void StopSignal(SignalledQueue* entry) {
  if (entry != nullptr) entry->queue = -1;
}

}  // namespace

void DirectoryWatch::Signalled() {
  for (SignalledQueue& entry : signalledQueues) {
    if (entry.queue < 0) continue;
    entry.signalled = 1;
    ::fcntl(entry.queue, F_SETFL, O_NONBLOCK);
  }
}

DirectoryWatch::~DirectoryWatch() {
  Clear();
}

bool DirectoryWatch::Open() {
  if (queue_ >= 0) return true;
  queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queue_ < 0) return false;
  signal_ = SignalFor(queue_);
  return true;
}

bool DirectoryWatch::WatchOne(const std::string& path, bool checkFileSystem) {
  if (checkFileSystem && !NoticesEveryChange(path)) return false;
  const int watch =
      ::inotify_add_watch(queue_, path.c_str(), kNoticed | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (watch < 0) return false;
  watchOf_[path] = watch;
  std::vector<std::string>& paths = pathsOf_[watch];
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  return true;
}

bool DirectoryWatch::Watch(const std::string& hostPath) {
  if (hostPath.empty() || hostPath.front() != '/') return false;
  if (!Open()) return false;
  // From the highest directory not yet watched down, so that each is watched before a
  // change of its name could go unnoticed.
  std::vector<std::string> missing;
  for (std::string path = hostPath; !watchOf_.contains(path); path = HostParent(path)) {
    missing.push_back(path);
    if (path == "/") break;
  }
  // A directory still watched is the one its path leads to: a change of that would have
  // ended its watch.
  // The directory's own file system is looked at in Confirm, by its device.
  for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
    if (!WatchOne(*path, *path != hostPath)) return false;
  }
  return true;
}

bool DirectoryWatch::Confirm(const std::string& hostPath, std::uint64_t device) {
  const auto known = devices_.find(device);
  const bool reports =
      known != devices_.end() ? known->second : (devices_[device] = NoticesEveryChange(hostPath));
  if (!reports) Drop(hostPath);
  return reports;
}

void DirectoryWatch::Drop(const std::string& path) {
  for (auto entry = watchOf_.begin(); entry != watchOf_.end();) {
    if (!HostPathWithin(entry->first, path)) {
      ++entry;
      continue;
    }
    const auto paths = pathsOf_.find(entry->second);
    if (paths != pathsOf_.end()) {
      std::erase(paths->second, entry->first);
      if (paths->second.empty()) pathsOf_.erase(paths);
    }
    entry = watchOf_.erase(entry);
  }
}

void DirectoryWatch::Noticed(int watch, std::uint32_t mask, const char* name,
                             std::vector<Change>& changes) {
  const auto found = pathsOf_.find(watch);
  if (found == pathsOf_.end()) return;
  const std::vector<std::string> paths = found->second;
  for (const std::string& path : paths) {
    if ((mask & kSelf) != 0) {
      changes.push_back(Change{path, true});
      Drop(path);
      continue;
    }
    changes.push_back(Change{path, false});
    if (name[0] == '\0') continue;
    std::string child = JoinHostPath(path, name);
    if (watchOf_.contains(child)) {
      Drop(child);
      changes.push_back(Change{std::move(child), true});
    }
  }
}

bool DirectoryWatch::Collect(std::vector<Change>& changes) {
  if (queue_ < 0) return true;
  if (signal_ != nullptr) {
    if (signal_->signalled == 0) return true;
    signal_->signalled = 0;
    if (!SignalOnNotice(queue_)) {
      StopSignal(signal_);
      signal_ = nullptr;
    }
  }
  constexpr std::size_t kLargest = sizeof(struct inotify_event) + NAME_MAX + 1;
  alignas(struct inotify_event) char buffer[16 * kLargest];
  for (;;) {
    const ssize_t count = ::read(queue_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (count <= 0) {
      Clear();
      return false;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(count);) {
      struct inotify_event event {};
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        Clear();
        return false;
      }
      const char* name = event.len > 0 ? buffer + at + sizeof event : "";
      Noticed(event.wd, event.mask, name, changes);
      at += sizeof event + event.len;
    }
    // A read gives every queued notice that fits: a buffer left with room was the rest.
    if (static_cast<std::size_t>(count) <= sizeof buffer - kLargest) return true;
  }
}

void DirectoryWatch::Clear() {
  StopSignal(signal_);
  signal_ = nullptr;
  if (queue_ >= 0) ::close(queue_);
  queue_ = -1;
  watchOf_.clear();
  pathsOf_.clear();
}

}  // namespace korvan::host
