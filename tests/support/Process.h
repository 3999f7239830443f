#pragma once
// Runs a built program as a process, detached from any terminal (a new session),
// with standard input from a file and standard output and standard error captured.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace korvan::test {

struct RunResult {
  int exitCode = -1;        // 128 + the signal when a signal ended it
  std::string output;       // standard output, byte for byte
  std::string errors;       // standard error
  long peakMemoryKiB = -1;  // the program's peak resident set, when asked for
};

struct RunOptions {
  std::filesystem::path workingDirectory;          // empty: the test's own
  std::map<std::string, std::string> environment;  // added to a clean environment
  std::string input;                               // standard input
  std::optional<rlim_t> fileSizeLimit;             // RLIMIT_FSIZE for the program
  bool startStopped = false;  // held just before the program starts, until Resume()
  // Measures peakMemoryKiB through korvan-peak-memory, which is then the process that
  // Kill() reaches: not for programs that are to be killed.
  bool measurePeakMemory = false;
};

// The build directory, and a program built into it.
std::filesystem::path BuildDir();
std::filesystem::path BuiltProgram(const std::string& name);

// A program started as a process of its own session (so its process group is its pid),
// for tests that act on it while it runs: release it, kill it, then wait for it.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  // Kills and reaps it when it was not waited for.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Lets a program started stopped go on.
  void Resume() const;
  void Kill(int signal) const;
  // Waits for the program, then for every process of its group that this process
  // adopted (see AdoptOrphans): a child it started and left running when it was killed.
  RunResult Wait();

 private:
  // Reads the program's standard output and standard error until both are closed.
  void Collect(int out, int err);

  TempDir scratch_;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::thread reader_;
  std::string output_;
  std::string errors_;
};

// Notes, in a sanitizer build, that the process is about to be killed with SIGKILL by a
// test that kills it itself rather than through RunningProgram::Kill.
void NoteKill(pid_t pid);

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// While it lives, a process orphaned below this one (a grandchild whose parent was
// killed) becomes this process's child, so that RunningProgram::Wait can wait for it.
class AdoptOrphans {
 public:
  AdoptOrphans();
  ~AdoptOrphans();
  AdoptOrphans(const AdoptOrphans&) = delete;
  AdoptOrphans& operator=(const AdoptOrphans&) = delete;
};

}  // namespace korvan::test
