#pragma once
// The threads that make the moves of a group, each destination directory's moves (its
// lane) in their order. A lane is worked on by one thread at a time; when one of its
// moves turns out not to be one rename, the rest of the lane waits for the main thread.
// Without threads (a short batch, or none to be had) the main thread runs the lanes
// itself through the very same steps.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/files/FileSystem.h"
#include "host/move/MoveSession.h"

namespace korvan::command {

// A move handed to the workers: a source its directory lists as a regular file, opened
// and looked at by the thread that makes the move unless the job holds it already, and
// renamed into a prepared directory.
struct MoveJob {
  enum State : int { kPending, kDone, kOtherWay };
  // The source and where it goes, through the directories held open where there are.
  host::EntryAt from;
  host::EntryAt to;
  std::uint64_t device = 0;  // of both directories, which the source must share
  std::size_t lane = 0;
  // kOtherWay: not one rename. With held: the source opened and found fit, to be moved
  // the usual way. Without (it is gone, no regular file, hidden, on another device, or
  // its lane stalled before it): the line is to be carried out anew, the usual way; and
  // otherDevice tells the source was on another device than its directories. Set by the
  // thread that made the move, read by the main thread once it is not kPending; until
  // then the job is the workers'.
  host::HeldFile held;
  bool otherDevice = false;
  std::atomic<int> state = kPending;
  host::MoveOutcome outcome;
};

class MoveWorkers {
 public:
  // Jobs queued before they are handed to the threads together.
  static constexpr std::size_t kHandOut = 16;

  // threads: how many at most, never more than the lanes. files: what opens the sources.
  MoveWorkers(int threads, host::FileSystem& files) : threads_(threads), files_(files) {}
  ~MoveWorkers();
  MoveWorkers(const MoveWorkers&) = delete;
  MoveWorkers& operator=(const MoveWorkers&) = delete;

  // The job waits to be handed out; handed out with the others once kHandOut wait.
  // startThreads: whether threads may be started for it, else the main thread makes it.
  void Queue(MoveJob& job, bool startThreads);
  // Hands out the jobs queued; without threads they are made here and now.
  void Send(bool startThreads);
  // Waits until the job is no longer pending, and answers its state.
  int AwaitDone(const MoveJob& job);
  // Once every job of the group is over: waits for the threads to let go of its lanes,
  // and forgets them.
  void ResetLanes();
  // No thread could be started when one was wanted.
  bool failedToStart() const { return failedToStart_; }

 private:
  // The moves into one destination directory, in batch order.
  struct Lane {
    std::deque<MoveJob*> queue;
    bool busy = false;     // ready for a thread, or being worked on
    bool stalled = false;  // a move into it went the usual way: the rest wait for it
  };

  // Without any thread: the moves handed out, made by the main thread.
  void MakeQueuedMoves();
  // Takes the first ready lane and makes its moves in order, the lock let go meanwhile;
  // then, locked again, hands the lane on, or frees it, or stalls it. What a thread and,
  // without threads, the main thread do alike.
  void RunLane(std::unique_lock<std::mutex>& lock);
  // A thread tells the main thread, waiting for a job, that the job or a stalled lane's
  // jobs are no longer pending.
  void Completed();
  void Work();

  // Opens and looks at a job's source that it does not hold yet, in the thread that makes
  // the move.
  bool OpenSource(MoveJob& job);

  const int threads_;
  host::FileSystem& files_;
  bool failedToStart_ = false;
  std::vector<MoveJob*> unsent_;  // queued and not yet handed to the threads

  std::mutex mutex_;
  // A lane is ready, or the end has come. The main thread wakes one thread for the lanes
  // it hands out at once, and each thread that takes one of them the next.
  std::condition_variable work_;
  // The group's lanes, cleared only when none of them is busy.
  std::vector<Lane> lanes_;
  std::size_t busyLanes_ = 0;
  std::condition_variable lanesFree_;  // busyLanes_ has come to 0
  std::deque<std::size_t> ready_;      // busy lanes whose moves wait for a thread
  std::size_t idle_ = 0;               // threads waiting for work
  // The job the main thread waits for, and how often a thread told it of an end: only
  // the end it waits for, or a stall, wakes it.
  std::atomic<const MoveJob*> awaited_ = nullptr;
  std::atomic<std::uint64_t> completed_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace korvan::command
