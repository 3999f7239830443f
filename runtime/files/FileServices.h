#pragma once
// The file services beside the channels that the program and the DOS service routines
// stand on: the directory search for one normal file, where a name lands and what holds
// it, the current directory's hold, and what the host can tell of a path for a note.
// None returns an error code: a device error ends the run through TranslateDeviceError,
// other refusals are answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/FileSystem.h"
#include "host/system/Ownership.h"
#include "runtime/failure/Failure.h"
#include "runtime/text/Text.h"

namespace korvan {

// How far the directory indexes on the way to a name are trusted: the host's own word
// (kAsRead, kKnown, kChecked; see host/files/Freshness.h). The scan and the look after the
// interpreter take kAsRead: a file that arrives meanwhile is left for a later run, and
// one that went is met by the look at the file itself.
using Freshness = host::Freshness;

// What the directory search for a normal file found.
struct SearchAnswer {
  int reason = 0;  // 0 when found, else 2 file not found, 3 path not found, 18 no more files
  std::uint16_t dosDate = 0;  // the found file's
};

// What a path's last component names in its directory.
struct NameAnswer {
  enum class Standing { kThere, kAbsent, kNoDirectory };
  Standing standing = Standing::kNoDirectory;
  bool regularFile = false;  // a file (of any attributes), not a directory or device
  bool directory = false;    // the path names a directory, or its entry is one
  std::string hostPath;      // the entry's, when it is there
};

class FileServices {
 public:
  explicit FileServices(host::FileSystem& files) : files_(files) {}

  // The first normal file the path names (attributes 0: no hidden, system or directory).
  SearchAnswer FindNormalFile(std::string_view path, Freshness freshness = Freshness::kKnown,
                              Site where = Site::current());
  // Where the path lands, as the lookup rules find its last component.
  NameAnswer LookAt(std::string_view path, Freshness freshness = Freshness::kChecked,
                    Site where = Site::current());
  // The same without ending the run: nothing on a device error.
  std::optional<NameAnswer> LookWithoutFailing(std::string_view path);
  // Whether the path's directory lists an entry of its last component's name, without a
  // look at the entry (after a child program: is an upload still where it was?).
  bool IsListed(std::string_view path, Freshness freshness = Freshness::kChecked) {
    return files_.IsListed(path, freshness);
  }
  // From now on a directory index read again leaves the one it replaces in memory until
  // the process ends: for the run's last looks, after its interpreter.
  void KeepReplacedDirectoriesUntilExit() { files_.KeepReplacedDirectoriesUntilExit(); }
  // IsListed of each name in the directory, with the indexes as read (Freshness::kAsRead).
  std::vector<bool> AreListedAsRead(std::string_view directory,
                                    const std::vector<std::string_view>& names) {
    return files_.AreListedAsRead(directory, names);
  }
  // What the interpreter's move of the file into the directory would meet, told without
  // moving, opening or locking anything: its refusal in the interpreter's words ("Access
  // denied", "Sharing violation"), or nothing when the move would go (or either path
  // cannot be looked up, which the move itself would tell).
  std::optional<std::string> ForeseeMove(std::string_view path, std::string_view directory);
  // Whether two host paths hold one file's bytes (see HoldSameContents).
  bool SameContents(const std::string& firstHostPath, const std::string& secondHostPath) const;

  // What holding the current directory tells of other runs, for the notes: the run
  // whose lock file holds it (told before the failure), or the run, gone, whose lock
  // file this run took over.
  struct HoldNotes {
    std::function<void(const host::LockHolder&)> heldBy;
    std::function<void(const host::LockHolder&)> takenOver;
    // Another program's flock; its process where the kernel tells it.
    std::function<void(const std::optional<host::FlockHolder>&)> lockedBy;
  };
  // An exclusive hold of the current directory for the rest of the run; another holder
  // is failure 70 "Permission denied".
  void HoldCurrentDirectory(const HoldNotes& notes = {}, Site where = Site::current());
  // From now on opens take no lock (a run that only reads).
  void TakeNoLocks() { files_.TakeNoLocks(); }

  // When this run is root's and its current directory another user's: that user's name
  // (the number where it has none).
  std::optional<std::string> OtherOwnerUnderRoot() const {
    return host::OtherOwnerOfCurrentDirectoryUnderRoot();
  }
  // Whether the drive letter (A..Z) has a host directory.
  bool DriveIsSet(char letter) const;
  // The host path a DOS path lands on, as well as can be told; nothing on a drive without
  // a setting.
  std::optional<std::string> HostPathOf(std::string_view path) {
    return files_.DescribeHostPath(path);
  }
  // The first bytes of a file, read without a lock; empty when it cannot be read.
  std::string FirstBytes(std::string_view path, std::size_t count);
  // The path of the last file a service met: the one a failure is about.
  const std::string& pathAtHand() const { return files_.pathAtHand(); }

 private:
  host::FileSystem& files_;
  host::SearchRecord record_;  // the search's own, kept from call to call
};

}  // namespace korvan
