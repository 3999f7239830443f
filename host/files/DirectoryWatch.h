#pragma once
// Change notices for the directories the indexes were read from, so that an index is
// known to be current without a look at its directory. A directory is watched together
// with every directory above it, each by its own name (no symbolic link on the way), so
// that a rename or removal anywhere on its path is noticed as well as a change in it.
// The kernel queues a notice within the call that makes the change and signals the
// program then, so one look at the queue tells of every change made before it; while
// nothing changes, a look costs no system call. Only file systems whose changes all pass
// through this kernel are watched; for the others (network and user-space file systems,
// layered ones) and whenever a watch cannot be had, the caller checks the directory's
// stamp instead.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvan::host {

struct SignalledQueue;

class DirectoryWatch {
 public:
  // What a notice changed: the directory at path, and with subtree everything below it.
  struct Change {
    std::string path;
    bool subtree = false;
  };

  DirectoryWatch() = default;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches the directory at hostPath (absolute, without "." or ".." or a trailing "/")
  // and the directories above it; to be called before the directory is read. False when
  // it cannot be watched.
  bool Watch(const std::string& hostPath);
  // After the directory was read, with the device its status gave: whether its file
  // system reports every change. A watch of one that does not is dropped.
  bool Confirm(const std::string& hostPath, std::uint64_t device);
  // A directory that could not be read is not watched (nor anything below it).
  void Unwatch(const std::string& hostPath) { Drop(hostPath); }
  // The changes noticed since the last look, in one read of the queue when nothing
  // changed. False when notices were lost: then every watch is gone, and everything read
  // before must be taken as changed.
  bool Collect(std::vector<Change>& changes);
  // Stops every watch.
  void Clear();

  // What SIGIO does: marks every queue as holding notices and stops its signals, so that
  // a burst of changes costs one signal. Safe in a signal handler.
  static void Signalled();

 private:
  bool Open();
  bool WatchOne(const std::string& path, bool checkFileSystem);
  // Forgets the watches of path and of everything below it.
  void Drop(const std::string& path);
  void Noticed(int watch, std::uint32_t mask, const char* name, std::vector<Change>& changes);

  int queue_ = -1;
  // Set when the queue signals its notices: a look without a signal since the last one
  // needs no read.
  SignalledQueue* signal_ = nullptr;
  std::unordered_map<std::string, int> watchOf_;
  std::unordered_map<int, std::vector<std::string>> pathsOf_;
  std::unordered_map<std::uint64_t, bool> devices_;  // whether each reports every change
};

}  // namespace korvan::host
