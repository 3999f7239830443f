#pragma once
// The MOVE lines of korvan's batch file carried out side by side across destination
// directories, with the very reports, exit status and results of a run one line at a
// time. The kernel makes the renames into one directory one after another; renames into
// different directories can be made at once.
//
// Lines are taken in groups (at most kGroupLines). A line joins the group only when its
// outcome cannot depend on another line of the group: its source is a regular file found
// by its plain name (and opened by the search), its destination an existing directory
// where its DOS name is free, its source's directory is no destination directory of the
// group and its destination directory no source directory, no other line names the same
// file or gives the same DOS name in its directory in any spelling of its case, no moved
// name is a directory on another line's paths, and the move is one renameat2
// RENAME_NOREPLACE between two directories of one file system on which such a rename
// has already worked in this run. Any other line ends the group: it runs when every line
// before it is done, as it always did. Each destination directory keeps the order of its
// lines, and each line is reported as soon as it and every line before it are done.
//
// Names are resolved here, in the main thread, in batch order; the worker threads get
// host paths and open files only; the file system's record of each move is made here in
// batch order. A move that turns out not to be one rename (a file system that refuses
// RENAME_NOREPLACE after all, a rename across mounts) is made the usual way once every
// other move of the group is over.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command/Move.h"
#include "command/ResolveMove.h"
#include "host/files/FileSystem.h"
#include "host/move/MoveFile.h"

namespace korvan::command {

class ParallelMoves {
 public:
  // Lines grouped at most; moves handed to the threads and not yet reported, at most.
  static constexpr std::size_t kGroupLines = 2048;
  static constexpr std::size_t kMostPending = 256;
  // Planned moves handed to the threads together.
  static constexpr std::size_t kHandOut = 16;
  // The moves a run makes in the main thread before it starts the threads: a short
  // batch is done sooner without them, as starting them costs more than its few moves
  // could win.
  static constexpr std::size_t kMovesBeforeThreads = 256;

  // failed is set when a move fails, as the interpreter's own failure flag.
  ParallelMoves(host::FileSystem& files, host::MoveSession& moves, const MoveReports& reports,
                bool& failed, int threads);
  ~ParallelMoves();
  ParallelMoves(const ParallelMoves&) = delete;
  ParallelMoves& operator=(const ParallelMoves&) = delete;

  // One MOVE line of korvan's shape, its words folded: run with the group, or after it.
  void Move(std::string_view source, std::string_view destination);
  // Every line taken is done and reported; the group ends.
  void Finish();

 private:
  // A directory, or a file, by its device and inode.
  using Identity = std::pair<std::uint64_t, std::uint64_t>;

  // A line resolved for the group: resolved as the usual move resolves it, with the
  // identities and keys by which the group tells whether it depends on another line.
  struct Planned {
    MoveSource from;
    MovePlace to;
    std::string destination;  // as the MOVE line names it
    std::string fromPath;     // host
    std::string toPath;
    Identity file;
    Identity fromIdentity;
    Identity toIdentity;
    std::vector<std::string> movedNames;  // folded: the names the line takes away and adds
    std::vector<std::string> pathWords;   // folded: the directories its paths pass through
  };

  // A planned line handed to the threads.
  struct Job {
    enum State : int { kPending, kDone, kOtherWay };
    Planned line;
    std::size_t lane = 0;
    // kOtherWay: not one rename, to be moved the usual way with line.held. Set by the
    // thread that made the move, read by the main thread once it is not kPending.
    std::atomic<int> state = kPending;
    host::MoveOutcome outcome;
  };

  // The moves into one destination directory, in batch order.
  struct Lane {
    std::deque<Job*> queue;
    bool busy = false;     // ready for a thread, or being worked on
    bool stalled = false;  // a move into it went the usual way: the rest wait for it
  };

  // The line resolved as the usual move would resolve it, when it can join a group.
  std::optional<Planned> Plan(std::string_view source, std::string_view destination);
  std::optional<Identity> DirectoryIdentity(const std::string& hostDirectory);
  // Whether the line may join the group as it stands.
  bool Joins(const Planned& line) const;
  void Add(Planned line);
  void RunAlone(std::string_view source, std::string_view destination);
  // Reports the lines at the front that are done; waits for the first when asked.
  void ReportDone(bool wait);
  // Every move handed out is over: the usual moves are made, in order, and all reported.
  void Settle();
  void Conclude(Job& job, const host::MoveOutcome& outcome);
  // Hands the moves planned since the last time to the threads.
  void Send();
  // Without any thread: the moves handed out, made by the main thread.
  void MakeQueuedMoves();
  // Takes the first ready lane and makes its moves in order, the lock let go meanwhile;
  // then, locked again, hands the lane on, or frees it, or stalls it. What a thread and,
  // without threads, the main thread do alike.
  void RunLane(std::unique_lock<std::mutex>& lock);
  // A thread tells that a job is no longer pending; the main thread waits for one.
  void Completed();
  int AwaitDone(const Job& job);
  // Once every job of the group is over; waits for the threads to let go of its lanes.
  void ResetGroup();
  void Work();

  host::FileSystem& files_;
  host::MoveSession& moves_;
  const MoveReports& reports_;
  bool& failed_;
  const int threads_;

  // The group: what its lines read and change. Names are folded; a name in a directory
  // is keyed by the directory's identity and the name.
  std::size_t groupLines_ = 0;
  std::set<Identity> fromDirectories_;
  std::set<Identity> toDirectories_;
  std::set<Identity> groupFiles_;
  std::unordered_set<std::string> fromPaths_;
  std::unordered_set<std::string> namesTaken_;
  std::unordered_set<std::string> movedNames_;
  std::unordered_set<std::string> pathWords_;
  std::unordered_map<std::string, std::optional<Identity>> identities_;
  std::map<Identity, std::size_t> laneOf_;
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
  bool alone_ = false;       // no thread could be started: every line runs alone
  std::size_t planned_ = 0;  // moves planned in the whole run

  std::deque<Job> jobs_;      // planned, in batch order, until reported
  std::vector<Job*> unsent_;  // planned and not yet handed to the threads

  std::mutex mutex_;
  std::condition_variable work_;  // a lane is ready, or the end has come
  // The group's lanes, cleared only when none of them is busy.
  std::vector<Lane> lanes_;
  std::size_t busyLanes_ = 0;
  std::condition_variable lanesFree_;         // busyLanes_ has come to 0
  std::deque<std::size_t> ready_;             // busy lanes whose moves wait for a thread
  std::size_t idle_ = 0;                      // threads waiting for work
  std::atomic<std::uint64_t> completed_ = 0;  // jobs no longer pending, ever
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace korvan::command
