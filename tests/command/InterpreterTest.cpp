// korvan-command run as a process on temporary drives: MOVE and its refusals, the
// other commands, batch files and the interactive mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "korvan/Version.h"
#include "tests/support/HeldLock.h"
#include "tests/support/Process.h"
#include "tests/support/StoredAttributes.h"
#include "tests/support/TempDir.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh tree, and each command is a process of its own, so two commands of one
// test share nothing but the files on these drives.
class Interpreter : public ::testing::Test {
 protected:
  Interpreter() {
    dir.MakeDir("bbs");
    dir.MakeDir("e/UPLOAD");
    dir.MakeDir("d/DOWNLOAD/ABC");
  }
  // With "/C" among the arguments the words after it are the command line; with no arguments the
  // program reads its commands from the input.
  RunResult Command(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.workingDirectory = dir / "bbs";
    options.environment["KORVAN_DRIVE_E"] = (dir / "e").string();
    options.environment["KORVAN_DRIVE_D"] = drive.empty() ? (dir / "d").string() : drive.string();
    options.input = input;
    return RunProgram(BuiltProgram("korvan-command"), args, options);
  }
  fs::path Upload(const std::string& name) const { return dir / "e/UPLOAD" / name; }
  // Has to choose the drive by the same test as Command, or the assertions would look in a
  // directory the program never wrote to.
  fs::path Area(const std::string& name) const {
    return (drive.empty() ? dir / "d" : drive) / "DOWNLOAD/ABC" / name;
  }

  TempDir dir;
  fs::path drive;  // D: elsewhere, for moves across file systems
};

// The name is typed in capitals while the file on disk is in small letters: the match ignores
// case, and both the report and the moved file keep the spelling found on disk.
TEST_F(Interpreter, MoveIntoADirectoryKeepsTheName) {
  dir.Write("e/UPLOAD/foo.zip", "foo");
  const RunResult result = Command({"/C", "MOVE", "E:\\UPLOAD\\FOO.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "E:\\UPLOAD\\foo.zip => D:\\DOWNLOAD\\ABC\\foo.zip [ok]\r\n");
  EXPECT_FALSE(fs::exists(Upload("foo.zip")));
  EXPECT_EQ(ReadFile(Area("foo.zip")), "foo");
}

// The whole command line arrives as one argument here, not a word each. A destination that names a
// new file is put in capitals, so new.zip is created as NEW.ZIP.
TEST_F(Interpreter, MoveToANewNameTakesItsCapitals) {
  dir.Write("e/UPLOAD/FOO.ZIP", "foo");
  const RunResult result = Command({"/C", "move e:\\upload\\foo.zip d:\\download\\abc\\new.zip"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(Area("NEW.ZIP")), "foo");
}

TEST_F(Interpreter, AMovePatternTakesEveryNormalFileItMatches) {
  dir.Write("e/UPLOAD/A.ZIP", "a");
  dir.Write("e/UPLOAD/B.ZIP", "b");
  dir.Write("e/UPLOAD/C.TXT", "c");
  dir.Write("e/UPLOAD/H.ZIP", "h");
  // The hidden mark is a DOS attribute stored with the file, as a host file name carries none;
  // without it H.ZIP would match the pattern.
  test::StoreHexAttributes(Upload("H.ZIP"), test::kStoredHidden);
  const RunResult result = Command({"/C", "MOVE", "E:\\UPLOAD\\*.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output,
            "E:\\UPLOAD\\A.ZIP => D:\\DOWNLOAD\\ABC\\A.ZIP [ok]\r\n"
            "E:\\UPLOAD\\B.ZIP => D:\\DOWNLOAD\\ABC\\B.ZIP [ok]\r\n");
  EXPECT_TRUE(fs::exists(Upload("C.TXT")));
  EXPECT_TRUE(fs::exists(Upload("H.ZIP"))) << "a hidden file is not matched";
}

// Two ways to hit an existing file: through a directory destination and through a full name. The
// host's file system can hold foo.zip and FOO.ZIP side by side, so the first clash is found only
// by a comparison that ignores case.
TEST_F(Interpreter, AMoveNeverOverwrites) {
  dir.Write("e/UPLOAD/FOO.ZIP", "new");
  dir.Write("d/DOWNLOAD/ABC/foo.zip", "old");
  dir.Write("e/UPLOAD/BAR.ZIP", "bar");
  dir.Write("d/DOWNLOAD/ABC/TAKEN.ZIP", "taken");
  const RunResult result = Command({},
                                   "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n"
                                   "MOVE E:\\UPLOAD\\BAR.ZIP D:\\DOWNLOAD\\ABC\\TAKEN.ZIP\r\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output,
            "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [File exists]\r\n"
            "E:\\UPLOAD\\BAR.ZIP => D:\\DOWNLOAD\\ABC\\TAKEN.ZIP [File exists]\r\n");
  // A refusal must leave both sides as they were, hence different bytes in all four files.
  EXPECT_EQ(ReadFile(Upload("FOO.ZIP")), "new");
  EXPECT_EQ(ReadFile(Area("foo.zip")), "old");
  EXPECT_EQ(ReadFile(Upload("BAR.ZIP")), "bar");
  EXPECT_EQ(ReadFile(Area("TAKEN.ZIP")), "taken");
}

TEST_F(Interpreter, LaterLinesOfABatchSeeTheMovesOfEarlierOnes) {
  dir.Write("e/UPLOAD/FOO.ZIP", "first");
  dir.Write("e/OTHER/foo.zip", "twin");
  // The first line moves the file, so the second finds its source gone. The third brings a twin
  // spelled in small letters, which must clash with the FOO.ZIP that the first line has just put
  // in the area.
  dir.Write("bbs/TEMP.BAT",
            "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n"
            "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n"
            "MOVE E:\\OTHER\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n");
  const RunResult result = Command({"/C", "TEMP.BAT"});
  EXPECT_EQ(result.output,
            "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [ok]\r\n"
            "E:\\UPLOAD\\FOO.ZIP [File not found]\r\n"
            "E:\\OTHER\\foo.zip => D:\\DOWNLOAD\\ABC\\foo.zip [File exists]\r\n");
  EXPECT_EQ(ReadFile(Area("FOO.ZIP")), "first");
  EXPECT_EQ(ReadFile(dir / "e/OTHER/foo.zip"), "twin");
}

// A missing file in an existing directory and a missing directory give different reasons. The exit
// code stays 1 although the last command, ECHO, succeeds.
TEST_F(Interpreter, AMissingSourceIsAnErrorAndTheBatchGoesOn) {
  dir.Write("bbs/TEMP.BAT",
            "MOVE E:\\UPLOAD\\NOPE.ZIP D:\\DOWNLOAD\\ABC\r\n"
            "MOVE E:\\NODIR\\NOPE.ZIP D:\\DOWNLOAD\\ABC\r\n"
            "ECHO still here\r\n");
  const RunResult result = Command({"/C", "TEMP.BAT"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output,
            "E:\\UPLOAD\\NOPE.ZIP [File not found]\r\n"
            "E:\\NODIR\\NOPE.ZIP [Path not found]\r\n"
            "still here\r\n");
}

// Each move not made is told once more on standard error, with the reason its report
// gives in brackets and the destination as the line names it, so that cron's mail and
// a service's journal learn why an upload stayed; a move made is not told there.
TEST_F(Interpreter, AMoveNotMadeIsToldWithItsReasonOnStandardError) {
  struct Case {
    std::string source;
    std::string upload;  // the bytes of E:\UPLOAD\FOO.ZIP, if any
    std::string inArea;  // the bytes of a FOO.ZIP in the area, if any
    bool held;           // another program holds the upload locked
    std::string reason;  // empty: the move is made
  };
  const Case cases[] = {
      {"E:\\UPLOAD\\FOO.ZIP", "new", "old", false, "File exists"},
      {"E:\\UPLOAD\\FOO.ZIP", "new", "", true, "Sharing violation"},
      {"E:\\UPLOAD\\FOO.ZIP", "", "", false, "File not found"},
      {"E:\\NODIR\\FOO.ZIP", "", "", false, "Path not found"},
      {"E:\\UPLOAD\\FOO.ZIP", "new", "", false, ""},
  };
  for (const Case& c : cases) {
    // The cases share one tree, so what the one before left on either side is taken away first;
    // otherwise an upload that stayed would turn "File not found" into a move.
    fs::remove(Upload("FOO.ZIP"));
    fs::remove(Area("FOO.ZIP"));
    if (!c.upload.empty()) dir.Write("e/UPLOAD/FOO.ZIP", c.upload);
    if (!c.inArea.empty()) dir.Write("d/DOWNLOAD/ABC/FOO.ZIP", c.inArea);
    // The lock lives to the end of this round: it is held while the command runs and is gone
    // before the next case replaces the file.
    std::optional<HeldLock> held;
    if (c.held) held.emplace(Upload("FOO.ZIP"));
    const RunResult result = Command({"/C", "MOVE", c.source, "D:\\DOWNLOAD\\ABC"});
    // For a move that is made, standard error must be entirely empty, since any output there would
    // make cron send mail.
    if (c.reason.empty()) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.errors, "");
      continue;
    }
    EXPECT_EQ(result.exitCode, 1) << c.reason;
    EXPECT_NE(result.output.find(" [" + c.reason + "]\r\n"), std::string::npos) << result.output;
    // The destination is the directory as typed, without the file name that the report on standard
    // output adds. This line ends in LF alone, the report in CR LF.
    EXPECT_EQ(result.errors,
              "korvan-command: " + c.source + " => D:\\DOWNLOAD\\ABC: " + c.reason + "\n");
  }
}

// Standard error the journal (JOURNAL_STREAM names its device and inode): the line has
// priority 4. Standard error the terminal: the report there says it already.
TEST_F(Interpreter, TheReasonGoesToTheJournalAtPriority4AndNeverToTheTerminal) {
  dir.Write("e/UPLOAD/FOO.ZIP", "new");
  // The held upload makes the move fail in both runs below, and as it is never moved the second
  // run meets the same state as the first.
  const HeldLock held(Upload("FOO.ZIP"));
  const std::string in = "cd " + (dir / "bbs").string() + " && ";
  // A shell is needed for the redirection. The four backslashes in the literal are two in the
  // string, and the shell turns an unquoted pair into one, so the program gets E:\UPLOAD\FOO.ZIP.
  const std::string command = "KORVAN_DRIVE_E=" + (dir / "e").string() +
                              " KORVAN_DRIVE_D=" + (dir / "d").string() + " " +
                              BuiltProgram("korvan-command").string() +
                              " /C MOVE E:\\\\UPLOAD\\\\FOO.ZIP D:\\\\DOWNLOAD\\\\ABC";
  const fs::path journal = dir.Write("journal", "");
  struct stat status {};
  ASSERT_EQ(::stat(journal.c_str(), &status), 0);
  // The value has the form DEVICE:INODE and must name the very file that standard error goes to.
  // The file is therefore created before its numbers are read, and the shell appends to it, which
  // keeps the inode.
  const std::string stream = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  RunProgram("/bin/sh",
             {"-c", in + "JOURNAL_STREAM=" + stream + " " + command + " 2>>" + journal.string()});
  EXPECT_EQ(ReadFile(journal),
            "<4>korvan-command: E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC: Sharing violation\n");

  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "util-linux script is not installed";
  const fs::path typescript = dir / "typescript";
  // script gives the command a terminal for both of its outputs and records what appears there; -e
  // hands on the command's exit status, which is checked next.
  const RunResult atTerminal =
      RunProgram("/usr/bin/script", {"-q", "-e", "-c", in + command, typescript.string()});
  EXPECT_EQ(atTerminal.exitCode, 1);
  const std::string seen = ReadFile(typescript);
  EXPECT_NE(seen.find("[Sharing violation]"), std::string::npos) << seen;
  // Both streams end up in this one record, so the reason told a second time on standard error
  // would show here.
  EXPECT_EQ(seen.find("korvan-command:"), std::string::npos) << seen;
}

TEST_F(Interpreter, BatchFilesFollowTheDosTextConventions) {
  // A CR alone ends a line just as CR LF does. The @ and leading blanks are dropped, an empty line
  // prints nothing, the characters > | % are plain text to ECHO, and EXIT leaves the rest of the
  // file unread.
  dir.Write("bbs/RUN.BAT",
            "@ECHO first\rREM nothing\r\n\r\n  echo a>b|c %x%\r\nEXIT\r\nECHO never\r\n");
  // The name is given without its extension and in small letters, and still finds RUN.BAT.
  const RunResult byName = Command({"/C", "run"});
  EXPECT_EQ(byName.exitCode, 0);
  EXPECT_EQ(byName.output, "first\r\na>b|c %x%\r\n");
  EXPECT_EQ(Command({"/C", "RUN.BAT"}).output, byName.output);
  // A 1Ah ends the text, so the second ECHO is never seen. The literal is split after it because
  // the letters E and C are hex digits and would be taken into the escape.
  dir.Write("bbs/EOF.BAT",
            "ECHO kept\r\n\x1a"
            "ECHO dropped\r\n");
  EXPECT_EQ(Command({"/C", "EOF.BAT"}).output, "kept\r\n");
}

// Naming a batch file is a jump, not a call: the first file's remaining lines are not returned to.
TEST_F(Interpreter, ABatchThatNamesABatchPassesControlToIt) {
  dir.Write("bbs/FIRST.BAT", "ECHO one\r\nSECOND\r\nECHO not reached\r\n");
  dir.Write("bbs/SECOND.BAT", "ECHO two\r\n");
  EXPECT_EQ(Command({"/C", "FIRST"}).output, "one\r\ntwo\r\n");
  // A batch file that names itself loops; the chain is cut instead of running forever.
  dir.Write("bbs/TEMP.BAT", "TEMP.BAT\r\n");
  // The message appears once and the exit code is 1, so a caller can tell the cut chain from a
  // batch that ran to its end.
  const RunResult loop = Command({"/C", "TEMP.BAT"});
  EXPECT_EQ(loop.exitCode, 1);
  EXPECT_EQ(loop.output, "Batch files pass control in a loop\r\n");
}

TEST_F(Interpreter, ABatchFileAnotherProgramHoldsForWritingIsNotRun) {
  // Another korvan run is still writing this batch file: its last line is torn.
  dir.Write("e/UPLOAD/FOO.ZIP", "foo");
  // Run as it stands, this torn line would move the upload to a destination cut short at
  // D:\DOWNLO, which is why the file must not be read yet.
  dir.Write("bbs/TEMP.BAT", "MOVE E:\\UPLOAD\\FOO.ZIP                D:\\DOWNLO");
  {
    // The block ends this lock before the file is rewritten and locked again below; the refusal
    // reads the same as for a batch file that does not exist.
    const HeldLock writing(dir / "bbs/TEMP.BAT");
    const RunResult result = Command({"/C", "TEMP.BAT"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "Bad command or file name\r\n");
    EXPECT_EQ(ReadFile(Upload("FOO.ZIP")), "foo");
  }
  // A program that only reads it does not keep it from running.
  dir.Write("bbs/TEMP.BAT", "ECHO read\r\n");
  // The second argument asks for a reader's lock, which goes together with the read the program
  // itself makes.
  const HeldLock reading(dir / "bbs/TEMP.BAT", false);
  EXPECT_EQ(Command({"/C", "TEMP.BAT"}).output, "read\r\n");
}

TEST_F(Interpreter, UnknownCommandsAreBadCommands) {
  // The error does not stop the input: ECHO still runs, EXIT then ends the reading, and the
  // earlier failure remains the exit code.
  const RunResult result = Command({}, "DIR\r\nECHO after\r\nEXIT\r\nECHO not read\r\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Bad command or file name\r\nafter\r\n");
  EXPECT_EQ(Command({"/C", "NOSUCH.BAT"}).output, "Bad command or file name\r\n");
}

// A command line that is not "/C ..." is made of options: the usage wins over the
// version wherever they stand, and any other word is refused with exit status 64. None of
// them reads a command or runs one. After /C every word is the command line, options or
// not.
TEST_F(Interpreter, OptionsAnswerOrAreRefusedAndNothingIsCarriedOut) {
  dir.Write("e/UPLOAD/FOO.ZIP", "foo");
  // This batch file and the input given below both hold a MOVE of the upload, so a case that ran
  // either of them would take FOO.ZIP away.
  dir.Write("bbs/TEMP.BAT", "MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\ABC\r\n");
  const std::string version =
      "korvan-command (korvan) " + std::string(kVersion) + "\n" + std::string(kVersionNotice);
  const std::string usage = "Usage: korvan-command /C COMMAND...\n";
  const std::string hint = " (korvan-command --help lists the options)\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outputStart;
    std::string errors;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"/?"}, 0, usage, ""},
      {{"--version", "--help"}, 0, usage, ""},
      {{"--bogus", "/?"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"-V", "--bogus"}, 0, version, ""},
      {{"--bogus"}, 64, "", "korvan-command: unknown option --bogus" + hint},
      {{"-c", "TEMP.BAT"}, 64, "", "korvan-command: unknown option -c" + hint},
      {{"/K", "TEMP.BAT"}, 64, "", "korvan-command: unknown option /K" + hint},
      {{"TEMP.BAT"},
       64,
       "",
       "korvan-command: unexpected argument \"TEMP.BAT\"; a command line goes after /C" + hint},
  };
  for (const Case& c : cases) {
    const RunResult result = Command(c.args, "TEMP.BAT\r\nMOVE E:\\UPLOAD\\FOO.ZIP D:\\\r\n");
    const std::string shown = c.args.front();
    EXPECT_EQ(result.exitCode, c.exitCode) << shown;
    // The version text and an empty output are compared whole. The usage is checked by its first
    // line alone, and every string starts with an empty one, so a prefix test would prove nothing
    // for the refused words.
    if (c.outputStart == version || c.outputStart.empty()) {
      EXPECT_EQ(result.output, c.outputStart) << shown;
    } else {
      EXPECT_TRUE(result.output.starts_with(c.outputStart)) << shown << ": " << result.output;
    }
    EXPECT_EQ(result.errors, c.errors) << shown;
    EXPECT_EQ(ReadFile(Upload("FOO.ZIP")), "foo") << shown << ": nothing was run";
  }
  // The switch is accepted in small letters too, and words that would be options ahead of it are
  // now text for ECHO.
  const RunResult echoed = Command({"/c", "ECHO", "--bogus", "/?"});
  EXPECT_EQ(echoed.exitCode, 0);
  EXPECT_EQ(echoed.output, "--bogus /?\r\n");
}

TEST_F(Interpreter, TheExitCodeIsZeroOnlyWhenEveryCommandSucceeded) {
  struct Case {
    const char* what;
    std::string commands;
    int exitCode;
  };
  const Case cases[] = {
      {"moves, ECHO, REM and empty lines",
       "MOVE E:\\UPLOAD\\A.ZIP D:\\DOWNLOAD\\ABC\r\nECHO x\r\nREM y\r\n\r\n", 0},
      {"nothing at all", "", 0},
      {"one move of two refused",
       "MOVE E:\\UPLOAD\\A.ZIP D:\\DOWNLOAD\\ABC\r\nMOVE E:\\UPLOAD\\NONE.ZIP "
       "D:\\DOWNLOAD\\ABC\r\n",
       1},
      {"a pattern with one file refused", "MOVE E:\\UPLOAD\\*.ZIP D:\\DOWNLOAD\\ABC\r\n", 1},
      {"a MOVE without its destination", "MOVE E:\\UPLOAD\\A.ZIP\r\n", 1},
      {"a bad command", "COPY E:\\UPLOAD\\A.ZIP D:\\\r\n", 1},
      {"a failure before EXIT", "NOSUCH.BAT\r\nEXIT\r\n", 1},
      {"a line too long", "ECHO " + std::string(5000, 'x') + "\r\n", 1},
  };
  for (const Case& c : cases) {
    // Set up anew for each case, since a move takes A.ZIP away. The B.ZIP already in the area is
    // what gets one file of the pattern refused while the other is moved.
    dir.Write("e/UPLOAD/A.ZIP", "a");
    dir.Write("e/UPLOAD/B.ZIP", "b");
    dir.Write("d/DOWNLOAD/ABC/B.ZIP", "taken");
    dir.Write("bbs/TEMP.BAT", c.commands);
    EXPECT_EQ(Command({"/C", "TEMP.BAT"}).exitCode, c.exitCode) << c.what << ", in a batch file";
    // The same commands run a second time from the input. The batch run may have moved A.ZIP, so
    // it is put back and its copy removed from the area; otherwise the repeat would fail with
    // "File exists".
    dir.Write("e/UPLOAD/A.ZIP", "a");
    std::filesystem::remove(Area("A.ZIP"));
    EXPECT_EQ(Command({}, c.commands).exitCode, c.exitCode) << c.what << ", from the input";
    std::filesystem::remove(Area("A.ZIP"));
  }
}

TEST_F(Interpreter, AMoveAcrossFileSystemsCopiesSyncsAndRemoves) {
  // D: on another file system: a tmpfs of our own when mounting works, else /dev/shm.
  const fs::path mountPoint = dir.MakeDir("other");
  // Mounting needs root; when it fails, system answers a value other than 0 and the test looks for
  // another second file system.
  const bool mounted =
      std::system(
          ("mount -t tmpfs -o size=4m tmpfs " + mountPoint.string() + " 2>/dev/null").c_str()) == 0;
  TempDir shm;
  if (mounted) {
    drive = mountPoint;
  } else {
    struct stat a {
    }, b{};
    // Equal device numbers mean one file system, where a plain rename would do and the copying
    // would go untested.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 ||
        a.st_dev == b.st_dev) {
      GTEST_SKIP() << "no second file system to move across";
    }
    // Borrows the unique name of the temporary directory for a directory of its own below
    // /dev/shm.
    drive = fs::path("/dev/shm") / shm.path().filename();
    fs::create_directories(drive);
  }
  std::cout << "moving across to " << (mounted ? "a tmpfs mounted for the test" : "/dev/shm")
            << "\n";
  fs::create_directories(drive / "DOWNLOAD/ABC");
  dir.Write("e/UPLOAD/BIG.ZIP", std::string(200000, 'x'));
  // Two days back, so a copy stamped with the time of the move cannot pass for one that kept its
  // date.
  fs::last_write_time(Upload("BIG.ZIP"), fs::file_time_type::clock::now() - std::chrono::hours(48));
  // Read back from the file, because the file system may store the time more coarsely than it was
  // given.
  const auto stamp = fs::last_write_time(Upload("BIG.ZIP"));
  const RunResult result = Command({"/C", "MOVE", "E:\\UPLOAD\\BIG.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(result.output, "E:\\UPLOAD\\BIG.ZIP => D:\\DOWNLOAD\\ABC\\BIG.ZIP [ok]\r\n");
  EXPECT_FALSE(fs::exists(Upload("BIG.ZIP")));
  EXPECT_EQ(ReadFile(Area("BIG.ZIP")), std::string(200000, 'x'));
  EXPECT_EQ(fs::last_write_time(Area("BIG.ZIP")), stamp) << "the upload keeps its date";
  for (const auto& entry : fs::directory_iterator(drive / "DOWNLOAD/ABC")) {
    EXPECT_EQ(entry.path().filename(), "BIG.ZIP") << "no temporary copy is left";
  }
  if (mounted) {
    // The mount point lies inside the test's directory and has to be released before that is
    // removed. The checks since the move are all EXPECT, so a failure among them still reaches
    // this line.
    EXPECT_EQ(std::system(("umount " + mountPoint.string()).c_str()), 0);
  }
  // This directory lies outside both temporary trees, so it is removed here by hand.
  if (!mounted) fs::remove_all(drive);
}

}  // namespace
}  // namespace korvan::test
