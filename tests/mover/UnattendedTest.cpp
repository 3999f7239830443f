// korvan run by an operator who is not watching: from a script, from cron's empty
// environment in a session of its own, and at a terminal. The conventional --help and
// --version; work left undone told on standard error and in the exit status, but never
// on the screen; a drive letter with no setting told at the start.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvan/Version.h"
#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/Tmux.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const std::string kNothingToDo = "Nothing to do!  Hey Cool, I'm outta here!";
const std::string kTakenNote =
    "korvan: STONES.ZIP is already in D:\\DOWNLOAD\\GAM; it stays in E:\\UPLOAD\n";
const std::string kUnsafeNote =
    "korvan: line 2 of FMS.DIR is passed over: its name \"TWO WORDS.ZIP\" holds a blank\n";
// The summaries of a run of the whole listing, and of one with nothing to file.
const std::string kSummary = "korvan: 1 filed, 2 passed over, 0 stays waiting\n";
const std::string kNothingFiledSummary = "korvan: 0 filed, 2 passed over, 0 stays waiting\n";

// A board with work that a run cannot do: an upload whose name its area holds already,
// and a listing line with a blank inside its name; and one upload that can be filed.
class Unattended : public ::testing::Test {
 public:
  static void Lay(BoardTree& board) {
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
    board.AddArea("GAM", "STONES.ZIP    the first edition\r\n");
    WriteFile(board.Area("GAM") / "STONES.ZIP", "first edition\n");
    board.AddUpload("STONES.ZIP", "second edition\n");
    board.AddUpload("MARBLES.ZIP");
    board.environment.erase("COMSPEC");  // korvan-command beside korvan
  }
  static void ListWorkLeftUndone(const BoardTree& board) {
    board.WriteListing(ListingLine("STONES.ZIP", "the second edition", "GAM") + "\r\n" +
                       ListingLine("TWO WORDS.ZIP", "a blank inside", "GAM") + "\r\n" +
                       ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
  }

 protected:
  void SetUp() override { Lay(board); }
  void ListWorkLeftUndone() { ListWorkLeftUndone(board); }
  void ListOnlyUnsafeLines() {
    board.WriteListing(ListingLine("STONES.ZIP", "the second edition", "GAM") + "\r\n" +
                       ListingLine("TWO WORDS.ZIP", "a blank inside", "GAM") + "\r\n");
  }
  // A shell line as cron runs it: an empty environment but the given settings, a session
  // of its own (no terminal), nothing on standard input.
  RunResult RunLikeCron(const std::string& settings) {
    const std::string line = "cd " + board.Bbs().string() + " && exec env -i " + settings +
                             " setsid -w " + BuiltProgram("korvan").string() + " </dev/null";
    return RunProgram("/bin/sh", {"-c", line});
  }
  std::string DriveSettings() const {
    return "KORVAN_DRIVE_D=" + board.environment.at("KORVAN_DRIVE_D") +
           " KORVAN_DRIVE_E=" + board.environment.at("KORVAN_DRIVE_E");
  }
  BoardTree board;
};

// Exactly one of the conventional words asks for the usage or the version: answered on
// standard output, exit status 0, and no file of the board is touched.
TEST_F(Unattended, HelpAndVersionAnswerAndTouchNothing) {
  ListWorkLeftUndone();
  board.WriteFile("bbs/TEMP.BAT", "left over\r\n");
  struct Case {
    std::string word;
    std::string answerStart;
  };
  const Case cases[] = {
      {"--help", "Usage: korvan [OPTION...] [CONFIG]\n"},
      {"-h", "Usage: korvan [OPTION...] [CONFIG]\n"},
      {"/?", "Usage: korvan [OPTION...] [CONFIG]\n"},
      {"--version", "korvan " + std::string(kVersion) + "\n"},
      {"-V", "korvan " + std::string(kVersion) + "\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = board.Run({c.word});
    EXPECT_EQ(result.exitCode, 0) << c.word;
    EXPECT_TRUE(result.output.starts_with(c.answerStart)) << c.word << ": " << result.output;
    EXPECT_EQ(result.errors, "") << c.word;
  }
  EXPECT_EQ(board.Run({"--version"}).output,
            "korvan " + std::string(kVersion) + "\n" + std::string(kVersionNotice));
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "left over\r\n");
  EXPECT_TRUE(fs::exists(board.Upload("MARBLES.ZIP")));
  EXPECT_EQ(ReadFile(board.Area("GAM") / "FILES.BBS"), "STONES.ZIP    the first edition\r\n");
}

// A word that begins with "-" and is no known option is refused with exit status 64
// before anything is touched, wherever it stands; the words that are no options name the
// configuration, as they always did, and after "--" every word does.
TEST_F(Unattended, AnUnknownOptionIsRefusedTouchingNothingAndTheOtherWordsNameTheConfiguration) {
  ListWorkLeftUndone();
  board.WriteFile("bbs/TEMP.BAT", "left over\r\n");
  struct Refusal {
    std::vector<std::string> args;
    std::string refused;
  };
  const Refusal refusals[] = {{{"--Help"}, "--Help"},
                              {{"-v", "-x"}, "-x"},
                              {{"--dry-run", "--verbos"}, "--verbos"},
                              {{"KORVAN.CFG", "-"}, "-"},
                              {{"-nx", "KORVAN.CFG"}, "-x in -nx"}};
  for (const Refusal& refusal : refusals) {
    const RunResult result = board.Run(refusal.args);
    EXPECT_EQ(result.exitCode, 64) << refusal.refused;
    EXPECT_EQ(result.output, "") << refusal.refused;
    EXPECT_EQ(result.errors,
              "korvan: unknown option " + refusal.refused + " (korvan --help lists the options)\n");
  }
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "left over\r\n");
  EXPECT_TRUE(fs::exists(board.Upload("MARBLES.ZIP")));

  board.WriteListing("");
  struct Named {
    std::vector<std::string> args;
    std::string name;
  };
  const Named named[] = {{{"--", "-X.CFG"}, "-X.CFG"},
                         {{"-v", "--", "--help"}, "--HELP"},
                         {{"MY", "-v", "TWO"}, "MY TWO"}};
  for (const Named& c : named) {
    const RunResult result = board.Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.name;
    EXPECT_NE(result.output.find("You Specified " + c.name + " and it just isn't there."),
              std::string::npos)
        << result.output;
  }
}

TEST_F(Unattended, RedirectedTheWorkLeftUndoneIsToldOnStandardErrorAndExits2) {
  ListWorkLeftUndone();
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors, kTakenNote + kUnsafeNote + kSummary);
  EXPECT_NE(result.output.find("E:\\UPLOAD\\MARBLES.ZIP => D:\\DOWNLOAD\\GAM\\MARBLES.ZIP [ok]"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(board.Upload("STONES.ZIP")), "second edition\n") << "it stays waiting";
  EXPECT_EQ(ReadFile(board.Area("GAM") / "STONES.ZIP"), "first edition\n");
  const std::string filesBbs = ReadFile(board.Area("GAM") / "FILES.BBS");
  EXPECT_TRUE(filesBbs.starts_with("STONES.ZIP    the first edition\r\nMARBLES.ZIP   roll them"))
      << filesBbs;

  // The next run finds the same work undone, and adds no line for it.
  const RunResult again = board.Run();
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(again.errors, kTakenNote + kUnsafeNote + kNothingFiledSummary);
  EXPECT_TRUE(again.output.ends_with(kNothingToDo + "\r\n"));
  EXPECT_EQ(ReadFile(board.Area("GAM") / "FILES.BBS"), filesBbs);
}

TEST_F(Unattended, RedirectedAllDoneIsExitStatus0AndNothingOnStandardError) {
  board.WriteListing(ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(fs::exists(board.Area("GAM") / "MARBLES.ZIP"));
}

// Under cron, with no drive settings at all, every upload would look as not waiting:
// the run says which drive letters have no setting.
TEST_F(Unattended, FromCronWithoutDriveSettingsEachUnsetDriveIsToldOnce) {
  board.WriteListing(ListingLine("STONES.ZIP", "the second edition", "GAM") + "\r\n" +
                     ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
  const RunResult result = RunLikeCron("");
  EXPECT_EQ(result.exitCode, 2) << "the run could not see the uploads";
  EXPECT_EQ(result.errors,
            "korvan: drive E: has no KORVAN_DRIVE_E setting\n"
            "korvan: drive D: has no KORVAN_DRIVE_D setting\n");
  EXPECT_TRUE(result.output.ends_with(kNothingToDo + "\r\n")) << result.output;
  EXPECT_TRUE(fs::exists(board.Upload("MARBLES.ZIP")));
}

TEST_F(Unattended, FromCronAListingOnAnUnsetDriveIsToldBeforeItsFailure) {
  board.WriteConfig("F:\\BBS\\FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  const RunResult result = RunLikeCron(DriveSettings());
  EXPECT_EQ(result.exitCode, 76);
  EXPECT_EQ(result.errors,
            "korvan: drive F: has no KORVAN_DRIVE_F setting\n"
            "korvan: Path not found (76) at step 10200: F:\\BBS\\FMS.DIR\n");
  EXPECT_NE(result.output.find("Path not found in line 10200"), std::string::npos) << result.output;
}

TEST_F(Unattended, FromCronWithTheSettingsTheWorkLeftUndoneIsToldAndExits2) {
  ListWorkLeftUndone();
  const RunResult result = RunLikeCron(DriveSettings());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors, kTakenNote + kUnsafeNote + kSummary);
  EXPECT_TRUE(fs::exists(board.Area("GAM") / "MARBLES.ZIP"));
}

// The demo board that scripts/demo runs shows every way a listing line is handled: the
// run on a copy of it leaves the upload whose name is taken and the unlisted one
// waiting, and tells the taken name and the two unsafe lines.
TEST(DemoBoard, ShowsEveryWayAListingLineIsHandled) {
  const TempDir scratch;
  fs::copy(fs::path(KORVAN_TEST_SOURCE_DIR) / "examples/demo", scratch.path(),
           fs::copy_options::recursive);
  RunOptions options;
  options.workingDirectory = scratch / "bbs";
  options.environment = {{"KORVAN_DRIVE_D", "../drive-d"}, {"KORVAN_DRIVE_E", "../drive-e"}};
  EXPECT_EQ(ReadFile(scratch / "drives.env"),
            "# Drive letters of the demo board, relative to the demo folder.\n"
            "KORVAN_DRIVE_D=../drive-d\nKORVAN_DRIVE_E=../drive-e\n");
  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, options);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "korvan: STONES.ZIP is already in D:\\DOWNLOAD\\GAM; it stays in E:\\UPLOAD\n"
            "korvan: line 10 of FMS.DIR is passed over: its name \"*.ZIP\" holds \"*\"\n"
            "korvan: line 11 of FMS.DIR is passed over: its name \"NEW GAME.ZIP\" holds a "
            "blank\n"
            "korvan: 5 filed, 3 passed over, 0 stays waiting\n");
  std::vector<std::string> waiting;
  for (const auto& entry : fs::directory_iterator(scratch / "drive-e/UPLOAD")) {
    waiting.push_back(entry.path().filename().string());
  }
  std::sort(waiting.begin(), waiting.end());
  EXPECT_EQ(waiting, (std::vector<std::string>{"STONES.ZIP", "UNLISTED.ZIP"}));
  for (const char* filed : {"GAM/BEANPOLE.ZIP", "UTL/CLOCKSET.ZIP", "UTL/tidyup.zip",
                            "DOC/BOARDFAQ.TXT", "DOC/CALLERS.TXT"}) {
    EXPECT_TRUE(fs::exists(scratch / "drive-d/DOWNLOAD" / filed)) << filed;
  }
}

// Started with standard error closed, the files the run opens may get its descriptor:
// the notes never go there.
TEST_F(Unattended, WithStandardErrorClosedTheNotesGoNowhere) {
  ListWorkLeftUndone();
  board.environment["COMSPEC"] =
      board.dir.Write("bin/keep", "#!/bin/sh\ncp TEMP.BAT ../seen.bat\n");
  fs::permissions(board.environment["COMSPEC"], fs::perms::owner_all);
  std::string line = "cd " + board.Bbs().string() + " && exec env";
  for (const auto& [name, value] : board.environment) line += " " + name + "=" + value;
  const RunResult result =
      RunProgram("/bin/sh", {"-c", line + " " + BuiltProgram("korvan").string() + " 2>&-"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(ReadFile(board.dir / "seen.bat"),
            "MOVE E:\\UPLOAD\\MARBLES.ZIP            D:\\DOWNLOAD\\GAM\r\n");
  EXPECT_EQ(ReadFile(board.Bbs("FMS.DIR")).find("korvan:"), std::string::npos);
  EXPECT_EQ(ReadFile(board.Area("GAM") / "FILES.BBS").find("korvan:"), std::string::npos);
}

// The current directory as DOS names it: C: is the host root.
std::string DosNameOfHostDirectory(const fs::path& directory) {
  std::string name = "C:" + directory.string();
  for (char& c : name) {
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// Without its configuration file the run goes on with the built-in settings (here the
// board's own) and tells it on standard error too, naming where it looked; the exit
// status is the run's own.
TEST_F(Unattended, AMissingConfigurationFileIsToldAndLeavesTheExitStatusAlone) {
  fs::remove(board.Bbs("KORVAN.CFG"));
  board.WriteListing(ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
  const fs::path bbs = board.dir / "bbs";
  struct Case {
    std::vector<std::string> args;
    std::string note;
  };
  const Case cases[] = {
      {{},
       "KORVAN.CFG not found in " + DosNameOfHostDirectory(bbs) + " (host " + bbs.string() + ")"},
      {{"other.cfg"},
       "OTHER.CFG not found in " + DosNameOfHostDirectory(bbs) + " (host " + bbs.string() + ")"},
      {{"E:\\CFG\\KV.CFG"},
       "KV.CFG not found in E:\\CFG (host " + (board.dir / "e/CFG").string() + ")"},
  };
  for (const Case& c : cases) {
    const RunResult result = board.Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.note;
    EXPECT_EQ(result.errors, "korvan: " + c.note + "; the built-in settings are used\n");
    EXPECT_NE(result.output.find("I'm using the hard coded defaults!"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(board.Area("GAM") / "MARBLES.ZIP")) << "the first run filed it";
}

// The notes name the directories the run reached: an upload directory configured as
// "E:" is the root of E:, "E:UPLOAD" is UPLOAD in E:'s current directory (its root),
// and a trailing backslash adds nothing.
TEST_F(Unattended, TheNotesNameEachConfiguredDirectoryByItsFullPath) {
  struct Case {
    std::string uploadDir;
    std::string hostFolder;  // below E:'s host directory
    std::string downloadDir;
    std::string named;  // the upload directory in the note
  };
  const Case cases[] = {
      {"E:", "", "D:\\DOWNLOAD", "E:\\"},
      {"E:UPLOAD", "UPLOAD", "D:\\DOWNLOAD", "E:\\UPLOAD"},
      {"E:\\UPLOAD\\", "UPLOAD", "D:\\DOWNLOAD\\", "E:\\UPLOAD"},
  };
  board.environment["COMSPEC"] = "/bin/true";  // ends well, moving nothing
  board.WriteListing(ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
  for (const Case& c : cases) {
    board.WriteConfig("FMS.DIR\r\n" + c.uploadDir + "\r\n" + c.downloadDir + "\r\n46\r\n");
    board.WriteFile("e/" + c.hostFolder + "/MARBLES.ZIP", "upload\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2) << c.uploadDir;
    EXPECT_EQ(result.errors, "korvan: MARBLES.ZIP stays in " + c.named +
                                 ": its move to D:\\DOWNLOAD\\GAM did not happen\n"
                                 "korvan: 0 filed, 0 passed over, 1 stays waiting\n")
        << c.uploadDir;
  }
}

// A journal's stream as systemd names it: the device and inode of the file.
std::string JournalStreamOf(const fs::path& file, bool named) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino + (named ? 0 : 1));
}

// Where JOURNAL_STREAM names standard error, each note begins with its priority: 3 for
// a failure, 4 for work left undone and a missing setting or file (korvan-command's
// reason for a move it did not make too), 6 for what was filed and the summary. Where it
// names another file, no note has one.
TEST(Journal, EachNoteBeginsWithItsPriorityWhereStandardErrorIsTheJournal) {
  const std::string commandPath = BuiltProgram("korvan-command").string();
  struct Case {
    std::string what;
    std::function<void(BoardTree&)> lay;
    std::vector<std::string> args;
    bool holdMarbles;  // another program holds the upload MARBLES.ZIP locked
    std::vector<std::pair<int, std::string>> notes;
  };
  const Case cases[] = {
      {"work left undone and a refused move",
       [](BoardTree& board) { Unattended::ListWorkLeftUndone(board); },
       {},
       true,
       {{4, "korvan: STONES.ZIP is already in D:\\DOWNLOAD\\GAM; it stays in E:\\UPLOAD"},
        {4, "korvan: line 2 of FMS.DIR is passed over: its name \"TWO WORDS.ZIP\" holds a blank"},
        {4, "korvan-command: E:\\UPLOAD\\MARBLES.ZIP => D:\\DOWNLOAD\\GAM: Sharing violation"},
        {4, "korvan: " + commandPath +
                " ended with exit status 1 running TEMP.BAT; the uploads it did not move stay "
                "in E:\\UPLOAD"},
        {4,
         "korvan: MARBLES.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\GAM did not "
         "happen"},
        {6, "korvan: 0 filed, 2 passed over, 1 stays waiting"}}},
      {"filed, with --verbose",
       [](BoardTree& board) {
         board.WriteListing(ListingLine("MARBLES.ZIP", "roll them", "GAM") + "\r\n");
       },
       {"-v"},
       false,
       {{6, "korvan: filed MARBLES.ZIP into D:\\DOWNLOAD\\GAM"},
        {6, "korvan: 1 filed, 0 passed over, 0 stays waiting"}}},
      {"a failure",
       [](BoardTree& board) {
         board.WriteConfig("F:\\BBS\\FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
       },
       {},
       false,
       {{4, "korvan: drive F: has no KORVAN_DRIVE_F setting"},
        {3, "korvan: Path not found (76) at step 10200: F:\\BBS\\FMS.DIR"}}},
      {"no configuration file, nothing to do, with --verbose",
       [](BoardTree& board) {
         fs::remove(board.Bbs("KORVAN.CFG"));
         board.WriteListing("");
       },
       {"--verbose"},
       false,
       {{4, "korvan: KORVAN.CFG not found in " + DosNameOfHostDirectory(fs::path("BBS")) +
                " (host BBS); the built-in settings are used"},
        {6, "korvan: 0 filed, 0 passed over, 0 stays waiting"}}},
  };
  for (const Case& c : cases) {
    for (const bool named : {true, false}) {
      BoardTree board;
      Unattended::Lay(board);
      c.lay(board);
      const fs::path journal = board.dir.Write("journal", "");
      board.environment["JOURNAL_STREAM"] = JournalStreamOf(journal, named);
      std::string words;
      for (const std::string& arg : c.args) words += arg + " ";
      std::optional<HeldLock> held;
      if (c.holdMarbles) held.emplace(board.Upload("MARBLES.ZIP"));
      RunProgram("/bin/sh", {"-c", board.ShellLine(words + ">/dev/null 2>>" + journal.string())});
      held.reset();
      std::string expected;
      for (const auto& [priority, note] : c.notes) {
        std::string line = note;
        // The missing file's directory is the board's own.
        const std::string placeholder = DosNameOfHostDirectory(fs::path("BBS"));
        if (const std::size_t at = line.find(placeholder); at != std::string::npos) {
          line.replace(at, placeholder.size(), DosNameOfHostDirectory(board.dir / "bbs"));
          line.replace(line.find("(host BBS)"), 10, "(host " + (board.dir / "bbs").string() + ")");
        }
        expected += (named ? "<" + std::to_string(priority) + ">" : "") + line + "\n";
      }
      EXPECT_EQ(ReadFile(journal), expected) << c.what << (named ? "" : ", another file named");
    }
  }
}

class UnattendedAtTerminal : public Unattended {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Unattended::SetUp();
  }
  // Runs the shell line in an 80x25 pane and answers the pane once korvan ended.
  std::vector<std::string> RunAtTerminal(const std::string& redirections) {
    session = std::make_unique<TmuxSession>(board.ShellLine(redirections));
    EXPECT_TRUE(session->WaitForFile(board.RcFile()));
    return session->Screen();
  }
  int ExitStatus() const { return std::stoi(ReadFile(board.RcFile())); }
  std::unique_ptr<TmuxSession> session;
};

// Standard error is the terminal the screen is drawn on: the operator sees the run, and
// the notes would only scribble over the screen, so none is written. The exit status
// still tells.
TEST_F(UnattendedAtTerminal, NoNoteReachesTheScreen) {
  ListOnlyUnsafeLines();
  EXPECT_EQ(RunAtTerminal(""), NothingToDoScreen());
  EXPECT_EQ(ExitStatus(), 2);
}

// Every byte that reaches the terminal, when korvan runs at one (util-linux script's
// pseudo-terminal) with standard error there too: no note among them, with standard
// output the terminal or redirected (the screen is then drawn through /dev/tty). The
// exit status still tells.
TEST_F(Unattended, AtATerminalNoNoteIsWrittenToIt) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "util-linux script is not installed";
  ListOnlyUnsafeLines();
  const fs::path typescript = board.dir / "typescript";
  for (const std::string& redirection : {std::string(), ">" + (board.dir / "out").string()}) {
    const std::string line = "cd " + board.Bbs().string() + " && " + DriveSettings() + " " +
                             BuiltProgram("korvan").string() + " " + redirection;
    const RunResult result =
        RunProgram("/usr/bin/script", {"-q", "-e", "-c", line, typescript.string()});
    EXPECT_EQ(result.exitCode, 2) << redirection;
    const std::string seen = ReadFile(typescript);
    EXPECT_NE(seen.find("\x1b[2J"), std::string::npos) << "the screen was drawn there";
    EXPECT_EQ(seen.find("korvan:"), std::string::npos) << redirection << ": " << seen;
  }
}

// Standard error redirected away from the screen: the notes go there, the screen is
// the same.
TEST_F(UnattendedAtTerminal, NotesGoWhereStandardErrorIsRedirected) {
  ListOnlyUnsafeLines();
  const fs::path notes = board.dir / "notes";
  EXPECT_EQ(RunAtTerminal("2>" + notes.string()), NothingToDoScreen());
  EXPECT_EQ(ExitStatus(), 2);
  EXPECT_EQ(ReadFile(notes), kTakenNote + kUnsafeNote + kNothingFiledSummary);
}

// --help at a terminal prints its text where the shell's output goes and leaves the
// screen alone: no clearing, no hidden cursor.
TEST_F(UnattendedAtTerminal, HelpLeavesTheScreenAlone) {
  session = std::make_unique<TmuxSession>("echo before; " + board.ShellLine("--help"));
  ASSERT_TRUE(session->WaitForFile(board.RcFile()));
  const std::vector<std::string> rows = session->Screen();
  EXPECT_EQ(rows[0], "before");
  EXPECT_EQ(rows[1], "Usage: korvan [OPTION...] [CONFIG]");
  EXPECT_TRUE(session->CursorState().visible);
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

}  // namespace
}  // namespace korvan::test
