/*
 * Starts flock as a child in a process group of its own and learns through a pipe that the lock is
 * taken, because flock runs the echo only after that. The destructor ends the whole group and
 * reaps the child.
 */
#include "tests/support/HeldLock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace korvan::test {

HeldLock::HeldLock(const std::filesystem::path& file, bool exclusive) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(ready[1], 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // -o: the command does not inherit the lock, so ending flock's group ends the lock.
    ::execlp("flock", "flock", exclusive ? "--exclusive" : "--shared", "-o", file.c_str(), "sh",
             "-c", "echo held; exec sleep 300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  // Parent and child both set the group, so it exists whichever of them runs first.
  group_ = pid;
  ::close(ready[1]);
  std::string said;
  char byte = 0;
  // If flock ends without the lock, the read returns 0, which works only because the parent has
  // closed its own write end.
  while (said.find('\n') == std::string::npos) {
    const ssize_t count = ::read(ready[0], &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    said += byte;
  }
  ::close(ready[0]);
  if (said != "held\n") throw std::runtime_error("flock did not take the lock");
}

HeldLock::~HeldLock() {
  ::kill(-group_, SIGTERM);
  int status = 0;
  while (::waitpid(group_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace korvan::test
