#pragma once
// The directory indexes of one run, by host path. An index is read once and then kept
// current: the program's own creates, deletes and moves update it in place, and where an
// answer must be current, one stat of its directory checks it: it is read again when the
// directory's stamp (device, inode, modification time in nanoseconds) has changed, or
// when it was read so soon after a change that a further change could carry the same
// stamp. The directory the program holds locked (Hold) changes by no other hand than the
// program's while it holds it: once checked under the lock, its index is taken as it
// stands, the program's own changes in it included. CheckAllAgain (before a child program
// runs, which may change anything, that directory too) has every index checked at its
// next use, whatever freshness is asked: read again where the program changed the
// directory itself, or where its stamps are whole seconds. ForgetAll drops them all.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/files/DirectoryIndex.h"
#include "host/files/VolumeNames.h"
#include "host/system/Descriptor.h"

namespace korvan::host {

class DirectoryCache {
 public:
  // The index as last read (read now when it is not known yet; checked when a child has
  // run since).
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
    kept_.clear();
    ++generation_;
  }
  // Drops every index as ForgetAll does, but leaves them in memory until the process
  // ends: at its end, where freeing a large directory's index entry by entry would only
  // hold up the exit.
  void ForgetAllUntilExit();
  // From now on an index read again takes the place of the one before without freeing
  // it: that one is left in memory until the process ends. For the run's last looks,
  // after its interpreter, where each directory the interpreter changed is read again.
  void KeepReplacedUntilExit() { keepReplaced_ = true; }
  // Every index is checked at its next use; the held directory's too.
  void CheckAllAgain() {
    for (auto& [path, index] : indexes_) index->MustBeChecked();
    heldChecked_ = false;
    ++generation_;
  }
  // The program holds an exclusive lock on this directory from now on, kept by every
  // program that changes it.
  void Hold(std::string hostPath) {
    held_ = std::move(hostPath);
    heldChecked_ = false;
  }

  // From now on the descriptor each reading was made through is kept, for at most this
  // many readings in all, until it is taken: a program that goes on working in the
  // directories it read reaches their entries through them.
  void KeepDescriptors(std::size_t most) { keepMost_ = most; }
  // The descriptor kept from the last reading of the directory, if it was kept and not
  // taken yet: the caller owns it from now on.
  Descriptor TakeDescriptor(const std::string& hostPath) {
    const auto found = kept_.find(hostPath);
    if (found == kept_.end()) return Descriptor();
    Descriptor taken = std::move(found->second);
    kept_.erase(found);
    return taken;
  }

  // Changes whenever an index is read or dropped: while it stays, every index answered
  // before is still the one Known would answer.
  std::uint64_t generation() const { return generation_; }

  // How many times a directory has been read: what a probe costs, for the tests.
  std::size_t readings() const { return readings_; }

 private:
  // Reads the index; with the facts of a look at the directory just made, its stamp is
  // taken from them.
  Result<DirectoryIndex*> ReadInto(const std::string& hostPath, Operation operation,
                                   const FileFacts* looked = nullptr);
  // The directory held locked, checked since the lock was taken and since the last child.
  bool HeldAndChecked(const std::string& hostPath) const {
    return heldChecked_ && hostPath == held_;
  }

  std::unordered_map<std::string, std::unique_ptr<DirectoryIndex>> indexes_;
  VolumeNames volumes_;  // how each device spells names, read once for it
  std::size_t readings_ = 0;
  std::uint64_t generation_ = 0;
  std::string held_;  // the host path of the directory held locked, or ""
  bool heldChecked_ = false;
  bool keepReplaced_ = false;
  // The descriptors of the last readings, by host path, while they are kept.
  std::unordered_map<std::string, Descriptor> kept_;
  std::size_t keepMost_ = 0;
  std::size_t keptCount_ = 0;
};

// Whether an index read at readSeconds/readNanoseconds of a directory stamped so may be
// trusted: the stamp lies far enough in the past that any later change gets a newer one.
// Stamps in whole seconds suggest a coarse clock and need a wider margin.
bool StampSettled(const DirectoryStamp& stamp, std::int64_t readSeconds,
                  std::int64_t readNanoseconds);

}  // namespace korvan::host
