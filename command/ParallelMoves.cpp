#include "command/ParallelMoves.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "command/Move.h"
#include "host/files/DosName.h"
#include "host/system/FileStatus.h"
#include "host/system/HostPath.h"
#include "host/system/Signals.h"

namespace korvan::command {

namespace {

// The directories a DOS path passes through, without its drive, folded as the volumes
// fold names.
void AddWords(std::string_view dosPath, std::vector<std::string>& words) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  while (!dosPath.empty()) {
    const std::size_t end = dosPath.find('\\');
    const std::string_view word = dosPath.substr(0, end);
    if (!word.empty()) words.push_back(host::FoldCodePageCase(word));
    if (end == std::string_view::npos) break;
    dosPath.remove_prefix(end + 1);
  }
}

// A name in a directory, as a key of one set.
std::string NameKey(const std::pair<std::uint64_t, std::uint64_t>& directory,
                    const std::string& name) {
  std::string key = std::to_string(directory.first);
  key += ':';
  key += std::to_string(directory.second);
  key += '/';
  key += name;
  return key;
}

}  // namespace

ParallelMoves::ParallelMoves(host::FileSystem& files, host::MoveSession& moves,
                             const MoveReports& reports, bool& failed, int threads)
    : files_(files), moves_(moves), reports_(reports), failed_(failed), threads_(threads) {}

ParallelMoves::~ParallelMoves() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::optional<ParallelMoves::Identity> ParallelMoves::DirectoryIdentity(
    const std::string& hostDirectory) {
  const auto known = identities_.find(hostDirectory);
  if (known != identities_.end()) return known->second;
  std::optional<Identity> identity;
  const std::optional<host::FileStatus> status = host::StatusOfPath(hostDirectory);
  if (status && status->type == host::FileType::kDirectory) {
    identity = Identity{status->device, status->inode};
  }
  identities_.emplace(hostDirectory, identity);
  return identity;
}

std::optional<ParallelMoves::Planned> ParallelMoves::Plan(std::string_view source,
                                                          std::string_view destination) {
  // The usual move's resolution of one file into a directory where its name is free; each
  // other way out is a line that runs alone.
  if (host::HasWildcard(source)) return std::nullopt;
  host::Result<std::vector<MoveSource>> sources = FindMoveSources(files_, source);
  if (!sources.ok() || sources.value().size() != 1) return std::nullopt;
  Planned line;
  line.from = std::move(sources.value().front());
  if (!line.from.held.held() || !line.from.held.info().regular()) return std::nullopt;
  const host::Result<MoveTarget> target = LookupMoveTarget(files_, destination);
  if (!target.ok() || !target.value().intoDirectory) return std::nullopt;
  line.to = ResolveMove(files_, line.from, target.value(), destination);
  if (!line.to.refusal.empty() || line.to.existing) return std::nullopt;
  line.destination = destination;
  line.fromPath = host::JoinHostPath(line.from.hostDirectory, line.from.hostName);
  line.toPath = line.to.HostPath();

  // One rename within one file system, of a kind known to take it.
  const std::optional<Identity> from = DirectoryIdentity(line.from.hostDirectory);
  const std::optional<Identity> to = DirectoryIdentity(host::HostParent(line.toPath));
  if (!from || !to || *from == *to) return std::nullopt;
  const std::uint64_t device = line.from.held.info().device;
  if (from->first != device || to->first != device || !moves_.RenamesOn(device)) {
    unrenamed_ = Unrenamed{device, from->first, to->first};
    return std::nullopt;
  }
  if (notRenaming_.contains({*from, *to})) return std::nullopt;
  line.fromIdentity = *from;
  line.toIdentity = *to;
  line.file = Identity{device, line.from.held.info().inode};

  const std::string_view named = source.substr(source.find_last_of("\\:") + 1);
  line.movedNames = {host::FoldCodePageCase(line.from.dosName),
                     host::FoldCodePageCase(host::LookupForm(named)),
                     host::FoldCodePageCase(line.to.toName),
                    host::FoldCodePageCase(line.from.hostName)};
  std::sort(line.movedNames.begin(), line.movedNames.end());
  line.movedNames.erase(std::unique(line.movedNames.begin(), line.movedNames.end()),
                        line.movedNames.end());
  AddWords(host::DosDirectoryPart(source), line.pathWords);
  AddWords(destination, line.pathWords);
  return line;
}

bool ParallelMoves::Joins(const Planned& line) const {
  if (groupLines_ >= kGroupLines) return false;
  if (toDirectories_.contains(line.fromIdentity) || fromDirectories_.contains(line.toIdentity)) {
    return false;
  }
  if (groupFiles_.contains(line.file) || fromPaths_.contains(line.fromPath)) return false;
  for (const std::string& name : line.movedNames) {
    if (namesTaken_.contains(NameKey(line.fromIdentity, name)) ||
        namesTaken_.contains(NameKey(line.toIdentity, name)) || pathWords_.contains(name)) {
      return false;
    }
  }
  for (const std::string& word : line.pathWords) {
    if (movedNames_.contains(word)) return false;
  }
  return true;
}

void ParallelMoves::Add(Planned line) {
  ++groupLines_;
  ++planned_;
  fromDirectories_.insert(line.fromIdentity);
  toDirectories_.insert(line.toIdentity);
  groupFiles_.insert(line.file);
  fromPaths_.insert(line.fromPath);
  for (const std::string& name : line.movedNames) {
    namesTaken_.insert(NameKey(line.fromIdentity, name));
    namesTaken_.insert(NameKey(line.toIdentity, name));
    movedNames_.insert(name);
  }
  pathWords_.insert(line.pathWords.begin(), line.pathWords.end());

  moves_.PrepareDirectory(host::HostParent(line.toPath));
  const auto lane = laneOf_.try_emplace(line.toIdentity, laneOf_.size()).first;
  Job& job = jobs_.emplace_back();
  job.line = std::move(line);
  job.lane = lane->second;
  unsent_.push_back(&job);
  if (unsent_.size() >= kHandOut) Send();
}

void ParallelMoves::Send() {
  if (unsent_.empty()) return;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lanes_.size() < laneOf_.size()) lanes_.resize(laneOf_.size());
    for (Job* job : unsent_) {
      Lane& into = lanes_[job->lane];
      if (into.stalled) {
        job->state.store(Job::kOtherWay, std::memory_order_relaxed);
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
  if (wake) work_.notify_all();
  if (workers_.empty() && planned_ < kMovesBeforeThreads) return MakeQueuedMoves();
  const std::size_t wanted = std::min(static_cast<std::size_t>(threads_), laneOf_.size());
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had (a limit on processes or on the address space): with
    // none at all, the main thread makes the moves itself, and from now on every line
    // runs alone.
    alone_ = true;
    if (workers_.empty()) MakeQueuedMoves();
  }
}

void ParallelMoves::MakeQueuedMoves() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ready_.empty()) RunLane(lock);
}

void ParallelMoves::Work() {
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

void ParallelMoves::RunLane(std::unique_lock<std::mutex>& lock) {
  const std::size_t laneNumber = ready_.front();
  ready_.pop_front();
  std::deque<Job*> taken;
  taken.swap(lanes_[laneNumber].queue);
  lock.unlock();
  // The lane's moves in their order; once one goes the usual way, the rest wait.
  bool stalled = false;
  for (Job* job : taken) {
    if (!stalled) {
      host::RenameAttempt attempt = host::MoveSession::RenameHeldSource(
          job->line.fromPath, job->line.toPath, std::move(job->line.from.held));
      job->outcome = attempt.outcome;
      stalled = attempt.otherWay;
      if (stalled) job->line.from.held = std::move(attempt.held);
    }
    // The job is the main thread's again once it is not pending: not touched after.
    job->state.store(stalled ? Job::kOtherWay : Job::kDone, std::memory_order_release);
    Completed();
  }
  lock.lock();
  // Still this group's lane, though each of its jobs may be over: the group is not reset
  // while one of its lanes is busy.
  Lane& lane = lanes_[laneNumber];
  if (stalled) {
    lane.stalled = true;
    for (Job* waiting : lane.queue) {
      waiting->state.store(Job::kOtherWay, std::memory_order_release);
    }
    Completed();
    lane.queue.clear();
  }
  if (!lane.queue.empty()) return ready_.push_back(laneNumber);
  lane.busy = false;
  if (--busyLanes_ == 0) lanesFree_.notify_all();
}

void ParallelMoves::Completed() {
  completed_.fetch_add(1, std::memory_order_release);
  completed_.notify_all();
}

int ParallelMoves::AwaitDone(const Job& job) {
  for (;;) {
    const std::uint64_t seen = completed_.load(std::memory_order_acquire);
    const int state = job.state.load(std::memory_order_acquire);
    if (state != Job::kPending) return state;
    completed_.wait(seen, std::memory_order_acquire);
  }
}

void ParallelMoves::Conclude(Job& job, const host::MoveOutcome& outcome) {
  const Planned& line = job.line;
  if (outcome.moved) {
    files_.NoteMoved(line.from.hostDirectory, line.from.hostName, line.to.toDirectory,
                     line.to.toName);
  }
  reports_.Report(line.from.shown, line.to.shown, line.destination, OutcomeText(outcome));
  if (!outcome.moved) failed_ = true;
}

void ParallelMoves::ReportDone(bool wait) {
  while (!jobs_.empty()) {
    Job& front = jobs_.front();
    int state = front.state.load(std::memory_order_acquire);
    if (state == Job::kPending) {
      if (!wait) return;
      Send();  // the move waited for may not have been handed out yet
      state = AwaitDone(front);
    }
    if (state == Job::kOtherWay) return Settle();
    Conclude(front, front.outcome);
    jobs_.pop_front();
    wait = false;
  }
}

void ParallelMoves::Settle() {
  Send();
  for (Job& job : jobs_) AwaitDone(job);
  // No other move is under way: the usual moves are made one at a time, in order.
  for (Job& job : jobs_) {
    if (job.state.load(std::memory_order_acquire) == Job::kDone) {
      Conclude(job, job.outcome);
      continue;
    }
    notRenaming_.insert({job.line.fromIdentity, job.line.toIdentity});
    const host::MoveOutcome outcome =
        moves_.MoveWithoutReplacing(job.line.fromPath, job.line.toPath,
                                    std::move(job.line.from.held));
    Conclude(job, outcome);
  }
  jobs_.clear();
  ResetGroup();
}

void ParallelMoves::ResetGroup() {
  groupLines_ = 0;
  fromDirectories_.clear();
  toDirectories_.clear();
  groupFiles_.clear();
  fromPaths_.clear();
  namesTaken_.clear();
  movedNames_.clear();
  pathWords_.clear();
  identities_.clear();
  laneOf_.clear();
  // A thread may still be ending its turn on a lane whose jobs are all over.
  std::unique_lock<std::mutex> lock(mutex_);
  lanesFree_.wait(lock, [this] { return busyLanes_ == 0; });
  lanes_.clear();
}

void ParallelMoves::Finish() {
  while (!jobs_.empty()) ReportDone(true);
  ResetGroup();
}

void ParallelMoves::RunAlone(std::string_view source, std::string_view destination) {
  Finish();
  if (!command::Move(files_, moves_, source, destination, reports_)) failed_ = true;
}

void ParallelMoves::Move(std::string_view source, std::string_view destination) {
  if (alone_) return RunAlone(source, destination);
  // Directories between which the moves are no single rename are not planned again.
  const std::pair<std::string, std::string> directories(host::DosDirectoryPart(source),
                                                        destination);
  if (unrenamedDirectories_.contains(directories)) return RunAlone(source, destination);
  unrenamed_.reset();
  std::optional<Planned> line = Plan(source, destination);
  if (!line && unrenamed_) {
    // The move that may teach this run that the file system takes such a rename.
    Finish();
    const bool moved = command::Move(files_, moves_, source, destination, reports_);
    if (!moved) failed_ = true;
    const Unrenamed& seen = *unrenamed_;
    const bool plannable = seen.fromDevice == seen.device && seen.toDevice == seen.device &&
                           moves_.RenamesOn(seen.device);
    if (moved && !plannable) {
      if (unrenamedDirectories_.size() >= kGroupLines) unrenamedDirectories_.clear();
      unrenamedDirectories_.insert(directories);
    }
    return;
  }
  if (!line) return RunAlone(source, destination);
  if (!Joins(*line)) {
    // Resolved again once every line before it is done and recorded.
    line.reset();
    Finish();
    line = Plan(source, destination);
    if (!line || !Joins(*line)) return RunAlone(source, destination);
  }
  Add(std::move(*line));
  ReportDone(false);
  while (jobs_.size() >= kMostPending) ReportDone(true);
}

}  // namespace korvan::command
