#pragma once
// The directory indexes of one run, by host path. An index is read once and then kept
// current. Where the directory can be watched (DirectoryWatch), one look at the queue of
// change notices brings every index up to date, and an index is read again only when
// its directory or a directory on its path changed. Elsewhere an index is checked with
// one stat of its directory: it is read again when the directory's stamp (device, inode,
// modification time in nanoseconds) has changed, or when it was read so soon after a
// change that a further change could carry the same stamp. The program's own creates
// and deletes update an index in place; ForgetAll drops them all (before a child program
// runs, which may change anything).

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/files/DirectoryIndex.h"
#include "host/files/DirectoryWatch.h"
#include "host/files/VolumeNames.h"

namespace korvan::host {

class DirectoryCache {
 public:
  // The index as last read (read now when it is not known yet).
  Result<DirectoryIndex*> Known(const std::string& hostPath, Operation operation);
  // The index brought up to date: Refresh, then Current.
  Result<DirectoryIndex*> Checked(const std::string& hostPath, Operation operation);
  // Takes in every change noticed so far. After it, Current answers as Checked for as
  // long as the caller treats the moment of the refresh as the moment of its look.
  void Refresh();
  // The index as of the last Refresh: a watched index as it stands unless a change was
  // noticed, any other one checked by its stamp.
  Result<DirectoryIndex*> Current(const std::string& hostPath, Operation operation);

  // The index when it has been read, else nothing; never reads.
  DirectoryIndex* IfRead(const std::string& hostPath) {
    const auto found = indexes_.find(hostPath);
    return found == indexes_.end() ? nullptr : found->second.index.get();
  }
  void ForgetAll() {
    indexes_.clear();
    watch_.Clear();
    ++generation_;
  }

  // Changes whenever an index is read, dropped or found changed: while it stays, every
  // index answered before is still the one Known and Current would answer.
  std::uint64_t generation() const { return generation_; }
  // Whether the index is kept current by change notices.
  bool Watched(const std::string& hostPath) const {
    const auto found = indexes_.find(hostPath);
    return found != indexes_.end() && found->second.watched && !found->second.changed;
  }

  // How many times a directory has been read: what a probe costs, for the tests.
  std::size_t readings() const { return readings_; }

 private:
  struct Slot {
    std::unique_ptr<DirectoryIndex> index;
    bool watched = false;  // kept current by the change notices
    bool changed = false;  // a notice told of a change since it was read
  };
  Result<DirectoryIndex*> ReadInto(const std::string& hostPath, Operation operation);
  // The watches of the directory and of everything below it are gone: their indexes are
  // read again at their next check.
  void NoLongerWatched(const std::string& hostPath);

  std::unordered_map<std::string, Slot> indexes_;
  DirectoryWatch watch_;
  VolumeNames volumes_;  // how each device spells names, read once for it
  std::vector<DirectoryWatch::Change> changes_;
  std::size_t readings_ = 0;
  std::uint64_t generation_ = 0;
};

// Whether an index read at readSeconds/readNanoseconds of a directory stamped so may be
// trusted: the stamp lies far enough in the past that any later change gets a newer one.
// Stamps in whole seconds suggest a coarse clock and need a wider margin.
bool StampSettled(const DirectoryStamp& stamp, std::int64_t readSeconds,
                  std::int64_t readNanoseconds);

}  // namespace korvan::host
