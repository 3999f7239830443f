/*
 * Starts a program in a new session, gathers its two output streams on a reader thread and hands
 * everything back once it has ended. The constructor prepares the arguments, forks and starts the
 * reader; Wait reaps the process, joins the reader and only then moves the collected text into the
 * result. The strings are shared with the reader thread without a lock, so they must not be
 * touched before that join.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace korvan::test {

std::filesystem::path BuildDir() {
  return KORVAN_TEST_BUILD_DIR;
}

std::filesystem::path BuiltProgram(const std::string& name) {
  return BuildDir() / name;
}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args, const RunOptions& options) {
  const std::filesystem::path inFile = scratch_ / "stdin";
  WriteFile(inFile, options.input);
  // Pipes, not files: a file-size limit on the program must not cut its output short.
  int out[2];
  int err[2];
  // With O_CLOEXEC another child started meanwhile does not keep a write end open past its exec,
  // which would hold back end of file. The dup2 copies on 1 and 2 do not carry the flag and stay
  // open for the program.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  // argv and envp point into these strings, so both stores must be complete before the first
  // pointer is taken. When memory is measured, the list begins with the measuring program and its
  // result file, and the real program follows as an argument.
  std::vector<std::string> argStore;
  if (options.measurePeakMemory) {
    argStore = {(BuildDir() / "tests" / "korvan-peak-memory").string(),
                (scratch_ / "peak").string()};
  }
  argStore.push_back(program.string());
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore{"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : options.environment) envStore.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();  // no controlling terminal: the program must not find /dev/tty
    const int in = ::open(inFile.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    // The limit is set after the fork, so it binds the child and not the test. Exit codes 126, 125
    // and 127 stand for a failed chdir, limit and exec.
    if (options.fileSizeLimit) {
      const struct rlimit limit { *options.fileSizeLimit, *options.fileSizeLimit };
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.startStopped) ::raise(SIGSTOP);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Reading starts at once, since a program that fills a pipe nobody reads would block and never
  // end.
  reader_ = std::thread(&RunningProgram::Collect, this, out[0], err[0]);
  if (options.startStopped) {
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops. Without this wait, Resume could send
    // SIGCONT before the stop, and the child would then stay stopped.
    while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
  }
}

void RunningProgram::Collect(int out, int err) {
  struct pollfd ends[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&output_, &errors_};
  char block[4096];
  int open = 2;
  while (open > 0) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const ssize_t got = ::read(ends[i].fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(ends[i].fd);
        // poll skips an entry with a negative descriptor, so the closed stream is left alone while
        // the other is still read.
        ends[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(block, static_cast<std::size_t>(got));
    }
  }
  for (const struct pollfd& end : ends) {
    if (end.fd >= 0) ::close(end.fd);
  }
}

// Wait is needed even after the kill: it joins the reader, and destroying a thread that is still
// joinable ends the test process.
RunningProgram::~RunningProgram() {
  if (waited_) return;
  Kill(SIGKILL);
  Resume();
  Wait();
}

void RunningProgram::Resume() const {
  ::kill(pid_, SIGCONT);
}

// In a sanitizer build, a process killed outright is noted before the kill, by its pid:
// a kill that lands while the leak check at its exit runs cuts that check's report short,
// and the sanitizer run tells such a report from a finding by the note.
void NoteKill([[maybe_unused]] pid_t pid) {
#ifdef KORVAN_KILL_NOTES
  std::error_code ignored;
  std::filesystem::create_directories(KORVAN_KILL_NOTES, ignored);
  std::ofstream(std::filesystem::path(KORVAN_KILL_NOTES) / std::to_string(pid));
#endif
}

void RunningProgram::Kill(int signal) const {
  if (signal == SIGKILL) NoteKill(pid_);
  ::kill(pid_, signal);
}

RunResult RunningProgram::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // setsid made the pid the group's number too, so -pid_ means any child in that group. The loop
  // ends when waitpid finds none left.
  for (;;) {
    const pid_t adopted = ::waitpid(-pid_, nullptr, 0);
    if (adopted < 0 && errno != EINTR) break;
  }
  reader_.join();
  RunResult result;
  // A program killed by SIGKILL, signal 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = std::move(output_);
  result.errors = std::move(errors_);
  if (const std::string peak = ReadFile(scratch_ / "peak"); !peak.empty()) {
    result.peakMemoryKiB = std::stol(peak);
  }
  return result;
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  return RunningProgram(program, args, options).Wait();
}

AdoptOrphans::AdoptOrphans() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

AdoptOrphans::~AdoptOrphans() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace korvan::test
