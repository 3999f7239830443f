// The channels within a run: PrintLine goes to the channel selected for it, and every
// channel still open is closed, its buffer written, when the run ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/Run.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

// Runs mainLine as a whole program in a child process, in dir, with drive D: on dir and
// standard output into dir/stdout; answers the exit code.
int RunInChild(const test::TempDir& dir, const std::function<void(Runtime&)>& mainLine) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::setsid();
    const int out = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::close(0);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    std::string program = "korvan";
    std::string drive = "KORVAN_DRIVE_D=" + dir.path().string();
    std::vector<char*> argv = {program.data(), nullptr};
    std::vector<char*> envp = {drive.data(), nullptr};
    int code = 0;
    {
      host::Host host(1, argv.data(), envp.data());
      code = RunProgram(host, mainLine);
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunChannels, PrintLineGoesToTheSelectedChannelForOneStatement) {
  test::TempDir dir;
  const int code = RunInChild(dir, [](Runtime& run) {
    run.channels.OpenChannel("TEMP.BAT", 14, -1, 2);
    run.channels.SelectOutputChannel(14);
    run.PrintLine("MOVE A B");
    run.PrintLine("on the screen");
    run.channels.SelectOutputChannel(14);
    run.PrintLine("MOVE C D");
    // Not closed: the end of the run closes it.
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ReadFile(dir / "TEMP.BAT"), "MOVE A B\r\nMOVE C D\r\n");
  EXPECT_NE(test::ReadFile(dir / "stdout").find("on the screen"), std::string::npos);
}

TEST(RunChannels, AFailureEndsTheRunWithItsChannelsWritten) {
  test::TempDir dir;
  const int code = RunInChild(dir, [](Runtime& run) {
    run.channels.OpenChannel("FILES.BBS", 3, -1, 8);
    run.channels.SelectOutputChannel(3);
    run.PrintLine("FOO.ZIP   An upload");
    run.channels.OpenChannel("MISSING.DIR", 2, -1, 1);
  });
  EXPECT_EQ(code, failure::kFileNotFound);
  EXPECT_EQ(test::ReadFile(dir / "FILES.BBS"), "FOO.ZIP   An upload\r\n");
  EXPECT_NE(test::ReadFile(dir / "stdout").find("File not found"), std::string::npos);
}

}  // namespace
}  // namespace korvan
