#include "host/process/Spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace korvan::host {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnOutcome SpawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, bool defaultPipeSignal) {
  SpawnOutcome outcome;
  if (program.empty()) {
    outcome.error = ENOENT;
    return outcome;
  }
  struct stat info {};
  if (::stat(program.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    outcome.error = EACCES;
    return outcome;
  }
  std::vector<std::string> argStore = arguments;
  std::vector<std::string> envStore = environment;
  std::vector<char*> argv = Pointers(argStore);
  std::vector<char*> envp = Pointers(envStore);

  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  if (defaultPipeSignal) {
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t child = 0;
  const int refused =
      ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  if (refused != 0) {
    outcome.error = refused;
    outcome.refusedForMemory = refused == ENOMEM || refused == EAGAIN;
    return outcome;
  }
  // The run goes on only once the child has ended: a wait that fails for any reason but
  // a child already gone is made again.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno == ECHILD) {
      outcome.started = true;
      outcome.exitStatus = 128 + SIGKILL;  // gone without telling how: not a clean end
      return outcome;
    }
  }
  // glibc reports an exec failure of the child as exit status 127 after a successful
  // spawn; posix_spawn itself already returned the errno in that case.
  outcome.started = true;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + outcome.signal;
  return outcome;
}

std::string ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().string();
}

}  // namespace korvan::host
