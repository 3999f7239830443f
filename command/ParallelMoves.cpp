#include "command/ParallelMoves.h"

#include <utility>

#include "host/files/DosName.h"
#include "host/system/DescriptorLimit.h"
#include "host/system/HostPath.h"

namespace korvan::command {

ParallelMoves::ParallelMoves(host::FileSystem& files, host::MoveSession& moves,
                             const MoveReports& reports, bool& failed, int threads)
    : files_(files), moves_(moves), reports_(reports), failed_(failed), workers_(threads, files) {
  // The directories read from now on are held open, as many as a run may keep; under a
  // limit that lets it keep only a few, none, as every move takes what one line at a time
  // takes of what the limit leaves.
  const std::size_t spare = host::DescriptorsToKeep();
  files_.KeepDirectoryDescriptors(spare >= kFewestToKeep ? spare : 0);
}

int ParallelMoves::DirectoryHeld(const std::string& hostDirectory, const Identity& identity) {
  const auto found = heldDirectories_.find(hostDirectory);
  if (found != heldDirectories_.end() && found->second.identity == identity) {
    HeldDirectory& held = found->second;
    if (!held.checked) {
      // Held since an earlier batch: used while it is still the directory of its path.
      const std::optional<host::FileStatus> now = host::StatusOfPath(hostDirectory);
      if (!now || Identity{now->device, now->inode} != identity) {
        letGo_.push_back(std::move(held.descriptor));
        heldDirectories_.erase(found);
        return -1;
      }
      held.checked = true;
    }
    return held.descriptor.get();
  }
  // A descriptor is handed over once, by the directory's last reading: the index it
  // stamps. The one held before may still be in use while moves are handed out.
  host::Descriptor taken = files_.TakeDirectoryDescriptor(hostDirectory);
  if (taken.get() < 0 || (found != heldDirectories_.end() && !pending_.empty())) return -1;
  HeldDirectory& held = heldDirectories_[hostDirectory];
  held = HeldDirectory{identity, std::move(taken), true};
  return held.descriptor.get();
}

std::optional<Identity> ParallelMoves::DirectoryIdentity(const std::string& hostDirectory) const {
  const std::optional<host::DirectoryStamp> stamp = files_.IndexStamp(hostDirectory);
  if (!stamp) return std::nullopt;
  return Identity{stamp->device, stamp->inode};
}

void ParallelMoves::CheckKnownDirectories() {
  const std::uint64_t generation = files_.IndexGeneration();
  if (generation == knownGeneration_) return;
  knownGeneration_ = generation;
  destinations_.clear();
  lastSourceDirectory_.clear();
}

std::optional<ParallelMoves::Planned> ParallelMoves::Plan(std::string_view source,
                                                          std::string_view destination) {
  // The usual move's resolution of one file into a directory where its name is free; each
  // other way out is a line that runs alone.
  if (host::HasWildcard(source)) return std::nullopt;
  // The source as its directory's index lists it: the thread that moves it opens it and
  // looks at it, and hands a line that it finds otherwise back to be carried out anew.
  host::Result<host::ListedFile> listed = files_.FindListed(source);
  if (!listed.ok() || !listed.value().regular) return std::nullopt;
  CheckKnownDirectories();
  Planned line;
  line.from.shown = host::JoinDosPath(host::DosDirectoryPart(source), listed.value().dosName);
  line.from.hostDirectory = std::move(listed.value().directory);
  line.from.hostName = std::move(listed.value().hostName);
  line.from.dosName = std::move(listed.value().dosName);
  const auto knownTo = destinations_.find(destination);
  std::optional<MoveTarget> looked;
  std::optional<Identity> to;
  int toDirectory = -1;
  if (knownTo != destinations_.end()) {
    to = knownTo->second.identity;
    toDirectory = knownTo->second.descriptor;
  } else {
    host::Result<MoveTarget> target = LookupMoveTarget(files_, destination);
    if (!target.ok() || !target.value().intoDirectory) return std::nullopt;
    looked = std::move(target.value());
  }
  const MoveTarget& target = looked ? *looked : knownTo->second.target;
  line.to = ResolveMove(files_, line.from, target, destination);
  if (!line.to.refusal.empty() || line.to.existing) return std::nullopt;
  line.source = source;
  line.destination = destination;

  // One rename within one file system, of a kind known to take it. The directories are
  // known by the indexes the resolution read; the source is to be on their device.
  std::optional<Identity> from;
  if (line.from.hostDirectory == lastSourceDirectory_) from = lastSource_.identity;
  if (!from) from = DirectoryIdentity(line.from.hostDirectory);
  if (!to) to = DirectoryIdentity(line.to.toDirectory);
  if (!from || !to || *from == *to) return std::nullopt;
  const std::uint64_t device = from->first;
  if (to->first != device || !moves_.RenamesOn(device)) {
    unrenamed_ = Unrenamed{device, from->first, to->first};
    return std::nullopt;
  }
  if (notRenaming_.contains({*from, *to})) return std::nullopt;
  line.fromPath = host::JoinHostPath(line.from.hostDirectory, line.from.hostName);
  // What the resolution read is known until an index is read or dropped again.
  const bool stillKnown = !looked && files_.IndexGeneration() == knownGeneration_;
  CheckKnownDirectories();
  if (line.from.hostDirectory == lastSourceDirectory_) {
    line.fromDirectory = lastSource_.descriptor;
  } else {
    line.fromDirectory = DirectoryHeld(line.from.hostDirectory, *from);
    lastSourceDirectory_ = line.from.hostDirectory;
    lastSource_.identity = *from;
    lastSource_.descriptor = line.fromDirectory;
  }
  if (stillKnown) {
    line.toDirectory = toDirectory;
    line.destinationKnown = &knownTo->second;
  } else {
    line.toDirectory = DirectoryHeld(line.to.toDirectory, *to);
    if (looked) {
      KnownDirectory& known = destinations_[line.destination];
      known.target = std::move(*looked);
      known.identity = *to;
      known.descriptor = line.toDirectory;
      line.destinationKnown = &known;
    }
  }
  // The moves into one directory are made by one thread after another: while a group
  // has only one, the main thread opens the sources meanwhile, so that the two share the
  // work. A source it finds unfit runs alone.
  if (group_.OnlyLane(*to)) {
    std::optional<host::HeldFile> held =
        line.fromDirectory >= 0
            ? files_.OpenListedAt(line.fromDirectory, line.from.hostName.c_str(), 0)
            : files_.OpenListed(line.fromPath, 0);
    if (!held) return std::nullopt;
    if (held->info().device != device) {
      unrenamed_ = Unrenamed{held->info().device, from->first, to->first};
      return std::nullopt;
    }
    line.from.held = std::move(*held);
  }
  // The file is not opened here: its host path stands for it (a directory entry's inode
  // is not the file's own on every file system). Two names of one file may then share a
  // group: a rename changes neither the file nor its other name, and their shared locks
  // do not exclude each other, so each moves as it would alone.
  line.keys =
      KeysOfMove(std::nullopt, *from, *to, line.fromPath,
                 {source, destination, line.from.dosName, line.from.hostName, line.to.toName});
  return line;
}

void ParallelMoves::Add(Planned line) {
  ++planned_;
  const std::size_t lane = group_.Add(line.keys);
  // Prepared once while the directory is known (preparing it again does nothing).
  if (line.destinationKnown == nullptr || !line.destinationKnown->prepared) {
    moves_.PrepareDirectory(line.to.toDirectory);
    if (line.destinationKnown != nullptr) line.destinationKnown->prepared = true;
  }
  Pending& pending = pending_.emplace_back(std::move(line));
  pending.job.device = pending.line.keys.from.first;
  pending.job.held = std::move(pending.line.from.held);
  pending.job.lane = lane;
  // The names the job reaches its entries by stay with the line, which outlives it.
  const Planned& planned = pending.line;
  pending.job.from = planned.fromDirectory >= 0
                         ? host::EntryAt{planned.fromDirectory, planned.from.hostName.c_str()}
                         : host::EntryAt{-1, planned.fromPath.c_str()};
  if (planned.toDirectory >= 0) {
    pending.job.to = host::EntryAt{planned.toDirectory, planned.to.toName.c_str()};
  } else {
    pending.toPath = planned.to.HostPath();
    pending.job.to = host::EntryAt{-1, pending.toPath.c_str()};
  }
  workers_.Queue(pending.job, ThreadsPay());
}

void ParallelMoves::Conclude(const Planned& line, const host::MoveOutcome& outcome) {
  if (outcome.moved) {
    files_.NoteMoved(line.from.hostDirectory, line.from.hostName, line.to.toDirectory,
                     line.to.toName);
  }
  reports_.Report(line.from.shown, line.to.shown, line.destination, OutcomeText(outcome));
  if (!outcome.moved) failed_ = true;
}

void ParallelMoves::ReportDone(bool wait) {
  while (!pending_.empty()) {
    Pending& front = pending_.front();
    int state = front.job.state.load(std::memory_order_acquire);
    if (state == MoveJob::kPending) {
      if (!wait) return;
      workers_.Send(ThreadsPay());  // the move waited for may not have been handed out yet
      state = workers_.AwaitDone(front.job);
    }
    if (state == MoveJob::kOtherWay) return Settle();
    Conclude(front.line, front.job.outcome);
    pending_.pop_front();
    wait = false;
  }
}

void ParallelMoves::Settle() {
  workers_.Send(ThreadsPay());
  for (Pending& pending : pending_) workers_.AwaitDone(pending.job);
  // No other move is under way: the usual moves are made one at a time, in order.
  for (Pending& pending : pending_) {
    MoveJob& job = pending.job;
    if (job.state.load(std::memory_order_acquire) == MoveJob::kDone) {
      Conclude(pending.line, job.outcome);
      continue;
    }
    if (!job.held.held()) {
      // Not found as planned, or not looked at: carried out anew, as the line alone.
      RunPlannedAlone(pending.line, job.otherDevice);
      continue;
    }
    notRenaming_.insert({pending.line.keys.from, pending.line.keys.to});
    const host::MoveOutcome outcome = moves_.MoveWithoutReplacing(
        pending.line.fromPath, pending.line.to.HostPath(), std::move(job.held));
    Conclude(pending.line, outcome);
  }
  pending_.clear();
  ResetGroup();
}

void ParallelMoves::ResetGroup() {
  group_.Clear();
  workers_.ResetLanes();
}

void ParallelMoves::Finish() {
  while (!pending_.empty()) ReportDone(true);
  ResetGroup();
}

void ParallelMoves::EndBatch() {
  Finish();
  expectedLines_ = 0;
  destinations_.clear();
  lastSourceDirectory_.clear();
  for (auto& [path, held] : heldDirectories_) held.checked = false;
}

void ParallelMoves::RunAlone(std::string_view source, std::string_view destination) {
  Finish();
  if (!RunMoveCommand(files_, moves_, source, destination, reports_)) failed_ = true;
}

void ParallelMoves::NoteUnrenamed(std::string_view source, std::string_view destination) {
  if (unrenamedDirectories_.size() >= kGroupLines) unrenamedDirectories_.clear();
  unrenamedDirectories_.emplace(host::DosDirectoryPart(source), destination);
}

void ParallelMoves::RunPlannedAlone(const Planned& line, bool otherDevice) {
  const bool moved = RunMoveCommand(files_, moves_, line.source, line.destination, reports_);
  if (!moved) failed_ = true;
  if (moved && otherDevice) NoteUnrenamed(line.source, line.destination);
}

void ParallelMoves::TakeLine(std::string_view source, std::string_view destination) {
  // Where no thread could be started, every line runs alone.
  if (workers_.failedToStart()) return RunAlone(source, destination);
  // Directories between which the moves are no single rename are not planned again.
  const auto directories = [&] {
    return std::pair<std::string, std::string>(host::DosDirectoryPart(source), destination);
  };
  if (!unrenamedDirectories_.empty() && unrenamedDirectories_.contains(directories())) {
    return RunAlone(source, destination);
  }
  unrenamed_.reset();
  std::optional<Planned> line = Plan(source, destination);
  if (!line && unrenamed_) {
    // The move that may teach this run that the file system takes such a rename.
    Finish();
    const bool moved = RunMoveCommand(files_, moves_, source, destination, reports_);
    if (!moved) failed_ = true;
    const Unrenamed& seen = *unrenamed_;
    const bool plannable = seen.fromDevice == seen.device && seen.toDevice == seen.device &&
                           moves_.RenamesOn(seen.device);
    if (moved && !plannable) NoteUnrenamed(source, destination);
    return;
  }
  if (!line) return RunAlone(source, destination);
  if (!group_.Joins(line->keys)) {
    // Resolved again once every line before it is done and recorded.
    line.reset();
    Finish();
    line = Plan(source, destination);
    if (!line || !group_.Joins(line->keys)) return RunAlone(source, destination);
  }
  Add(std::move(*line));
  ReportDone(false);
  if (pending_.size() >= kMostPending) {
    // A full window waits for its first half to end, not for each move in turn: one
    // wake-up for many moves.
    workers_.Send(ThreadsPay());
    workers_.AwaitDone(pending_[kMostPending / 2].job);
  }
  while (pending_.size() >= kMostPending) ReportDone(true);
}

}  // namespace korvan::command
