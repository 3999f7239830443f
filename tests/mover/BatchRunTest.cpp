// The whole job end to end: the batch file's life and its run through the real
// interpreter, and how the interpreter is found.

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/StoredAttributes.h"
#include "tests/support/Tmux.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

// Already a regular expression, so it is appended as it stands, while fixed text goes through
// RegexLiteral first. Since regex_match compares the whole output, nothing may follow this line
// end.
const std::string kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
    board.AddArea("ABC");
    board.AddUpload("FOO.ZIP", "foo");
    board.WriteListing(ListingLine("FOO.ZIP", "a file", "ABC") + "\r\n");
  }
  void UseBundledInterpreter() { board.environment.erase("COMSPEC"); }
  // korvan run in bbs/ with the board's environment, under a wrapper program (strace,
  // prlimit) and the wrapper's words.
  RunResult RunUnder(const std::string& wrapper, std::vector<std::string> words) const {
    RunOptions options;
    options.workingDirectory = board.Bbs();
    options.environment = board.environment;
    words.push_back(BuiltProgram("korvan").string());
    return RunProgram(wrapper, words, options);
  }
  std::string Head() const { return kBanner + "\r\n\r\n" + kFoundSettings + "|\r\n"; }
  BoardTree board;
};

TEST_F(BatchRun, TheInterpreterMovesTheUploadAndTheBatchFileIsRemoved) {
  UseBundledInterpreter();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Head() + "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [ok]\r\n");
  EXPECT_FALSE(fs::exists(board.Upload("FOO.ZIP")));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

// A move that fails inside the batch run does not stop the run, but the run tells it
// and exits with 2.
TEST_F(BatchRun, AFailingMoveIsToldAndTheRunExitsWith2) {
  // The upload goes between the scan and its move: the interpreter cannot find it.
  const fs::path wrapper =
      board.dir.Write("bin/late", "#!/bin/sh\nrm " + board.Upload("FOO.ZIP").string() + "\nexec " +
                                      BuiltProgram("korvan-command").string() + " \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  board.environment["COMSPEC"] = wrapper.string();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.output.find("[File not found]"), std::string::npos) << result.output;
  EXPECT_EQ(result.errors,
            "korvan-command: E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC: File not found\n"
            "korvan: " +
                wrapper.string() +
                " ended with exit status 1 running TEMP.BAT; the uploads it "
                "did not move stay in E:\\UPLOAD\n");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

// An interpreter may end well without moving anything (a wrapper that does nothing, a DOS
// interpreter under an emulator): the uploads still waiting make the exit 2.
TEST_F(BatchRun, AnInterpreterThatEndsWellWithoutMovingLeavesTheExit2) {
  board.environment["COMSPEC"] = "/bin/true";
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "korvan: FOO.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
            "korvan: 0 filed, 0 passed over, 1 stays waiting\n");
  EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo");
}

// However many uploads stay, their notes reach the log together, in listing order.
TEST_F(BatchRun, TheUploadsLeftWaitingAreToldInOneWrite) {
  std::string listing;
  for (const char* name : {"FOO.ZIP", "BAR.ZIP", "BAZ.ZIP"}) {
    if (std::string_view(name) != "FOO.ZIP") board.AddUpload(name);
    listing += ListingLine(name, "a file", "ABC") + "\r\n";
  }
  board.WriteListing(listing);
  board.environment["COMSPEC"] = "/bin/true";
  const fs::path log = board.dir / "strace.log";
  const RunResult result =
      RunUnder("/usr/bin/strace", {"-qq", "-o", log.string(), "-e", "trace=write", "-e",
                                   "signal=none", "-E", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(result.exitCode, 2);
  const std::string stays =
      "korvan: FOO.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
      "korvan: BAR.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
      "korvan: BAZ.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n";
  EXPECT_EQ(result.errors, stays + "korvan: 0 filed, 0 passed over, 3 stays waiting\n");
  int toStandardError = 0;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("write(2,")) ++toStandardError;
  }
  EXPECT_EQ(toStandardError, 2) << ReadFile(log);  // the three notes, then the summary
}

TEST_F(BatchRun, AnInterpreterEndedByASignalIsTold) {
  const fs::path killer = board.dir.Write("bin/killed", "#!/bin/sh\nkill -KILL $$\n");
  fs::permissions(killer, fs::perms::owner_all);
  board.environment["COMSPEC"] = killer.string();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors, "korvan: " + killer.string() +
                               " was ended by signal 9 running TEMP.BAT; the uploads it did not "
                               "move stay in E:\\UPLOAD\n"
                               "korvan: FOO.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC "
                               "did not happen\n"
                               "korvan: 0 filed, 0 passed over, 1 stays waiting\n");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT"))) << "the batch file is removed as always";
}

TEST_F(BatchRun, AUsersTempBatIsReplaced) {
  board.WriteFile("bbs/TEMP.BAT", "ECHO the user's own batch\r\n");
  board.Run();
  // The comparison covers the whole file, so a remainder of the user's text would show, whether
  // before or after the MOVE line.
  EXPECT_EQ(board.BatchSeen(), "MOVE E:\\UPLOAD\\FOO.ZIP                D:\\DOWNLOAD\\ABC\r\n");
}

// A hidden or system TEMP.BAT is written over with its name like any other, and then the
// delete, which looks for normal files, does not find it: the run ends with "File not
// found", and the file stays where it was.
TEST_F(BatchRun, AHiddenOrSystemTempBatEndsTheRunWithFileNotFound) {
  for (const std::uint8_t bits : {test::kStoredHidden, test::kStoredSystem}) {
    board.WriteFile("bbs/TEMP.BAT", "ECHO kept\r\n");
    test::StoreHexAttributes(board.Bbs("TEMP.BAT"), bits);
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 53) << int{bits};
    EXPECT_TRUE(std::regex_match(
        result.output,
        std::regex(RegexLiteral(kBanner + "\r\n\r\n" + kFoundSettings) +
                   "\r\nFile not found in line 10100 of module KORVAN  " + kAddress)))
        << result.output;
    EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "TEMP.BAT\r\n") << int{bits};
    EXPECT_EQ(board.BatchSeen(), std::nullopt);
  }
}

// The same where the interpreter leaves the batch file hidden: the run has done its work,
// and ends at the delete after it.
TEST_F(BatchRun, ATempBatTheInterpreterLeavesHiddenEndsTheRunAfterIt) {
  const fs::path hider =
      board.dir.Write("bin/hider",
                      "#!/bin/sh\nsetfattr -n user.DOSATTRIB -v '\"0x2\"' TEMP.BAT\n"
                      "exec " +
                          BuiltProgram("korvan-command").string() + " \"$@\"\n");
  fs::permissions(hider, fs::perms::owner_all);
  board.environment["COMSPEC"] = hider.string();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 53);
  EXPECT_NE(result.output.find("File not found in line 10410 of module KORVAN"), std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "TEMP.BAT\r\n");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
}

TEST_F(BatchRun, AReadOnlyTempBatEndsTheRunAfterTheSettings) {
  board.WriteFile("bbs/TEMP.BAT", "ECHO read-only\r\n");
  // Only the owner's write permission is removed. The file can still be read, which the last check
  // of this test needs.
  fs::permissions(board.Bbs("TEMP.BAT"), fs::perms::owner_write, fs::perm_options::remove);
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 75);
  // The settings are followed directly by the error, without the "|" line of Head(): the run ends
  // before it gets that far.
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex(RegexLiteral(kBanner + "\r\n\r\n" + kFoundSettings) +
                 "\r\nPath/File access error in line 10100 of module KORVAN  " + kAddress)))
      << result.output;
  // The user's batch file must survive a run that could not replace it.
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "ECHO read-only\r\n");
}

TEST_F(BatchRun, AnInterpreterThatCannotStartIsReportedAgainst10400) {
  board.environment["COMSPEC"] = (board.dir / "missing").string();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 5);
  // Here Head() is complete, so the failure comes after the batch file was written, at the start
  // of the interpreter.
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex(RegexLiteral(Head()) +
                 "\r\nIllegal function call in line 10400 of module KORVAN  " + kAddress)))
      << result.output;
  EXPECT_TRUE(fs::exists(board.Upload("FOO.ZIP")));
  EXPECT_TRUE(fs::exists(board.Bbs("TEMP.BAT"))) << "step 10410 is not reached";
}

TEST_F(BatchRun, ASmallLetterComspecEntryIsNotTheInterpretersEntry) {
  // Copied before UseBundledInterpreter() erases COMSPEC; afterwards there would be no value to
  // copy. If the small-letter entry were used, the recorder would run and BatchSeen() would have a
  // value.
  board.environment["comspec"] = board.environment["COMSPEC"];
  UseBundledInterpreter();
  const RunResult result = board.Run();
  EXPECT_EQ(board.BatchSeen(), std::nullopt);
  EXPECT_NE(result.output.find("[ok]"), std::string::npos) << "the bundled interpreter ran";
}

TEST_F(BatchRun, CommandComOnTheCurrentDriveIsUsedWhenItExists) {
  UseBundledInterpreter();
  // Makes the board's directory drive C:, so a COMMAND.COM written to its top is C:\COMMAND.COM.
  board.environment["KORVAN_DRIVE_C"] = board.dir.path().string();
  // The script copies the batch file to the place BatchSeen() reads. It names TEMP.BAT without a
  // directory, so it also depends on being started where that file lies.
  const fs::path commandCom = board.dir.Write(
      "COMMAND.COM", "#!/bin/sh\ncp TEMP.BAT " + (board.dir / "seen.bat").string() + "\n");
  fs::permissions(commandCom, fs::perms::owner_all);
  board.Run();
  EXPECT_EQ(board.BatchSeen(), "MOVE E:\\UPLOAD\\FOO.ZIP                D:\\DOWNLOAD\\ABC\r\n");
  EXPECT_TRUE(fs::exists(board.Upload("FOO.ZIP"))) << "COMMAND.COM ran, not korvan-command";
}

TEST_F(BatchRun, AComspecWithoutSlashIsADosPath) {
  board.environment["KORVAN_DRIVE_C"] = board.dir.path().string();
  // With no slash in it the value is looked up through the drive setting above, and the upper-case
  // names must lead to the recorder in bin/.
  board.environment["COMSPEC"] = "C:\\BIN\\INTERPRETER";
  board.Run();
  EXPECT_TRUE(board.BatchSeen().has_value()) << "the recorder in bin/ was found through C:";
}

// The signal state korvan hands its interpreter: SIGINT and SIGQUIT as korvan found them
// (korvan ignores them only while it runs), SIGPIPE by default even where korvan found it
// ignored, and the signal mask korvan found.
struct HandedSignals {
  const char* name;
  bool ignoredAtStart;         // SIGINT, SIGQUIT and SIGPIPE ignored when korvan starts
  bool usr1Blocked;            // SIGUSR1 blocked when korvan starts
  unsigned long long ignored;  // of SIGINT, SIGQUIT and SIGPIPE, those the interpreter ignores
  unsigned long long blocked;  // the interpreter's whole mask
};

unsigned long long Bit(int signal) {
  return 1ull << (signal - 1);
}

// The hexadecimal mask of a "Sig...:" line of /proc/PID/status.
unsigned long long StatusMask(const std::string& status, const std::string& field) {
  const std::size_t at = status.find(field + ":\t");
  return at == std::string::npos
             ? ~0ull
             : std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
}

TEST_F(BatchRun, TheInterpreterGetsTheSignalStateKorvanFound) {
  const HandedSignals cases[] = {
      {"all by default", false, false, 0, 0},
      {"ignored and blocked", true, true, Bit(SIGINT) | Bit(SIGQUIT), Bit(SIGUSR1)},
  };
  const fs::path status = board.dir / "status";
  const fs::path recorder = board.dir.Write(
      "bin/signals", "#!/bin/sh\nexec cat /proc/self/status > " + status.string() + "\n");
  fs::permissions(recorder, fs::perms::owner_all);
  board.environment["COMSPEC"] = recorder.string();
  for (const HandedSignals& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(status);
    const auto found = c.ignoredAtStart ? SIG_IGN : SIG_DFL;
    const int handed[] = {SIGINT, SIGQUIT, SIGPIPE};
    void (*before[3])(int) = {};
    for (int i = 0; i < 3; ++i) before[i] = ::signal(handed[i], found);
    sigset_t usr1;
    sigset_t mask;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(c.usr1Blocked ? SIG_BLOCK : SIG_UNBLOCK, &usr1, &mask);
    board.Run();
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    for (int i = 0; i < 3; ++i) ::signal(handed[i], before[i]);
    ASSERT_TRUE(fs::exists(status)) << "the interpreter ran";
    const std::string text = ReadFile(status);
    EXPECT_EQ(StatusMask(text, "SigIgn") & (Bit(SIGINT) | Bit(SIGQUIT) | Bit(SIGPIPE)), c.ignored)
        << text;
    EXPECT_EQ(StatusMask(text, "SigBlk"), c.blocked) << text;
  }
}

// korvan may raise its own limit on open files to keep its FILES.BBS files open; the
// interpreter starts with the limit korvan was given.
TEST_F(BatchRun, TheInterpreterGetsTheLimitOnOpenFilesKorvanFound) {
  const fs::path seen = board.dir / "limit";
  const fs::path recorder =
      board.dir.Write("bin/limit", "#!/bin/sh\nulimit -Sn > " + seen.string() + "\nulimit -Hn >> " +
                                       seen.string() + "\n");
  fs::permissions(recorder, fs::perms::owner_all);
  board.environment["COMSPEC"] = recorder.string();
  for (const char* limits : {"256:20000", "1024:1024", "4096:8000"}) {
    SCOPED_TRACE(limits);
    fs::remove(seen);
    const RunResult result = RunUnder("/usr/bin/prlimit", {std::string("--nofile=") + limits});
    EXPECT_EQ(result.exitCode, 2) << result.errors;  // the recorder moves nothing
    std::string expected = limits;
    expected.replace(expected.find(':'), 1, "\n");
    EXPECT_EQ(ReadFile(seen), expected + "\n");
  }
}

// With few descriptors korvan keeps few FILES.BBS files open, and a board whose areas
// come round more often than that closes and opens them again: every area's file ends
// as it does where all are kept.
TEST_F(BatchRun, AreasBeyondTheFilesKeptGetTheirLinesAsWhereAllAreKept) {
  constexpr int kAreas = 40;  // a limit of 64 descriptors keeps 16 of them
  std::map<std::string, std::string> kept;
  for (const char* limits : {"", "64:64"}) {
    SCOPED_TRACE(limits);
    BoardTree round;
    round.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
    round.environment["COMSPEC"] = "/bin/true";
    std::string listing;
    for (int area = 0; area < kAreas; ++area) {
      round.AddArea("A" + std::to_string(10 + area), "OLD.ZIP  an old one\r\n");
    }
    for (int upload = 0; upload < 4 * kAreas; ++upload) {
      const std::string name = "U" + std::to_string(1000 + upload) + ".ZIP";
      round.AddUpload(name);
      // Each round of the areas in another order.
      const int area = (upload * (upload / kAreas % 2 == 0 ? 1 : 7)) % kAreas;
      listing +=
          ListingLine(name, "upload " + std::to_string(upload), "A" + std::to_string(10 + area)) +
          "\r\n";
    }
    round.WriteListing(listing);
    RunOptions options;
    options.workingDirectory = round.Bbs();
    options.environment = round.environment;
    const RunResult result =
        *limits == '\0'
            ? round.Run()
            : RunProgram("/usr/bin/prlimit",
                         {std::string("--nofile=") + limits, BuiltProgram("korvan").string()},
                         options);
    EXPECT_EQ(result.exitCode, 2) << result.errors;  // /bin/true moves nothing
    for (int area = 0; area < kAreas; ++area) {
      const std::string name = "A" + std::to_string(10 + area);
      const std::string bytes = ReadFile(round.Area(name) / "FILES.BBS");
      if (*limits == '\0') {
        kept[name] = bytes;
      } else {
        EXPECT_EQ(bytes, kept[name]) << name;
      }
    }
  }
  EXPECT_NE(kept["A10"].find("U1000.ZIP"), std::string::npos) << kept["A10"];
}

// How many times korvan itself (the first process of the log) read each directory, by
// host path, from strace's log of the opens a directory reading makes.
std::map<std::string, int> DirectoryReadings(const std::string& log) {
  static const std::regex kReading(
      R"re(^(\d+) +openat\(AT_FDCWD, "([^"]+)", O_RDONLY\|O_NONBLOCK\|O_CLOEXEC\|O_DIRECTORY\) = \d)re");
  std::map<std::string, int> readings;
  std::istringstream lines(log);
  std::string line;
  std::string korvan;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (korvan.empty()) korvan = line.substr(0, space);
    std::smatch match;
    if (std::regex_search(line, match, kReading) && match[1] == korvan) ++readings[match[2]];
  }
  return readings;
}

struct ReadingCase {
  const char* name;
  const char* afterMoves;  // what the interpreter does after korvan-command's moves
  // How often korvan reads each directory: the current one, E:'s own, E:\UPLOAD.
  int current;
  int uploadDrive;
  int uploads;
};

// The run reads a directory again only where it may have changed: its own creates and
// deletes of TEMP.BAT in the current directory, which it holds locked, change nothing
// it does not know; after the interpreter, a directory whose stamp did not move is not
// read again, and one that the interpreter changed is.
TEST_F(BatchRun, ADirectoryIsReadAgainOnlyWhereSomethingElseMayHaveChangedIt) {
  const ReadingCase cases[] = {
      {"nothing more", "", 2, 1, 2},
      {"E:\\UPLOAD respelled Upload", "mv ../e/UPLOAD ../e/Upload\n", 2, 2, 1},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::exists(board.dir / "e/Upload")) {
      fs::rename(board.dir / "e/Upload", board.dir / "e/UPLOAD");
    }
    board.AddUpload("FOO.ZIP", "foo");
    fs::remove(board.Area("ABC") / "FOO.ZIP");
    const fs::path interpreter =
        board.dir.Write("bin/moves", "#!/bin/sh\n" + BuiltProgram("korvan-command").string() +
                                         " \"$@\" || exit\n" + c.afterMoves);
    fs::permissions(interpreter, fs::perms::owner_all);
    board.environment["COMSPEC"] = interpreter.string();
    // Stamps well in the past: an index read now is trusted, as on a board at rest.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* directory : {"bbs", "e", "e/UPLOAD", "d", "d/DOWNLOAD", "d/DOWNLOAD/ABC"}) {
      fs::last_write_time(board.dir / directory, past);
    }
    const fs::path log = board.dir / "strace.log";
    const RunResult result =
        RunUnder("/usr/bin/strace", {"-f", "-qq", "-o", log.string(), "-E",
                                     "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=openat"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, Head() + "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [ok]\r\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
    EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
    std::map<std::string, int> readings = DirectoryReadings(ReadFile(log));
    const fs::path root = fs::canonical(board.dir.path());
    EXPECT_EQ(readings[(root / "bbs").string()], c.current);
    EXPECT_EQ(readings[(root / "e").string()], c.uploadDrive);
    EXPECT_EQ(readings[(root / "e/UPLOAD").string()], c.uploads);
    EXPECT_EQ(readings[(root / "d/DOWNLOAD/ABC").string()], 1);
  }
}

// An open of its own name only (TEMP.BAT, made anew or written) looks at the file it
// opened once: the look for other links to it is the open's own look.
TEST_F(BatchRun, AnOpenLooksAtTheFileItOpenedOnce) {
  UseBundledInterpreter();
  const fs::path log = board.dir / "strace.log";
  const RunResult result = RunUnder(
      "/usr/bin/strace", {"-qq", "-y", "-o", log.string(), "-E", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
  // The board's own files; the C library's look at the time zone file is not korvan's.
  const std::regex kLook("^(newfstatat|fstat)\\((\\d+<" + RegexLiteral(board.dir.path().string()) +
                         "[^>]*>)");
  std::istringstream lines(ReadFile(log));
  std::string line;
  std::string last;
  int twice = 0;
  while (std::getline(lines, line)) {
    std::smatch match;
    const std::string looked = std::regex_search(line, match, kLook) ? match[2].str() : "";
    if (!looked.empty() && looked == last) {
      ++twice;
      ADD_FAILURE() << "looked at twice: " << line;
    }
    last = looked;
  }
  EXPECT_EQ(twice, 0);
}

TEST(BatchRunAtTerminal, TheScreenIsClearedForTheInterpretersLines) {
  // These tests need a real terminal screen, so they are skipped, not failed, on a machine without
  // tmux.
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddArea("ABC");
  board.AddUpload("FOO.ZIP");
  board.AddUpload("BAR.ZIP");
  board.WriteListing(ListingLine("FOO.ZIP", "f", "ABC") + "\r\n" +
                     ListingLine("BAR.ZIP", "b", "ABC") + "\r\n");
  board.environment.erase("COMSPEC");
  TmuxSession session(board.ShellLine());
  // The file with the exit status marks the end of the run. Reading the screen earlier could catch
  // it half drawn, and ASSERT ends the test if the file does not appear.
  ASSERT_TRUE(session.WaitForFile(board.RcFile()));
  const auto screen = session.Screen();
  // The interpreter's first line stands in the top row, so the banner and settings shown before it
  // must be gone.
  EXPECT_EQ(screen[0], "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [ok]");
  EXPECT_EQ(screen[1], "E:\\UPLOAD\\BAR.ZIP => D:\\DOWNLOAD\\ABC\\BAR.ZIP [ok]");
  for (std::size_t row = 2; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << row;
  const Cursor cursor = session.CursorState();
  EXPECT_TRUE(cursor.visible);
  // Cursor rows count from 1 but the screen's from 0: the two lines fill rows 1 and 2, screen[0]
  // and screen[1], and the cursor waits on row 3.
  EXPECT_EQ(cursor.row, 3);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(ReadFile(board.RcFile()), "0\n");
}

TEST(BatchRunAtTerminal, AChildThatEndsOnTheLastRowGetsALineEndAfterIt) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddArea("ABC");
  board.AddUpload("FOO.ZIP");
  board.WriteListing(ListingLine("FOO.ZIP", "f", "ABC") + "\r\n");
  // An interpreter that prints 30 lines: the terminal scrolls and its cursor ends on row 25.
  const std::filesystem::path chatty =
      board.dir.Write("bin/chatty", "#!/bin/sh\nfor i in $(seq 1 30); do echo L$i; done\n");
  fs::permissions(chatty, fs::perms::owner_all);
  board.environment["COMSPEC"] = chatty.string();
  TmuxSession session(board.ShellLine());
  ASSERT_TRUE(session.WaitForFile(board.RcFile()));
  const auto screen = session.Screen();
  // The text window (rows 1 to 24) scrolled once more; row 25 was not touched.
  EXPECT_EQ(screen[0], "L8");
  // After L30 and its line end the 25 rows show L7 to L30 and an empty last row. One more scroll
  // of rows 1 to 24 drops L7, so L8 is in row 1, L30 in row 23 and row 24 is empty.
  EXPECT_EQ(screen[22], "L30");
  EXPECT_EQ(screen[23], "");
  const Cursor cursor = session.CursorState();
  // The cursor is back inside the text window, on its emptied last row, and no longer on row 25
  // where the interpreter left it.
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
}

}  // namespace
}  // namespace korvan::test
