#pragma once
// A lock file that keeps a directory for one run where its file system keeps no flock
// (NFS without a lock manager): KORVAN.LCK, which names the process and the host of the
// run that holds it. It is made whole under its name in one step, so that no other run
// ever reads it half written, and removed when the run ends, by any end but SIGKILL.
// One left by a run that is gone from this host is taken over.

#include <optional>
#include <string>

namespace korvan::host {

inline constexpr char kRunLockFileName[] = "KORVAN.LCK";

// The run a lock file names. An empty host name: the file names no run (it is empty,
// cut short, or not one of korvan's).
struct LockHolder {
  long process = 0;
  std::string hostName;

  bool named() const { return !hostName.empty(); }
};

// What taking the lock file came to.
struct LockFileTaken {
  int error = 0;                        // the errno of a call that failed: not taken
  std::optional<LockHolder> heldBy;     // a run that lives, or one on another host: not taken
  std::optional<LockHolder> takenOver;  // taken, over the file of a run that is gone
};

// The lock file's bytes for a holder: "process 4242\nhost NAME\n".
std::string LockFileText(const LockHolder& holder);
// The holder such bytes name; a holder that is not named for any other bytes.
LockHolder ReadLockFileText(const std::string& text);

// This run's holder: its process and the host's name.
LockHolder ThisRun();

// Takes KORVAN.LCK in the directory open as `directory` for this run, which keeps it
// until RemoveRunLockFile. The descriptor must stay open as long.
LockFileTaken TakeRunLockFile(int directory);

// Removes this run's lock file when it goes: the end of a run that ends through its own
// end, normal or after a report.
class RunLockFileRemoval {
 public:
  RunLockFileRemoval() = default;
  ~RunLockFileRemoval();
  RunLockFileRemoval(const RunLockFileRemoval&) = delete;
  RunLockFileRemoval& operator=(const RunLockFileRemoval&) = delete;
};

// Removes the lock file this run took, when it is still the one this run made; nothing
// when there is none. Safe in a signal handler: the ends that bypass the program's own
// (a signal, memory running out) call it too.
void RemoveRunLockFile();

}  // namespace korvan::host
