// korvan run as a process with standard output redirected: the start of its output and
// the exit codes of the start-up roads.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/Expected.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

using test::kBanner;

TEST(Start, TheBannerIs79CharactersAndSaysTheVersionAndDate) {
  ASSERT_EQ(kBanner.size(), 79u);
  EXPECT_EQ(kBanner.substr(0, 11), "KORVAN V.05");
  EXPECT_EQ(kBanner.substr(71), "4 JUN 95");
}

// korvan run in an empty folder: no configuration file, no listing.
test::RunResult RunInEmptyFolder(const std::map<std::string, std::string>& environment = {}) {
  test::TempDir dir;
  test::RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = environment;
  return test::RunProgram(test::BuiltProgram("korvan"), {}, options);
}

TEST(Start, RedirectedOutputBeginsWithTheBannerAndAnEmptyLine) {
  const test::RunResult result = RunInEmptyFolder();
  EXPECT_EQ(result.output.substr(0, kBanner.size() + 4), kBanner + "\r\n\r\n");
  EXPECT_EQ(result.output.substr(kBanner.size() + 4, 24), "Config file not found!\r\n");
}

TEST(Start, TheSystemVersionDecidesTheStartUpRoad) {
  struct Case {
    const char* version;
    int exitCode;
    std::string output;  // the whole output, or its end after "..."
  };
  const Case cases[] = {
      {"1.25", 1, ""},
      {"2.00", 1, "\r\nRequires DOS 2.10 or later\r\n"},
      {"2.09", 1, "\r\nRequires DOS 2.10 or later\r\n"},
      // From 2.10 on the run starts; the listing's shared open needs 3.0.
      {"2.10", 73, "...Advanced feature unavailable in line 10200"},
      {"3.30", 53, "...File not found in line 10200"},
      {"not a version", 53, "...File not found in line 10200"},
  };
  for (const Case& c : cases) {
    const test::RunResult result = RunInEmptyFolder({{"KORVAN_DOS_VERSION", c.version}});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.version;
    if (c.output.starts_with("...")) {
      EXPECT_EQ(result.output.substr(0, kBanner.size()), kBanner) << c.version;
      EXPECT_NE(result.output.find(c.output.substr(3)), std::string::npos)
          << c.version << ": " << result.output;
    } else {
      EXPECT_EQ(result.output, c.output) << c.version;
    }
  }
}

}  // namespace
}  // namespace korvan
