#pragma once
// Starting a child program and waiting for it to end.

#include <string>
#include <vector>

namespace korvan::host {

struct SpawnOutcome {
  bool started = false;
  bool refusedForMemory = false;  // a refused start for lack of memory (ENOMEM, EAGAIN)
  int error = 0;                  // errno of a refused start
  int exitStatus = 0;             // 128 + the signal when a signal ended the child
  int signal = 0;                 // the signal that ended the child, 0 when it exited
};

// Starts program with the argument vector and environment entries in the current
// directory, waits for it, and tells whether it could be started. defaultPipeSignal
// gives the child the default SIGPIPE disposition (korvan itself ignores SIGPIPE).
SpawnOutcome SpawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, bool defaultPipeSignal);

// The directory of the running executable, or nothing when the system does not say.
std::string ExecutableDirectory();

}  // namespace korvan::host
