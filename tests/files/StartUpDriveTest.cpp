// Start-up ends when the host's current directory lies on no drive.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvan
