#pragma once
// A look ahead of a scan that probes the files of one large directory one by one, in an
// order of its own: a few threads take the status and the stored attributes of each file
// the directory lists, so that the probe finds them ready when it comes. They only
// read. What they found is taken by the probe when it asks, as if it had looked then; a
// file they could not look at, or have not reached yet, the probe looks at itself, and
// so meets any failure where it always met it. For host/files only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/files/FileFacts.h"

namespace korvan::host {

class DirectoryIndex;
struct IndexEntry;

class LookAhead {
 public:
  // A directory whose index lists at least this many regular files is looked ahead in.
  static constexpr std::size_t kLeastFiles = 512;
  // Threads looking at once: four where the machine has cores to spare for them beside
  // the scan (they spend their time in the kernel's walks of the files' paths), else two.
  static int ThreadCount();

  // Starts looking at the regular files of the directory at hostPath, as index lists
  // them. A file's findings are kept in the slot of its entry's number.
  LookAhead(const std::string& hostPath, const DirectoryIndex& index);
  // Stops the threads, and waits for them.
  ~LookAhead();
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // Whether it looks ahead in this index, as it stood when the look began: the same
  // reading of the cache's, not changed since. An index the cache read later, of this
  // directory or another, is never taken for it, wherever it stands in memory.
  bool Serves(const DirectoryIndex* index) const;
  // The facts of the file of an entry of the index it serves, stored attributes added,
  // when a thread has them.
  std::optional<FileFacts> Take(const IndexEntry& entry);

 private:
  enum State : std::uint8_t { kWaiting, kReady, kLeftToTheProbe };
  struct Slot {
    std::atomic<std::uint8_t> state{kWaiting};
    FileFacts facts;
  };
  void Look();
  void LookAtEach();

  std::uint64_t reading_;
  std::uint64_t version_;
  std::string directory_;
  // By the entries' numbers, as the slots: the host name of each regular file, empty
  // for any other entry.
  std::vector<std::string> names_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace korvan::host
