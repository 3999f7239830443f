#include "host/files/LookAhead.h"

#include <new>
#include <system_error>
#include <utility>

#include "host/files/DirectoryIndex.h"
#include "host/files/StoredAttributes.h"
#include "host/system/HostPath.h"
#include "host/system/Signals.h"

namespace korvan::host {

LookAhead::LookAhead(const std::string& hostPath, const DirectoryIndex& index)
    : reading_(index.reading()),
      version_(index.version()),
      directory_(hostPath),
      names_(index.entriesNumbered()),
      slots_(std::make_unique<Slot[]>(names_.size())) {
  index.ForEachRegularFile(
      [this](const IndexEntry& entry) { names_[entry.number] = entry.hostName; });
  // Room for the threads is made before the first starts, and a failure to start one is
  // caught: an exception out of here once a thread ran would leave that thread joinable
  // as it is destroyed, which ends the process.
  try {
    const int count = ThreadCount();
    threads_.reserve(static_cast<std::size_t>(count));
    for (int thread = 0; thread < count; ++thread) threads_.emplace_back([this] { Look(); });
  } catch (const std::system_error&) {
    // No thread to be had: the probes look for themselves, as they would without.
  } catch (const std::bad_alloc&) {
    // No memory for the room or for a thread's start: the same, beside the threads that
    // did start.
  }
}

int LookAhead::ThreadCount() {
  return std::thread::hardware_concurrency() >= 6 ? 4 : 2;
}

LookAhead::~LookAhead() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
}

bool LookAhead::Serves(const DirectoryIndex* index) const {
  return index->reading() == reading_ && index->version() == version_;
}

std::optional<FileFacts> LookAhead::Take(const IndexEntry& entry) {
  if (entry.number >= names_.size()) return std::nullopt;
  Slot& slot = slots_[entry.number];
  if (slot.state.load(std::memory_order_acquire) != kReady) return std::nullopt;
  // Taken once: a second probe of the same file looks for itself.
  slot.state.store(kLeftToTheProbe, std::memory_order_relaxed);
  return slot.facts;
}

void LookAhead::Look() {
  LeaveSignalsToMainThread();
  try {
    LookAtEach();
  } catch (const std::bad_alloc&) {
    // Memory ran out: the files not looked at yet are left to the probes, which meet
    // that as the run's own failure, where the run can tell it.
  }
}

void LookAhead::LookAtEach() {
  StoredAttributes stored;  // each thread judges the devices for itself
  for (;;) {
    const std::size_t at = next_.fetch_add(1, std::memory_order_relaxed);
    if (at >= names_.size() || stop_.load(std::memory_order_relaxed)) return;
    if (names_[at].empty()) continue;  // no regular file: its slot is never ready
    Slot& slot = slots_[at];
    const std::string path = JoinHostPath(directory_, names_[at]);
    Result<FileFacts> facts = FactsOfPath(path, Operation::kSearch, Place::kName);
    if (!facts.ok() || facts.value().kind != EntryKind::kFile) {
      slot.state.store(kLeftToTheProbe, std::memory_order_release);
      continue;
    }
    facts.value().attributes |= stored.Read(path, facts.value().stamp.device);
    slot.facts = facts.value();
    slot.state.store(kReady, std::memory_order_release);
  }
}

}  // namespace korvan::host
