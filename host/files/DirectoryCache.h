#pragma once
// The directory indexes of one run, by host path. An index is read once and then kept
// current: the program's own creates, deletes and moves update it in place, and where an
// answer must be current, one stat of its directory checks it: it is read again when the
// directory's stamp (device, inode, modification time in nanoseconds) has changed, or
// when it was read so soon after a change that a further change could carry the same
// stamp. ForgetAll drops them all (before a child program runs, which may change
// anything).

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/files/DirectoryIndex.h"
#include "host/files/VolumeNames.h"

namespace korvan::host {

class DirectoryCache {
 public:
  // The index as last read (read now when it is not known yet).
  Result<DirectoryIndex*> Known(const std::string& hostPath, Operation operation);
  // The index checked by its directory's stamp, read again when that changed.
  Result<DirectoryIndex*> Checked(const std::string& hostPath, Operation operation);

  // The index when it has been read, else nothing; never reads.
  DirectoryIndex* IfRead(const std::string& hostPath) {
    const auto found = indexes_.find(hostPath);
    return found == indexes_.end() ? nullptr : found->second.get();
  }
  void ForgetAll() {
    indexes_.clear();
    ++generation_;
  }

  // Changes whenever an index is read or dropped: while it stays, every index answered
  // before is still the one Known would answer.
  std::uint64_t generation() const { return generation_; }

  // How many times a directory has been read: what a probe costs, for the tests.
  std::size_t readings() const { return readings_; }

 private:
  Result<DirectoryIndex*> ReadInto(const std::string& hostPath, Operation operation);

  std::unordered_map<std::string, std::unique_ptr<DirectoryIndex>> indexes_;
  VolumeNames volumes_;  // how each device spells names, read once for it
  std::size_t readings_ = 0;
  std::uint64_t generation_ = 0;
};

// Whether an index read at readSeconds/readNanoseconds of a directory stamped so may be
// trusted: the stamp lies far enough in the past that any later change gets a newer one.
// Stamps in whole seconds suggest a coarse clock and need a wider margin.
bool StampSettled(const DirectoryStamp& stamp, std::int64_t readSeconds,
                  std::int64_t readNanoseconds);

}  // namespace korvan::host
