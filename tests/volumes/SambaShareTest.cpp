// A board on a real Samba share. smbd serves the board's directory on 127.0.0.1 with a
// configuration of its own ("store dos attributes = yes", so Samba keeps what its
// clients set in user.DOSATTRIB); smbclient, as a DOS or Windows client would, sets
// hidden, system and read-only on files of the board; then korvan runs on the share's
// host directory and must see those attributes as the client set them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/faults/FaultBoard.h"
#include "tests/support/StoredAttributes.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A port of 127.0.0.1 that nothing listens on just now.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected =
      ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

// Whether the process has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// smbd serving one directory as the share "board", on a free port of 127.0.0.1 only, to
// one Samba user made for the test: root, with a password drawn for this server and kept
// in a file only root can read (never on a command line). Its configuration, its
// databases and its log are in a directory of its own; nothing of the system's Samba
// set-up is read or written.
class SambaServer {
 public:
  explicit SambaServer(const fs::path& share) : port_(FreePort()) {
    if (::geteuid() != 0) {
      skipReason_ = "smbd serves files as root here, and this test is not root";
      return;
    }
    for (const char* program : {"smbd", "smbclient", "smbpasswd", "setfattr"}) {
      if (SystemProgram(program).empty()) {
        skipReason_ = std::string(program) + " is not installed (scripts/install-deps brings it)";
        return;
      }
    }
    state_.Write("smb.conf", Configuration(share));
    const std::string password = Password();
    const fs::path credentials = state_.Write("credentials", "");
    fs::permissions(credentials, fs::perms::owner_read | fs::perms::owner_write);
    WriteFile(credentials, "username = root\npassword = " + password + "\n");
    RunOptions input;
    input.input = password + "\n" + password + "\n";
    const RunResult added =
        RunProgram(SystemProgram("smbpasswd"), {"-L", "-c", Config(), "-s", "-a", "root"}, input);
    if (added.exitCode != 0) {
      failure_ = "smbpasswd -a root: " + added.output + added.errors;
      return;
    }
    smbd_.emplace(SystemProgram("smbd"),
                  std::vector<std::string>{"--foreground", "--no-process-group", "-s", Config()});
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    while (!Listening(port_)) {
      if (Ended(smbd_->pid()) || steady_clock::now() > deadline) {
        failure_ = "smbd did not start: " + ReadFile(state_ / "log");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Stops the server by its pid, with the processes it started (its process group, which
  // is its own: it was started in a session of its own), and waits for it.
  ~SambaServer() {
    if (!smbd_) return;
    ::kill(-smbd_->pid(), SIGTERM);
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (!Ended(smbd_->pid()) && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!Ended(smbd_->pid())) ::kill(-smbd_->pid(), SIGKILL);
    smbd_->Wait();
  }

  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  const std::string& skipReason() const { return skipReason_; }
  const std::string& failure() const { return failure_; }

  // Runs smbclient's commands on the share as the test's user; what it said when one
  // failed.
  ::testing::AssertionResult Client(const std::string& commands) const {
    const RunResult result =
        RunProgram(SystemProgram("smbclient"),
                   {"//127.0.0.1/board", "-p", std::to_string(port_), "-A",
                    (state_ / "credentials").string(), "-s", Config(), "-c", commands});
    const std::string said = result.output + result.errors;
    if (result.exitCode != 0 || said.find("NT_STATUS_") != std::string::npos) {
      return ::testing::AssertionFailure() << "smbclient -c '" << commands << "': " << said;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::string Config() const { return (state_ / "smb.conf").string(); }

  // Everything Samba keeps goes below the server's own directory.
  std::string Configuration(const fs::path& share) const {
    std::string global = "[global]\n";
    const std::pair<std::string, std::string> settings[] = {
        {"server role", "standalone server"},
        {"smb ports", std::to_string(port_)},
        {"interfaces", "127.0.0.1"},
        {"bind interfaces only", "yes"},
        {"disable netbios", "yes"},
        {"load printers", "no"},
        {"printcap name", "/dev/null"},
        {"disable spoolss", "yes"},
        {"store dos attributes", "yes"},
        {"log file", (state_ / "log").string()},
        {"private dir", state_.MakeDir("private").string()},
        {"lock directory", state_.MakeDir("lock").string()},
        {"state directory", state_.MakeDir("state").string()},
        {"cache directory", state_.MakeDir("cache").string()},
        {"pid directory", state_.MakeDir("pid").string()},
        {"ncalrpc dir", state_.MakeDir("ncalrpc").string()},
    };
    for (const auto& [name, value] : settings) global += "  " + name + " = " + value + "\n";
    return global + "[board]\n  path = " + share.string() +
           "\n  read only = no\n  valid users = root\n";
  }

  // Sixteen random bytes in hexadecimal.
  static std::string Password() {
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) {
      const unsigned byte = random() & 0xFF;
      password += "0123456789abcdef"[byte >> 4];
      password += "0123456789abcdef"[byte & 0xF];
    }
    return password;
  }

  TempDir state_;
  int port_;
  std::optional<RunningProgram> smbd_;
  std::string skipReason_;
  std::string failure_;
};

struct ShareCase {
  const char* name;
  const char* commands;  // smbclient's, on the laid board
  int number;            // 0: a normal end that files every upload not hidden
  const char* message;
  int step;
};

void PrintTo(const ShareCase& share, std::ostream* out) {
  *out << share.name;
}

// clang-format off
const ShareCase kShareCases[] = {
    {"HiddenAndSystemUploadsStayWaiting", "", 0, "", 0},
    {"ReadOnlyFilesBbs", "setmode d\\DOWNLOAD\\A00\\FILES.BBS +r", 75, "Path/File access error", 10200},
    {"ReadOnlyBatchFileLeftOver", "setmode bbs\\TEMP.BAT +r", 75, "Path/File access error", 10100},
};
// clang-format on

class SambaShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(SambaShare, KorvanSeesTheAttributesTheClientSet) {
  const ShareCase& share = GetParam();
  BoardTree board;
  board.environment.erase("COMSPEC");  // korvan-command, beside korvan
  PlanShape shape;
  shape.entries = 12;
  shape.areas = 2;
  UploadPlan plan(shape);
  // Hidden and system set by the client, and hidden in the text form of older Samba.
  for (const char* hostName : {"Hidden.Zip", "System.Zip", "Oldhex.Zip"}) {
    PlannedUpload upload;
    upload.hostName = hostName;
    upload.name = hostName;
    std::transform(upload.name.begin(), upload.name.end(), upload.name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    upload.area = plan.areas[plan.entries.size() % plan.areas.size()];
    upload.description = "marked by a client";
    upload.bytes = "hidden " + upload.name + "\n";
    upload.waiting = false;
    upload.hidden = true;
    plan.entries.push_back(upload);
  }
  Lay(board, plan);
  WriteFile(board.Bbs("TEMP.BAT"), "REM left over\r\n");

  const SambaServer server(board.dir.path());
  if (!server.skipReason().empty()) {
    GTEST_SKIP() << server.skipReason();
  }
  ASSERT_EQ(server.failure(), "");
  ASSERT_TRUE(server.Client("setmode e\\UPLOAD\\Hidden.Zip +h; setmode e\\UPLOAD\\System.Zip +s"));
  MarkWithSetfattr(board.Upload("Oldhex.Zip"), "\"0x2\"");  // the text 0x2
  if (*share.commands != '\0') {
    ASSERT_TRUE(server.Client(share.commands));
  }
  const TreeInvariants invariants(board, plan);

  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, InBbs(board));

  if (share.number == 0) {
    EXPECT_EQ(result.exitCode, 0) << OutputEnd(result) << result.errors;
    const TreeState state = invariants.ExamineComplete();
    EXPECT_TRUE(state.broken.empty()) << Described(state);
    EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
  } else {
    EXPECT_TRUE(EndedWithReport(result, share.number, share.message, share.step));
    const TreeState state = invariants.Examine();
    EXPECT_TRUE(state.broken.empty()) << Described(state);
    EXPECT_EQ(state.filed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Samba, SambaShare, ::testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan::test
