#include "host/process/Spawn.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/system/DescriptorLimit.h"
#include "host/system/Signals.h"

namespace korvan::host {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the child in the run's own memory, as posix_spawn does, but resets only the
// dispositions that need it: the C library's posix_spawn asks after and sets every one of
// the 64 signals in the child (two calls each), where only a signal the run catches could
// run a handler of the run's in the child before its program starts. Every signal is
// blocked from before the child exists until it has put back the caught signals'
// defaults; then the child takes the run's signal mask again and starts the program.
// Ignored signals stay ignored, as with posix_spawn; exec puts every other disposition to
// its default. Returns 0, or the errno of the refused start (the child's own when the
// program could not be started, once that child has ended).
int StartChild(const char* program, char* const* argv, char* const* envp, bool defaultPipeSignal,
               pid_t* started) {
  sigset_t every;
  sigset_t before;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_SETMASK, &every, &before);
  volatile int startError = 0;  // written by the child, which shares the run's memory
  const pid_t child = ::vfork();
  if (child == 0) {
    PutBackDescriptorLimitInChild();
    DefaultCaughtSignals();
    if (defaultPipeSignal) {
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &byDefault, nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::execve(program, argv, envp);
    startError = errno;
    ::_exit(127);
  }
  const int forkError = child < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) return forkError;
  if (startError != 0) {
    const int error = startError;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *started = child;
  return 0;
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

  pid_t child = 0;
  const int refused =
      StartChild(program.c_str(), argv.data(), envp.data(), defaultPipeSignal, &child);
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
