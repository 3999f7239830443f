// Running a command through the interpreter: the argument vector the child receives,
// the 124-byte limit, and how the interpreter is found.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/Host.h"
#include "runtime/Runtime.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

// An interpreter that writes the arguments it was given, one per line, to a file.
class RecordingInterpreter : public ::testing::Test {
 protected:
  // The recorder lists its own path first and then each argument on its own line. The single >
  // around the loop empties the file at every start, so a record shows the latest run alone. The
  // path to it is absolute, so the child's current directory does not matter.
  RecordingInterpreter() {
    script = dir.Write("bin/record",
                       "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                           (dir / "args").string() + "\n");
    // The system starts a script only when its execute bit is set; the "not executable" case
    // further down leaves this step out on purpose.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  // Runs command in a runtime whose environment holds the given entries.
  int Run(const std::vector<std::string>& entries, const std::string& command) {
    host::Host host(host::Environment({}, entries), host::Terminal(-1, false, false), false, false);
    Runtime run(host);
    try {
      run.process.RunCommand(command);
    } catch (const Failure& failure) {
      // Handing the number back lets a test compare plain integers, with 0 for a command that
      // raised nothing. An exception of another type passes through and fails the test.
      return failure.number;
    }
    return 0;
  }
  std::string Recorded() const {
    // A started recorder writes at least the line with its own path, so this marker cannot be
    // mistaken for a record.
    return std::filesystem::exists(dir / "args") ? test::ReadFile(dir / "args") : "(not run)";
  }

  test::TempDir dir;
  std::filesystem::path script;
};

TEST_F(RecordingInterpreter, TheChildGetsSlashCAndTheCommand) {
  EXPECT_EQ(Run({"COMSPEC=" + script.string()}, "TEMP.BAT"), 0);
  EXPECT_EQ(Recorded(), script.string() + "\n/C\nTEMP.BAT\n");
}

TEST_F(RecordingInterpreter, AnEmptyCommandGivesNoArguments) {
  EXPECT_EQ(Run({"COMSPEC=" + script.string()}, ""), 0);
  EXPECT_EQ(Recorded(), script.string() + "\n");
}

TEST_F(RecordingInterpreter, ACommandOf124BytesRunsAnd125Fails) {
  const std::string longest(124, 'A');
  EXPECT_EQ(Run({"COMSPEC=" + script.string()}, longest), 0);
  EXPECT_EQ(Recorded(), script.string() + "\n/C\n" + longest + "\n");
  // Without this removal the record of the 124-byte run would still be there, and the check after
  // the 125-byte run would read it.
  std::filesystem::remove(dir / "args");
  EXPECT_EQ(Run({"COMSPEC=" + script.string()}, longest + "A"), 5);
  EXPECT_EQ(Recorded(), "(not run)") << "nothing is started";
}

TEST_F(RecordingInterpreter, TheFirstComspecEntryCountsAndOnlyInCapitals) {
  // Had the last COMSPEC entry counted, /nonexistent would have been tried and the result would be
  // 5, not 0.
  EXPECT_EQ(
      Run({"comspec=" + script.string(), "COMSPEC=" + script.string(), "COMSPEC=/nonexistent"},
          "X"),
      0);
  EXPECT_EQ(Recorded(), script.string() + "\n/C\nX\n");
  std::filesystem::remove(dir / "args");
  Run({"comspec=" + script.string()}, "X");
  EXPECT_EQ(Recorded(), "(not run)") << "a small-letter entry is not the interpreter's";
}

TEST_F(RecordingInterpreter, AnInterpreterThatCannotStartIsFailureFive) {
  // This file may be executed but has neither a #! line nor a binary format, so it gets past the
  // permission check and fails at the format.
  const std::filesystem::path plain = dir.Write("plain", "not a program\n");
  std::filesystem::permissions(plain, std::filesystem::perms::owner_all);
  const std::filesystem::path notExecutable = dir.Write("noexec", "#!/bin/sh\n");
  struct Case {
    const char* what;
    std::string comspec;
  };
  const Case cases[] = {
      {"missing", (dir / "missing").string()},
      {"a directory", dir.path().string() + "/"},
      {"not executable", notExecutable.string()},
      {"no program format", plain.string()},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run({"COMSPEC=" + c.comspec}, "TEMP.BAT"), 5) << c.what;
}

TEST_F(RecordingInterpreter, TheChildsExitStatusIsNotLookedAt) {
  const std::filesystem::path failing = dir.Write("failing", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  // The script ends with 3, yet the result stays 0: a failure is raised for a start that fails,
  // not for what the child returns.
  EXPECT_EQ(Run({"COMSPEC=" + failing.string()}, "TEMP.BAT"), 0);
}

}  // namespace
}  // namespace korvan
