#pragma once
// The MOVE lines of korvan's batch file carried out side by side across destination
// directories, with the very reports, exit status and results of a run one line at a
// time. The kernel makes the renames into one directory one after another; renames into
// different directories can be made at once.
//
// Lines are taken in groups (at most kGroupLines). A line joins the group only when its
// outcome cannot depend on another line of the group: its source is listed as a regular
// file under its plain name, its destination an existing directory
// where its DOS name is free, its source's directory is no destination directory of the
// group and its destination directory no source directory, no other line names the same
// file or gives the same DOS name in its directory in any spelling of its case, no moved
// name is a directory on another line's paths, and the move is one renameat2
// RENAME_NOREPLACE between two directories of one file system on which such a rename
// has already worked in this run. Any other line ends the group: it runs when every line
// before it is done, as it always did. Each destination directory keeps the order of its
// lines, and each line is reported as soon as it and every line before it are done.
//
// Names are resolved here, in the main thread, in batch order, from the directories'
// indexes; the worker threads get host paths, open each source, look at it and lock it
// (while a group has a single destination directory, the main thread opens the sources
// instead, as the one thread renames); the file system's record of each move is made
// here in batch order. A move that turns out not to be one rename (a file system that
// refuses RENAME_NOREPLACE after all, a rename across mounts) is made the usual way once
// every other move of the group is over, and a line whose source is found otherwise than
// its listing told (gone, of another kind, hidden or system, unreadable, on another
// device) is then carried out anew, as the line alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "command/MoveCommand.h"
#include "command/MoveGroup.h"
#include "command/MoveWorkers.h"
#include "command/ResolveMove.h"
#include "host/files/FileSystem.h"
#include "host/move/MoveSession.h"
#include "host/system/Descriptor.h"

namespace korvan::command {

// Takes the lines, plans each into the group (MoveGroup) or runs it alone, hands the
// group's moves to the workers (MoveWorkers) and reports them in batch order.
class ParallelMoves {
 public:
  // Lines grouped at most; moves handed to the threads and not yet reported, at most.
  static constexpr std::size_t kGroupLines = MoveGroup::kMostLines;
  static constexpr std::size_t kMostPending = 1024;
  // The moves a run makes in the main thread before it starts the threads: a short
  // batch is done sooner without them, as starting them costs more than its few moves
  // could win.
  static constexpr std::size_t kMovesBeforeThreads = 256;
  // A batch of this many lines at least is long enough for the threads to start with its
  // first moves.
  static constexpr std::size_t kLongBatch = 1024;
  // Directories are held open only where the run may keep at least this many descriptors.
  static constexpr std::size_t kFewestToKeep = 64;

  // failed is set when a move fails, as the interpreter's own failure flag.
  ParallelMoves(host::FileSystem& files, host::MoveSession& moves, const MoveReports& reports,
                bool& failed, int threads);
  ParallelMoves(const ParallelMoves&) = delete;
  ParallelMoves& operator=(const ParallelMoves&) = delete;

  // The batch holds about this many lines: in a long batch, the threads start with its
  // first moves.
  void ExpectLines(std::size_t lines) { expectedLines_ = lines; }
  // One MOVE line of korvan's shape, its words folded: run with the group, or after it.
  void TakeLine(std::string_view source, std::string_view destination);
  // Every line taken is done and reported; the group ends.
  void Finish();
  // The same at the end of a batch file: a later batch uses a directory held open only
  // once it has seen that its path still names it, and otherwise reaches it by its path,
  // as it stands then, until its index is read again.
  void EndBatch();

 private:
  // A directory read for its index, held open: the moves reach their entries through it
  // rather than by their whole paths.
  struct HeldDirectory {
    Identity identity;
    host::Descriptor descriptor;
    bool checked = true;  // seen in this batch to be the directory of its path
  };
  // What the plans found of a destination directory, by the DOS path the lines give it,
  // or of the last source directory, by its host path. Known only while no index has been
  // read or dropped since (FileSystem::IndexGeneration): the program's own moves, which
  // the indexes follow, add and remove files only, and neither changes where a directory
  // lands nor its identity.
  struct KnownDirectory {
    MoveTarget target;  // a destination's
    Identity identity;
    int descriptor = -1;    // held, or -1
    bool prepared = false;  // for moves into it
  };
  // Destinations by their DOS paths, found by a view of one.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  using KnownDestinations =
      std::unordered_map<std::string, KnownDirectory, PathHash, std::equal_to<>>;

  // A line resolved for the group: resolved as the usual move resolves it, with the keys
  // by which the group tells whether it depends on another line.
  struct Planned {
    MoveSource from;  // as its directory lists it; held while the group has one lane
    MovePlace to;
    std::string source;  // as the MOVE line names them
    std::string destination;
    std::string fromPath;  // host
    GroupKeys keys;
    // The descriptors of its directories, held here, or -1 where none is.
    int fromDirectory = -1;
    int toDirectory = -1;
    // What is known of its destination, until the next line is planned.
    KnownDirectory* destinationKnown = nullptr;
  };
  // A line of the group, and its move while the workers have it.
  struct Pending {
    explicit Pending(Planned&& planned) : line(std::move(planned)) {}
    Planned line;
    std::string toPath;  // host, where its directory is not held
    MoveJob job;
  };
  // The line resolved as the usual move would resolve it, when it can join a group.
  std::optional<Planned> Plan(std::string_view source, std::string_view destination);
  // A directory's identity, as its index was read.
  std::optional<Identity> DirectoryIdentity(const std::string& hostDirectory) const;
  // The descriptor of the directory read for its index, as that index knows it by its
  // identity: -1 where none is held.
  int DirectoryHeld(const std::string& hostDirectory, const Identity& identity);
  // Forgets the directories known, where an index has been read or dropped since.
  void CheckKnownDirectories();
  void Add(Planned line);
  void RunAlone(std::string_view source, std::string_view destination);
  // A planned line that its thread found otherwise than planned, carried out the usual
  // way once every other move of the group is over. otherDevice: its source was found on
  // another device than its directories, so that lines between the same directories are
  // not planned again.
  void RunPlannedAlone(const Planned& line, bool otherDevice);
  void NoteUnrenamed(std::string_view source, std::string_view destination);
  // Whether the threads may start: the run has made enough moves in the main thread, or
  // the batch is long enough.
  bool ThreadsPay() const {
    return planned_ >= kMovesBeforeThreads || expectedLines_ >= kLongBatch;
  }

  // The ordered reports. ReportDone reports the lines at the front that are done; waits
  // for the first when asked.
  void ReportDone(bool wait);
  // Every move handed out is over: the usual moves are made, in order, and all reported.
  void Settle();
  void Conclude(const Planned& line, const host::MoveOutcome& outcome);
  // Once every job of the group is over.
  void ResetGroup();

  host::FileSystem& files_;
  host::MoveSession& moves_;
  const MoveReports& reports_;
  bool& failed_;

  MoveGroup group_;
  // Directory pairs where a rename turned out not to do: their moves run alone.
  std::set<std::pair<Identity, Identity>> notRenaming_;
  // The same by their DOS paths, for moves that are no rename within one file system
  // known to take one (another file system, one without RENAME_NOREPLACE): not even
  // planned. Forgotten when it grows past kGroupLines.
  std::set<std::pair<std::string, std::string>> unrenamedDirectories_;
  // The devices of the last plan refused for want of a rename known to work there: the
  // source's, its directory's and the destination directory's.
  struct Unrenamed {
    std::uint64_t device;
    std::uint64_t fromDevice;
    std::uint64_t toDevice;
  };
  std::optional<Unrenamed> unrenamed_;
  std::size_t planned_ = 0;        // moves planned in the whole run
  std::size_t expectedLines_ = 0;  // in the batch at hand, as its length tells
  // By host path; a descriptor is closed only while no move is handed out.
  std::unordered_map<std::string, HeldDirectory> heldDirectories_;
  // Those found replaced at their paths: closed as the process ends. No more than the run
  // may keep in all.
  std::vector<host::Descriptor> letGo_;
  KnownDestinations destinations_;
  std::string lastSourceDirectory_;  // host; empty when not known
  KnownDirectory lastSource_;
  std::uint64_t knownGeneration_ = 0;

  std::deque<Pending> pending_;  // planned, in batch order, until reported
  // Last: its threads end before anything they may touch.
  MoveWorkers workers_;
};

}  // namespace korvan::command
