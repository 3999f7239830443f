#pragma once
// Moving one file without ever replacing another, and without a moment where the file
// is lost or stands complete in two places under its own name.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/files/ErrnoTable.h"
#include "host/files/MoveTemporaries.h"
#include "host/system/Descriptor.h"

namespace korvan::host {

struct MoveOutcome {
  bool moved = false;
  int error = 0;  // the errno behind a refusal
  // The refusal as the errno table gives it for a move (EEXIST: access denied, with the
  // extended error "file exists"; EWOULDBLOCK: a sharing violation; ...).
  HostError Refusal() const { return ErrorFromErrno(error, Operation::kMove); }
};

// What the caller already knows of a move's source. kRegularFile: a look of a moment ago
// (a directory search for normal files) found a regular file there, so the move opens it
// without looking first; what it opens is still checked to be a regular file.
enum class SourceSeen { kUnseen, kRegularFile };

// A plain rename tried for a move made beside others (RenameHeldSource): moved or refused
// as MoveWithoutReplacing would end, or, where that would take another way (no
// RENAME_NOREPLACE, another file system), nothing done and the source handed back.
struct RenameAttempt {
  MoveOutcome outcome;
  bool otherWay = false;  // the move is to be made the usual way, with `held`
  HeldFile held;
};

// An entry reached through a directory held open, by its name there; without such a
// directory (directory < 0), name is its whole host path.
struct EntryAt {
  int directory = -1;
  const char* name = "";
};

// The moves of one interpreter run. Before its first move into a directory it removes
// the temporary copies that interrupted moves left there (those no running move holds).
// A directory whose lock a move waited for and did not have (below) is held by something
// else: the later moves into it are refused at once, with the same sharing violation,
// until the session is told to forget it.
//
// Every move opens its source first: only a regular file is moved, and only while no
// other program holds an exclusive flock on it (an upload still being written); the
// source's shared lock is held until the move is over.
class MoveSession {
 public:
  // A move's source, open and locked while it moves.
  struct Source;
  // Directories by their device and inode.
  using Directories = std::set<std::pair<std::uint64_t, std::uint64_t>>;

  // Within one file system: a rename that cannot replace (renameat2 RENAME_NOREPLACE;
  // where the file system lacks it, a hard link and the removal of the old name; where
  // it lacks hard links too, a plain rename made while the destination directory is
  // locked against the other interpreters and seen, as it is then, to hold no entry of
  // the new name's DOS name in any spelling; a lock still held by another after 10 s is
  // a sharing violation). Across file systems: a copy under a temporary name in the
  // destination's directory (a name DOS lookups never see, locked while the copy is
  // made), synced, put in place the same way, and only then the source removed. No
  // empty or partial file ever stands under a real name. A step that fails after the file
  // reached its destination takes the destination away again.
  MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& destination,
                                   SourceSeen seen = SourceSeen::kUnseen);
  // The same for a source the caller opened itself, as a move would (read-only, without
  // waiting) and saw to be a regular file: the move takes it over.
  MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& destination,
                                   HeldFile held);

  // For a destination that exists: when it is a regular file that is the source itself
  // under a second hard link (a move stopped between its link and its unlink), or has the
  // source's size and the very same bytes (a copy whose source was not yet removed), the
  // interrupted move is finished: the source is removed (if that is refused, the other
  // name goes instead). Any other destination, anything that is not a regular file, and a
  // destination that is the source's own directory entry refuse with kExists; nothing is
  // ever overwritten. The source's shared lock is held while the two are compared.
  MoveOutcome FinishInterruptedMove(const std::string& source, const std::string& destination,
                                    SourceSeen seen = SourceSeen::kUnseen);
  MoveOutcome FinishInterruptedMove(const std::string& source, const std::string& destination,
                                    HeldFile held);

  // What a move into the directory does first (the removal of the leftover temporaries),
  // for a move that RenameHeldSource makes.
  void PrepareDirectory(const std::string& directory) { SweepOnce(directory); }
  // What tells a directory that holds no leftover temporary without reading it (a
  // listing just made): such a directory is not swept.
  void SkipSweepUnless(std::function<bool(const std::string&)> mayHoldTemporaries) {
    mayHoldTemporaries_ = std::move(mayHoldTemporaries);
  }
  // Whether a move of this session has put a file in place with one renameat2
  // RENAME_NOREPLACE within the file system of this device.
  bool RenamesOn(std::uint64_t device) const { return renamingDevices_.contains(device); }
  // The directories held by something else are waited for again (a batch is over).
  void ForgetHeldDirectories() { heldDirectories_.clear(); }

  // The move of a held source into a directory prepared for it, when it is one rename:
  // the same steps as MoveWithoutReplacing (the source checked to be a regular file and
  // share-locked, the rename that cannot replace, the close), but none of its other
  // ways. Touches nothing of a session: moves into different directories may be made by
  // several threads at once.
  static RenameAttempt RenameHeldSource(EntryAt source, EntryAt destination, HeldFile held);

 private:
  // The steps of MoveWithoutReplacing and FinishInterruptedMove once the source is open.
  MoveOutcome MoveOpened(const std::string& source, const std::string& destination,
                         const Source& from);
  MoveOutcome FinishOpened(const std::string& source, const std::string& destination,
                           const Source& from);
  void SweepOnce(const std::string& directory);
  // What picks the names of this session's temporary copies, seeded at its first copy.
  std::mt19937& TemporaryNames();

  std::set<std::string> swept_;
  std::function<bool(const std::string&)> mayHoldTemporaries_;
  std::set<std::uint64_t> renamingDevices_;
  Directories heldDirectories_;  // whose lock a move waited for in vain
  std::optional<std::mt19937> temporaryNames_;
};

// What a move of source into the directory would meet, told without moving, opening or
// locking anything: a source that is no regular file, that the effective user may not
// read, or that another program holds with an exclusive lock (as the system's lock list
// tells it); a source or destination directory the user may not write (or on a
// read-only mount). A name already taken in the destination is the caller's to see.
MoveOutcome ForeseeMove(const std::string& source, const std::string& destinationDirectory);

// A refused move in the words the interpreter prints: "Access denied", "Sharing
// violation", "File exists", "Disk full", ...; "ok" for a move made.
std::string_view MoveRefusalText(const MoveOutcome& outcome);

// Removes the temporary copies of moves across file systems in a directory that no
// running move holds locked. Only regular files are removed, never through a link.
void RemoveLeftoverTemporaries(const std::string& directory);

}  // namespace korvan::host
