// Start-up ends when the host's current directory lies on no drive; it asks after links
// only where one may stand.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

TEST(StartUpDrive, ACurrentDirectoryOnNoDriveIsFatal) {
  test::TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("elsewhere");
  test::RunOptions options;
  options.workingDirectory = dir / "elsewhere";
  options.environment["KORVAN_DRIVE_C"] = (dir / "c").string();
  const test::RunResult run = test::RunProgram(test::BuiltProgram("korvan"), {}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "\r\nCurrent directory is on no drive\r\n");
}

TEST(StartUpDrive, ACurrentDirectoryOnAMappedDriveStartsTheRun) {
  test::TempDir dir;
  dir.MakeDir("c");
  test::RunOptions options;
  options.workingDirectory = dir / "c";
  options.environment["KORVAN_DRIVE_C"] = (dir / "c").string();
  const test::RunResult run = test::RunProgram(test::BuiltProgram("korvan"), {}, options);
  // The run starts (and, with no listing in the folder, ends at the scan).
  EXPECT_EQ(run.output.substr(0, 11), "KORVAN V.05");
  EXPECT_EQ(run.exitCode, 53);
  EXPECT_EQ(run.output.find("Current directory is on no drive"), std::string::npos);
}

// The current directory the kernel tells holds no link, nor does a directory above it:
// the drives beside it ask whether a link stands only below the directories they share
// with it (DriveMapTest has the links found there followed).
TEST(StartUpDrive, NoDirectoryAboveTheCurrentOneIsAskedWhetherItIsALink) {
  test::TempDir dir;
  dir.MakeDir("deep/er/bbs");
  dir.MakeDir("deep/er/d");
  dir.MakeDir("deep/er/e");
  const std::filesystem::path root = std::filesystem::canonical(dir.path()) / "deep/er";
  const std::filesystem::path log = dir / "strace.log";
  test::RunOptions options;
  options.workingDirectory = root / "bbs";
  options.environment["KORVAN_DRIVE_C"] = (root / "bbs").string();
  options.environment["KORVAN_DRIVE_D"] = (root / "d").string();
  options.environment["KORVAN_DRIVE_E"] = (root / "e").string();
  const test::RunResult run =
      test::RunProgram("/usr/bin/strace",
                       {"-qq", "-o", log.string(), "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                        "trace=readlink", test::BuiltProgram("korvan").string()},
                       options);
  EXPECT_EQ(run.exitCode, 53);  // no listing: the run started
  std::set<std::string> asked;
  std::istringstream lines(test::ReadFile(log));
  std::string line;
  static const std::regex kAsked(R"re(^readlink\("([^"]+)")re");
  while (std::getline(lines, line)) {
    std::smatch match;
    // The sanitizers' own look at the program's path is not the run's.
    if (std::regex_search(line, match, kAsked) && !match[1].str().starts_with("/proc/")) {
      asked.insert(match[1]);
    }
  }
  const std::set<std::string> expected{(root / "d").string(), (root / "e").string()};
  EXPECT_EQ(asked, expected);
}

}  // namespace
}  // namespace korvan
