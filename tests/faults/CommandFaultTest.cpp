// korvan-command under faults the kernel gives only on demand, each injected with strace
// (-e inject=) into the built program run on a real tree: a file system without
// RENAME_NOREPLACE and without hard links, a removal of the source that is refused, a
// read error of the batch file, a SIGTERM in the middle of a copy; and under limits: an
// address-space limit against a huge batch file, a standard output nobody reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command/CommandTree.h"
#include "tests/faults/FaultBoard.h"
#include "tests/support/HeldLock.h"
#include "tests/support/SmallFileSystem.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAN_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVAN_UNDER_ASAN 1
#endif

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::vector<std::string> kMoveFoo = {"/C", "MOVE", "E:\\UPLOAD\\FOO.ZIP",
                                           "D:\\DOWNLOAD\\ABC"};

// D: on a tmpfs of its own, for moves across file systems; false when none can be had.
bool DownloadsOnATmpfs(CommandTree& tree, std::optional<SmallFileSystem>& tmpfs) {
  tmpfs.emplace(16u << 20, 256);
  if (!tmpfs->mounted()) return false;
  tree.PutDownloadsOn(tmpfs->path());
  return true;
}

// What a file system without RENAME_NOREPLACE answers (FAT, many FUSE and network file
// systems), with each of the answers such a file system gives to link.
const char* const kLinkRefusals[] = {"EPERM", "EOPNOTSUPP", "EMLINK"};

std::vector<std::string> WithoutNoReplaceOrLinks(const char* linkRefusal) {
  return Injecting({"renameat2:error=EINVAL", std::string("link:error=") + linkRefusal});
}

TEST(NoReplaceWithoutLinks, AMoveRenamesIntoANameSeenFreeAndNeverReplaces) {
  for (const char* refusal : kLinkRefusals) {
    for (const bool across : {false, true}) {
      const std::string what = std::string("link ") + refusal + (across ? ", across" : ", within");
      CommandTree tree;
      std::optional<SmallFileSystem> tmpfs;
      if (across && !DownloadsOnATmpfs(tree, tmpfs)) GTEST_SKIP() << "mounting needs root";
      tree.AddUpload("FOO.ZIP", "new upload");
      tree.AddUpload("OLD.ZIP", "another upload");
      WriteFile(tree.Area("OLD.ZIP"), "already in the area");
      const RunResult result = tree.Run({},
                                        "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n"
                                        "MOVE E:\\UPLOAD\\OLD.ZIP D:\\DOWNLOAD\\ABC\r\n",
                                        WithoutNoReplaceOrLinks(refusal));
      EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "ok") + MoveReport("OLD.ZIP", "File exists"))
          << what;
      EXPECT_EQ(result.exitCode, 1) << what;
      const std::string area = across ? "D:/DOWNLOAD/ABC/" : "tree/d/DOWNLOAD/ABC/";
      EXPECT_EQ(tree.Files(), (Files{{area + "FOO.ZIP", "new upload"},
                                     {area + "OLD.ZIP", "already in the area"},
                                     {"tree/e/UPLOAD/OLD.ZIP", "another upload"}}))
          << what << ": each file in one place, nothing left over";
    }
  }
}

TEST(NoReplaceWithoutLinks, ARefusedRenameLeavesTheFileWhereItWasAndNothingElse) {
  CommandTree tree;
  tree.AddUpload("FOO.ZIP", "upload");
  std::vector<std::string> strace = WithoutNoReplaceOrLinks("EPERM");
  strace.insert(strace.end() - 1, {"-e", "inject=rename:error=EACCES"});
  const RunResult result = tree.Run(kMoveFoo, "", strace);
  EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "Access denied"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(tree.Files(), (Files{{"tree/e/UPLOAD/FOO.ZIP", "upload"}}));
}

// The waits for a directory's lock in a trace of flock and the calls around it: each is
// a run of exclusive tries that find the lock held.
int LockWaits(const std::string& log) {
  int waits = 0;
  bool waiting = false;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const bool held = line.find("flock(") != std::string::npos &&
                      line.find("LOCK_EX|LOCK_NB") != std::string::npos &&
                      line.find("EAGAIN") != std::string::npos;
    if (held && !waiting) ++waits;
    waiting = held;
  }
  return waits;
}

// An area another program holds locked (an administrator's "flock DIR sleep 600") costs
// the batch one wait for its lock, not one a move: the later moves into it give up at
// once with the same report, one line at a time and with the threads, while the moves
// into another area go on.
TEST(NoReplaceWithoutLinks, AnAreaHeldByAnotherProgramCostsOneWaitNotOneAMove) {
  for (const char* threads : {"1", "4"}) {
    CommandTree tree;
    fs::create_directories(tree.downloads / "DOWNLOAD/XYZ");
    std::string batch;
    std::string expected;
    Files files;
    for (const char* name : {"H1.ZIP", "H2.ZIP", "H3.ZIP", "H4.ZIP", "H5.ZIP"}) {
      const std::string free = std::string("F") + (name + 1);
      tree.AddUpload(name, name);
      tree.AddUpload(free, free);
      // korvan's shape: the name padded to its 13-character field, then ten blanks.
      const std::string padding(13 - 6 + 10, ' ');
      batch += std::string("MOVE E:\\UPLOAD\\") + name + padding + "D:\\DOWNLOAD\\ABC\r\n";
      batch += "MOVE E:\\UPLOAD\\" + free + padding + "D:\\DOWNLOAD\\XYZ\r\n";
      expected += MoveReport(name, "Sharing violation");
      expected += "E:\\UPLOAD\\" + free + " => D:\\DOWNLOAD\\XYZ\\" + free + " [ok]\r\n";
      files[std::string("tree/e/UPLOAD/") + name] = name;
      files["tree/d/DOWNLOAD/XYZ/" + free] = free;
    }
    WriteFile(tree.Bbs("TEMP.BAT"), batch);
    files["tree/bbs/TEMP.BAT"] = batch;
    tree.settings["KORVAN_COMMAND_THREADS"] = threads;
    const fs::path log = tree.dir / "calls.log";
    const RunResult result = [&] {
      const HeldLock administrator(tree.downloads / "DOWNLOAD/ABC");
      return tree.Run({"/C", "TEMP.BAT"}, "",
                      Tracing(WithoutNoReplaceOrLinks("EPERM"), log, "renameat2,link,flock"));
    }();
    EXPECT_EQ(result.output, expected) << "threads " << threads;
    EXPECT_EQ(result.exitCode, 1) << "threads " << threads;
    EXPECT_EQ(LockWaits(ReadFile(log)), 1) << "threads " << threads;
    fs::remove(log);
    EXPECT_EQ(tree.Files(), files) << "threads " << threads;
  }
}

TEST(RefusedRemoval, AFileThatReachedItsDestinationIsTakenBackAndTheErrorReported) {
  struct Case {
    const char* what;
    bool across;
    std::vector<std::string> injections;
    bool copyAlreadyThere;  // a move across file systems was stopped before the removal
  };
  const Case cases[] = {
      {"link, then the removal refused",
       false,
       {"renameat2:error=EINVAL", "unlink:error=EACCES:when=1"},
       false},
      {"copied across, then the removal refused", true, {"unlink:error=EACCES:when=1"}, false},
      {"an interrupted move finished, the removal refused",
       true,
       {"unlink:error=EACCES:when=1"},
       true},
  };
  for (const Case& c : cases) {
    CommandTree tree;
    std::optional<SmallFileSystem> tmpfs;
    if (c.across && !DownloadsOnATmpfs(tree, tmpfs)) GTEST_SKIP() << "mounting needs root";
    tree.AddUpload("FOO.ZIP", "upload");
    if (c.copyAlreadyThere) {
      fs::copy_file(tree.Upload("FOO.ZIP"), tree.Area("FOO.ZIP"));
      fs::last_write_time(tree.Area("FOO.ZIP"), fs::last_write_time(tree.Upload("FOO.ZIP")));
    }
    const RunResult result = tree.Run(kMoveFoo, "", Injecting(c.injections));
    EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "Access denied")) << c.what;
    EXPECT_EQ(result.exitCode, 1) << c.what;
    EXPECT_EQ(tree.Files(), (Files{{"tree/e/UPLOAD/FOO.ZIP", "upload"}}))
        << c.what << ": the upload in one place only";
  }
}

// A batch file of `lines` ECHO lines, "ECHO line 1" on.
std::string EchoLines(int lines) {
  std::string batch;
  for (int i = 1; i <= lines; ++i) batch += "ECHO line " + std::to_string(i) + "\r\n";
  return batch;
}

TEST(UnreadableBatchFile, AReadErrorEndsTheInterpreterWithAMessageAndExitCode1) {
  struct Case {
    const char* what;
    const char* read;  // which reads of the batch file fail
    bool firstBlockRun;
  };
  const Case cases[] = {
      {"its first read fails", "read:error=EIO", false},
      {"a read after the first block fails", "read:error=EIO:when=2+", true},
  };
  for (const Case& c : cases) {
    CommandTree tree;
    const std::string batch = EchoLines(1000);  // far more than one block
    WriteFile(tree.Bbs("TEMP.BAT"), batch);
    tree.AddUpload("FOO.ZIP", "upload");
    WriteFile(tree.Bbs("TEMP.BAT"), batch + "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n");
    const RunResult result =
        tree.Run({"/C", "TEMP.BAT"}, "", Injecting({c.read}, tree.Bbs("TEMP.BAT")));
    EXPECT_EQ(result.exitCode, 1) << c.what;
    EXPECT_TRUE(result.output.ends_with("Error reading batch file TEMP.BAT\r\n"))
        << c.what << ": " << result.output.substr(0, 200);
    EXPECT_EQ(result.output.starts_with("line 1\r\n"), c.firstBlockRun) << c.what;
    EXPECT_EQ(result.output.find("line 1000\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(ReadFile(tree.Upload("FOO.ZIP")), "upload") << c.what << ": nothing after it runs";
  }
}

TEST(HugeBatchFile, IsReadInBoundedMemory) {
#ifdef KORVAN_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  CommandTree tree;
  tree.AddUpload("FOO.ZIP", "upload");
  // A gibibyte of NUL bytes between two lines (a sparse file), read under a limit of
  // 400 MB of address space; then one line far longer than any command.
  const fs::path batch = tree.Bbs("TEMP.BAT");
  WriteFile(batch, "ECHO before\r\n");
  fs::resize_file(batch, fs::file_size(batch) + (std::uintmax_t{1} << 30));
  std::ofstream(batch, std::ios::binary | std::ios::app)
      << "ECHO after\r\nECHO " << std::string(1 << 20, 'x') << "\r\n"
      << "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n";
  const RunResult result =
      tree.Run({"/C", "TEMP.BAT"}, "", {"/usr/bin/prlimit", "--as=400000000", "--"});
  EXPECT_EQ(result.output, "before\r\nafter\r\nLine too long\r\n" + MoveReport("FOO.ZIP", "ok"));
  EXPECT_EQ(result.exitCode, 1) << "the long line is a failed command";
}

// Runs a program in `directory` with the environment `entries` and its standard output a
// pipe that nobody reads (its reading end closed before the program starts); the exit
// status, or 128 + the signal that ended it.
int RunIntoAClosedPipe(const fs::path& program, const std::vector<std::string>& args,
                       const fs::path& directory, std::vector<std::string> entries) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[0]);
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::signal(SIGPIPE, SIG_DFL);  // as a parent that does not ignore it hands it on
    ::dup2(ends[1], 1);
    ::close(ends[1]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClosedStandardOutput, NeverStopsTheMoves) {
  CommandTree tree;
  std::string batch;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(1000 + i) + ".ZIP";
    tree.AddUpload(name, name);
    batch += "MOVE E:\\UPLOAD\\" + name + " D:\\DOWNLOAD\\ABC\r\n";
  }
  WriteFile(tree.Bbs("TEMP.BAT"), batch);
  EXPECT_EQ(RunIntoAClosedPipe(BuiltProgram("korvan-command"), {"/C", "TEMP.BAT"}, tree.dir / "bbs",
                               {"KORVAN_DRIVE_E=" + tree.uploads.string(),
                                "KORVAN_DRIVE_D=" + tree.downloads.string()}),
            0);
  int filed = 0;
  for (const auto& entry : fs::directory_iterator(tree.Area(""))) {
    filed += ReadFile(entry.path()) == entry.path().filename().string();
  }
  EXPECT_EQ(filed, 300);
  EXPECT_TRUE(fs::is_empty(tree.Upload("")));
}

// The whole job with korvan's standard output a pipe nobody reads: korvan hands its
// interpreter the SIGPIPE it found, and every move is still made.
TEST(ClosedStandardOutput, KorvanStillFilesEveryUpload) {
  BoardTree board;
  board.environment.erase("COMSPEC");  // korvan-command beside korvan
  PlanShape shape;
  shape.entries = 300;
  shape.waitingCycle = 1;
  shape.waitingInCycle = 1;
  shape.dotLineEvery = 0;
  const UploadPlan plan(shape);
  Lay(board, plan);
  const TreeInvariants invariants(board, plan);
  std::vector<std::string> entries = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : board.environment) entries.push_back(name + "=" + value);
  RunIntoAClosedPipe(BuiltProgram("korvan"), {}, board.Bbs(), entries);
  const TreeState state = invariants.ExamineComplete();
  EXPECT_TRUE(state.broken.empty()) << Described(state);
  EXPECT_EQ(state.filed, 300);
}

TEST(TerminatedCopy, TheTemporaryItLeavesIsRemovedByTheNextMoveIntoItsDirectory) {
  CommandTree tree;
  std::optional<SmallFileSystem> tmpfs;
  if (!DownloadsOnATmpfs(tree, tmpfs)) GTEST_SKIP() << "mounting needs root";
  const std::string bytes(3u << 20, 'u');
  tree.AddUpload("FOO.ZIP", bytes);
  tree.AddUpload("BAR.ZIP", "second");
  // SIGTERM as the copy is synced: after the copy, before it has its name.
  const RunResult killed = tree.Run(kMoveFoo, "", Injecting({"fsync:signal=SIGTERM:when=1"}));
  int temporaries = 0;
  for (const auto& entry : fs::directory_iterator(tree.Area(""))) {
    temporaries += entry.path().filename().string().starts_with("korvan+move.");
  }
  ASSERT_EQ(temporaries, 1) << "the terminated move leaves its temporary copy";
  EXPECT_EQ(ReadFile(tree.Upload("FOO.ZIP")), bytes);

  const RunResult next = tree.Run({"/C", "MOVE", "E:\\UPLOAD\\BAR.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(next.output, MoveReport("BAR.ZIP", "ok"));
  EXPECT_EQ(tree.Files(),
            (Files{{"D:/DOWNLOAD/ABC/BAR.ZIP", "second"}, {"tree/e/UPLOAD/FOO.ZIP", bytes}}));
}

}  // namespace
}  // namespace korvan::test
