#include "command/MoveWorkers.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "host/system/Signals.h"

namespace korvan::command {

MoveWorkers::~MoveWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void MoveWorkers::Queue(MoveJob& job, bool startThreads) {
  unsent_.push_back(&job);
  if (unsent_.size() >= kHandOut) Send(startThreads);
}

void MoveWorkers::Send(bool startThreads) {
  if (unsent_.empty()) return;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (MoveJob* job : unsent_) {
      if (lanes_.size() <= job->lane) lanes_.resize(job->lane + 1);
      Lane& into = lanes_[job->lane];
      if (into.stalled) {
        job->state.store(MoveJob::kOtherWay, std::memory_order_relaxed);
        continue;
      }
      into.queue.push_back(job);
      if (!into.busy) {
        into.busy = true;
        ++busyLanes_;
        ready_.push_back(job->lane);
      }
    }
    wake = idle_ > 0 && !ready_.empty();
  }
  unsent_.clear();
  // One thread is woken; a thread that takes a lane wakes the next while more wait.
  if (wake) work_.notify_one();
  if (workers_.empty() && !startThreads) return MakeQueuedMoves();
  const std::size_t wanted = std::min(static_cast<std::size_t>(threads_), lanes_.size());
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had (a limit on processes or on the address space): with
    // none at all, the main thread makes the moves itself.
    failedToStart_ = true;
    if (workers_.empty()) MakeQueuedMoves();
  }
}

void MoveWorkers::MakeQueuedMoves() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ready_.empty()) RunLane(lock);
}

void MoveWorkers::Work() {
  host::LeaveSignalsToMainThread();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    --idle_;
    if (stopping_) return;
    RunLane(lock);
  }
}

void MoveWorkers::RunLane(std::unique_lock<std::mutex>& lock) {
  const std::size_t laneNumber = ready_.front();
  ready_.pop_front();
  if (!ready_.empty() && idle_ > 0) work_.notify_one();
  std::deque<MoveJob*> taken;
  taken.swap(lanes_[laneNumber].queue);
  lock.unlock();
  // The lane's moves in their order; once one goes the usual way, the rest wait.
  bool stalled = false;
  for (MoveJob* job : taken) {
    if (!stalled && !job->held.held() && !OpenSource(*job)) stalled = true;
    if (!stalled) {
      host::RenameAttempt attempt =
          host::MoveSession::RenameHeldSource(job->from, job->to, std::move(job->held));
      job->outcome = attempt.outcome;
      stalled = attempt.otherWay;
      if (stalled) job->held = std::move(attempt.held);
    }
    // The job is the main thread's again once it is not pending: not touched after.
    const MoveJob* const done = job;
    job->state.store(stalled ? MoveJob::kOtherWay : MoveJob::kDone);
    if (awaited_.load() == done) Completed();
  }
  lock.lock();
  // Still this group's lane, though each of its jobs may be over: the group's lanes are
  // not reset while one of them is busy.
  Lane& lane = lanes_[laneNumber];
  if (stalled) {
    lane.stalled = true;
    for (MoveJob* waiting : lane.queue) {
      waiting->state.store(MoveJob::kOtherWay, std::memory_order_release);
    }
    Completed();
    lane.queue.clear();
  }
  if (!lane.queue.empty()) return ready_.push_back(laneNumber);
  lane.busy = false;
  if (--busyLanes_ == 0) lanesFree_.notify_all();
}

bool MoveWorkers::OpenSource(MoveJob& job) {
  // Found as a search for normal files finds it, else searched for anew.
  std::optional<host::HeldFile> held =
      job.from.directory >= 0 ? files_.OpenListedAt(job.from.directory, job.from.name, 0)
                              : files_.OpenListed(job.from.name, 0);
  if (!held) return false;
  if (held->info().device != job.device) {
    job.otherDevice = true;
    return false;
  }
  job.held = std::move(*held);
  return true;
}

void MoveWorkers::Completed() {
  completed_.fetch_add(1, std::memory_order_release);
  completed_.notify_all();
}

int MoveWorkers::AwaitDone(const MoveJob& job) {
  // Told first, so that the thread that ends the job sees whom to wake, or this thread
  // sees the job ended (both in one order of every thread's stores and loads).
  awaited_.store(&job);
  for (;;) {
    const std::uint64_t seen = completed_.load();
    const int state = job.state.load();
    if (state != MoveJob::kPending) {
      awaited_.store(nullptr, std::memory_order_relaxed);
      return state;
    }
    completed_.wait(seen);
  }
}

void MoveWorkers::ResetLanes() {
  // A thread may still be ending its turn on a lane whose jobs are all over.
  std::unique_lock<std::mutex> lock(mutex_);
  lanesFree_.wait(lock, [this] { return busyLanes_ == 0; });
  lanes_.clear();
}

}  // namespace korvan::command
