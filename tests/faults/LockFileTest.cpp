// Runs in a current directory that cannot be locked (flock answers ENOLCK, as on NFS
// without a lock manager; injected with strace): KORVAN.LCK keeps the directory for one
// run instead. Two runs at once: one files everything, the other is refused before it
// touches anything. A lock file left by a run that is gone is taken over; one of a run
// that lives, or of a run on another host, refuses the run. Every end removes it.

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/command/CommandTree.h"
#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

constexpr char kLockFile[] = "KORVAN.LCK";

std::string ThisHost() {
  struct utsname names {};
  return ::uname(&names) == 0 ? names.nodename : "";
}

std::string LockText(long process, const std::string& host) {
  return "process " + std::to_string(process) + "\nhost " + host + "\n";
}

// The number of a process that has ended and been reaped.
pid_t GoneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// korvan with the words given, run under strace with every flock refused as NFS refuses
// it, and the other injections given.
std::vector<std::string> WithoutFlock(const std::vector<std::string>& args = {},
                                      std::vector<std::string> injections = {}) {
  injections.push_back("flock:error=ENOLCK");
  std::vector<std::string> words = Injecting(injections);
  words.erase(words.begin());
  words.push_back(BuiltProgram("korvan").string());
  words.insert(words.end(), args.begin(), args.end());
  return words;
}
const std::string kStrace = Injecting({}).front();

std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// An interpreter that first copies the lock file as it finds it into `seen`, then does
// `more` (shell commands), then moves the batch file's uploads with korvan-command.
fs::path Interpreter(const BoardTree& board, const std::string& more) {
  const fs::path script = board.dir.Write(
      "bin/gate", "#!/bin/sh\ncp KORVAN.LCK " + (board.dir / "seen").string() + " 2>/dev/null\n" +
                      more + "exec " + BuiltProgram("korvan-command").string() + " \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

bool WaitFor(const fs::path& file) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool RefusedAtTheStart(const RunResult& result) {
  return result.output.starts_with(kBanner) &&
         EndedWithReport(result, 70, "Permission denied", 10100);
}

struct LaidBoard {
  LaidBoard() : plan(Shape()), invariants((Lay(board, plan), board), plan) {}
  static PlanShape Shape() {
    PlanShape shape;
    shape.entries = 20;
    return shape;
  }
  BoardTree board;
  UploadPlan plan;
  TreeInvariants invariants;
};

// What the current directory's file system lacks besides flock: the lock file is put in
// place by a hard link, else by a rename that cannot replace, else created exclusively
// and written at once.
struct LackingCase {
  const char* name;
  std::vector<std::string> injections;
};

void PrintTo(const LackingCase& c, std::ostream* out) {
  *out << c.name;
}

class TwoRunsAtOnce : public ::testing::TestWithParam<LackingCase> {};

TEST_P(TwoRunsAtOnce, OneFilesEverythingAndTheOtherIsRefusedBeforeItTouchesAnything) {
  const std::vector<std::string> injections = GetParam().injections;
  const auto withoutFlock = [&injections] { return WithoutFlock({}, injections); };
  LaidBoard laid;
  BoardTree& board = laid.board;
  // Only the first interpreter waits, until the second run has ended.
  const fs::path gate = board.dir / "gate";
  board.environment["COMSPEC"] =
      Interpreter(board, "if mkdir " + gate.string() + " 2>/dev/null; then\n  : > " +
                             (gate / "inside").string() + "\n  while [ ! -e " +
                             (gate / "go").string() + " ]; do sleep 0.05; done\nfi\n")
          .string();
  RunningProgram first(kStrace, withoutFlock(), InBbs(board));
  ASSERT_TRUE(WaitFor(gate / "inside"));
  const RunResult second = RunProgram(kStrace, withoutFlock(), InBbs(board));
  WriteFile(gate / "go", "");
  const RunResult one = first.Wait();

  // The first run's lock file, as its interpreter found it, names it.
  ASSERT_TRUE(fs::exists(board.dir / "seen"));
  const std::string lock = ReadFile(board.dir / "seen");
  EXPECT_TRUE(lock.starts_with("process ") && lock.ends_with("\nhost " + ThisHost() + "\n"))
      << lock;
  EXPECT_TRUE(RefusedAtTheStart(second)) << OutputEnd(second) << second.errors;
  const std::string named = "(" + lock.substr(0, lock.find('\n')) + " on host " + ThisHost() + ")";
  EXPECT_TRUE(second.errors.starts_with("korvan: C:\\") &&
              second.errors.find("\\BBS is held by another korvan run " + named + "\n") !=
                  std::string::npos)
      << second.errors;

  EXPECT_EQ(one.exitCode, 0) << OutputEnd(one) << one.errors;
  const TreeState state = laid.invariants.ExamineCompleteOnce();
  EXPECT_TRUE(state.broken.empty()) << Described(state);
  EXPECT_EQ(state.waiting, 0);
  // Neither the lock file nor anything of its making is left.
  EXPECT_EQ(NamesIn(board.Bbs()), (std::set<std::string>{"FMS.DIR", "KORVAN.CFG"}));
}

INSTANTIATE_TEST_SUITE_P(
    LockFile, TwoRunsAtOnce,
    ::testing::Values(LackingCase{"WithHardLinks", {}},
                      LackingCase{"WithoutHardLinks", {"linkat:error=EPERM"}},
                      LackingCase{"WithoutHardLinksOrNoReplace",
                                  {"linkat:error=EPERM", "renameat2:error=EINVAL"}}),
    [](const ::testing::TestParamInfo<LackingCase>& info) { return info.param.name; });

// A lock file found in the current directory at the start, and what the run does with it.
struct FoundLockCase {
  const char* name;
  bool processLives;  // the file names a live process, else one that has ended
  bool thisHost;      // on this host, else on another
  bool named;         // false: the file is empty, as one cut short would be
  bool takenOver;     // the run takes it over and files everything; else it is refused
};

void PrintTo(const FoundLockCase& c, std::ostream* out) {
  *out << c.name;
}

class FoundLockFile : public ::testing::TestWithParam<FoundLockCase> {};

TEST_P(FoundLockFile, IsTakenOverOnlyWhenItsRunIsGoneFromThisHost) {
  const FoundLockCase& c = GetParam();
  RunningProgram sleeper("/bin/sleep", {"60"});
  LaidBoard laid;
  BoardTree& board = laid.board;
  board.environment.erase("COMSPEC");
  const long process = c.processLives ? sleeper.pid() : GoneProcess();
  const std::string host = c.thisHost ? ThisHost() : "elsewhere.invalid";
  const std::string lock = c.named ? LockText(process, host) : "";
  WriteFile(board.Bbs(kLockFile), lock);

  // A dry run neither needs the lock file nor takes it over.
  const RunResult dry = RunProgram(kStrace, WithoutFlock({"--dry-run"}), InBbs(board));
  EXPECT_EQ(dry.exitCode, 0) << dry.output << dry.errors;
  EXPECT_EQ(ReadFile(board.Bbs(kLockFile)), lock);

  const RunResult run = RunProgram(kStrace, WithoutFlock(), InBbs(board));
  const std::string who = "(process " + std::to_string(process) + " on host " + host + ")";
  if (c.takenOver) {
    EXPECT_EQ(run.exitCode, 0) << OutputEnd(run) << run.errors;
    const std::string note = c.named
                                 ? "\\BBS was held by a korvan run that is gone " + who +
                                       "; its KORVAN.LCK is taken over\n"
                                 : "\\BBS had a KORVAN.LCK that names no run; it is taken over\n";
    EXPECT_TRUE(run.errors.starts_with("korvan: C:\\") &&
                run.errors.find(note) != std::string::npos)
        << run.errors;
    const TreeState state = laid.invariants.ExamineCompleteOnce();
    EXPECT_TRUE(state.broken.empty()) << Described(state);
    EXPECT_EQ(NamesIn(board.Bbs()), (std::set<std::string>{"FMS.DIR", "KORVAN.CFG"}));
  } else {
    EXPECT_TRUE(RefusedAtTheStart(run)) << OutputEnd(run) << run.errors;
    EXPECT_TRUE(run.errors.starts_with("korvan: C:\\") &&
                run.errors.find("\\BBS is held by another korvan run " + who + "\n") !=
                    std::string::npos)
        << run.errors;
    EXPECT_EQ(ReadFile(board.Bbs(kLockFile)), lock);
    EXPECT_EQ(NamesIn(board.Bbs()), (std::set<std::string>{"FMS.DIR", "KORVAN.CFG", kLockFile}));
    const TreeState state = laid.invariants.Examine();
    EXPECT_TRUE(state.broken.empty()) << Described(state);
    EXPECT_EQ(state.filed, 0);
    EXPECT_EQ(state.appendedLines, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(LockFile, FoundLockFile,
                         ::testing::Values(
                             //            name                 lives  this   named  taken over
                             FoundLockCase{"OfAGoneRunOnThisHost", false, true, true, true},
                             FoundLockCase{"NamingNoRun", false, true, false, true},
                             FoundLockCase{"OfALiveRunOnThisHost", true, true, true, false},
                             FoundLockCase{"OfARunOnAnotherHost", false, false, true, false}),
                         [](const ::testing::TestParamInfo<FoundLockCase>& info) {
                           return info.param.name;
                         });

// A run that made its lock file removes it at its end, the end after a failure report
// too (its interpreter leaves TEMP.BAT read-only, so the batch file's removal fails).
struct RunEndCase {
  const char* name;
  const char* interpreterDoes;
  int exitCode;
};

void PrintTo(const RunEndCase& c, std::ostream* out) {
  *out << c.name;
}

class LockFileAtTheEnd : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(LockFileAtTheEnd, IsRemovedByTheRunThatMadeIt) {
  const RunEndCase& c = GetParam();
  LaidBoard laid;
  BoardTree& board = laid.board;
  board.environment["COMSPEC"] = Interpreter(board, c.interpreterDoes).string();
  const RunResult run = RunProgram(kStrace, WithoutFlock(), InBbs(board));
  EXPECT_EQ(run.exitCode, c.exitCode) << OutputEnd(run) << run.errors;
  ASSERT_TRUE(fs::exists(board.dir / "seen"));
  EXPECT_EQ(ReadFile(board.dir / "seen").find("process "), 0u);
  EXPECT_FALSE(fs::exists(board.Bbs(kLockFile)));
  for (const std::string& name : NamesIn(board.Bbs())) {
    EXPECT_FALSE(name.starts_with("korvan+")) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LockFile, LockFileAtTheEnd,
    ::testing::Values(RunEndCase{"Normal", "", 0},
                      RunEndCase{"AfterAFailureReport", "chmod u-w TEMP.BAT\n", 75}),
    [](const ::testing::TestParamInfo<RunEndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvan::test
